import { expect, test, type Page, type WebSocketRoute } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { login, openSettings, openSignedIn, seeded } from './kit.ts';

// The window while its connection to the service is away: what the banner says to a
// screen reader, what the member list claims, what is left of errors from before, and
// what the outdated screen names after the gateway refuses this version.

/**
 * The page's gateway behind a switch: `cut` drops the connection and refuses every new
 * one (closing it with 1011, a server fault that is retried) until `mend`.
 */
async function gatewaySwitch(page: Page) {
  let up = true;
  const open = new Set<WebSocketRoute>();
  await page.routeWebSocket(/\/gateway$/, async (ws) => {
    if (!up) return ws.close({ code: 1011 });
    ws.connectToServer();
    open.add(ws);
  });
  return {
    async cut() {
      up = false;
      for (const ws of open) await ws.close({ code: 1011 });
      open.clear();
    },
    mend() {
      up = true;
    },
  };
}

/** Records, from the page's start, every text that a live region comes to hold. */
async function recordLiveRegions(page: Page) {
  await page.addInitScript(() => {
    const said: string[] = [];
    (window as unknown as { said: string[] }).said = said;
    const last = new WeakMap<Element, string>();
    const live = '[aria-live], [role="status"], [role="alert"], [role="log"]';
    new MutationObserver(() => {
      for (const region of document.querySelectorAll(live)) {
        const text = region.textContent?.trim() ?? '';
        if (last.get(region) === text) continue;
        last.set(region, text);
        if (text) said.push(text);
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  return () => page.evaluate(() => (window as unknown as { said: string[] }).said);
}

const banner = (page: Page) => page.getByText(/^Geen verbinding met de server\. Over \d+ s/);
const seconds = async (page: Page) =>
  Number(/Over (\d+) s/.exec((await banner(page).textContent()) ?? '')?.[1] ?? NaN);
const members = (page: Page) => page.getByRole('complementary', { name: 'Leden' });

test.describe('against one service', () => {
  let service: ServiceInstance;
  test.beforeAll(async () => {
    service = await startService({ seedDemo: true, rateLimits: false });
  });
  test.afterAll(async () => {
    await service?.stop();
  });

  const signIn = async (page: Page, who: string, ui: Record<string, unknown> = {}) =>
    openSignedIn(
      page,
      service,
      (await login(service, who, seeded(service, who).password)).token,
      ui,
    );

  test('the banner announces a lost connection once; the countdown stays on screen', async ({
    page,
  }) => {
    test.setTimeout(60_000);
    const said = await recordLiveRegions(page);
    const gateway = await gatewaySwitch(page);
    await signIn(page, 'bram');
    await gateway.cut();

    // A pause of 3 s or more comes only after several refused attempts.
    await expect.poll(() => seconds(page), { timeout: 30_000 }).toBeGreaterThanOrEqual(3);
    const from = await seconds(page);
    await expect.poll(() => seconds(page), { timeout: 10_000 }).toBeLessThan(from);
    await page.screenshot({ path: test.info().outputPath('banner.png') });

    const aboutTheConnection = (await said()).filter((t) => /verbinding|opnieuw/i.test(t));
    expect(aboutTheConnection).toEqual(['Geen verbinding met de server.']);

    // "Nu proberen" goes away while its attempt runs; the focus comes back to it after a
    // refusal, and goes to the room once the connection is back.
    const retry = page.getByRole('button', { name: 'Nu proberen' });
    await retry.focus();
    await page.keyboard.press('Enter');
    await expect(banner(page)).toBeVisible();
    await expect(retry).toBeFocused();
    gateway.mend();
    await page.keyboard.press('Enter');
    await expect(banner(page)).toHaveCount(0);
    await expect(page.getByText('Verbinding maken met de server…')).toHaveCount(0);
    await expect(page.getByRole('main')).toBeFocused();
    expect((await said()).filter((t) => /verbinding|opnieuw/i.test(t))).toEqual([
      'Geen verbinding met de server.',
    ]);
  });

  test('during an outage nobody shows as online from what was known before it', async ({
    page,
    browser,
  }) => {
    const other = await browser.newContext();
    await signIn(await other.newPage(), 'anna');
    const gateway = await gatewaySwitch(page);
    await signIn(page, 'eigenaar', { sidePanel: 'members' });
    const anna = members(page).getByRole('listitem').filter({ hasText: 'Anna' });
    await expect(members(page).getByRole('region', { name: 'Online: 2' })).toBeVisible();
    await expect(anna.getByRole('img', { name: 'Online' })).toBeVisible();

    await gateway.cut();
    await expect(banner(page)).toBeVisible();
    await expect(members(page).getByRole('region', { name: /^Online/ })).toHaveCount(0);
    await expect(members(page).getByRole('region', { name: 'Offline: 4' })).toBeVisible();
    await expect(anna.getByRole('img', { name: 'Offline' })).toBeVisible();
    // Last seen when this window lost sight of her, not at some older time.
    await expect(anna).toContainText('Gezien zojuist');
    // The same in group management.
    const dialog = await openSettings(page, 'Groepsbeheer');
    const annaThere = dialog
      .getByRole('list', { name: 'Leden' })
      .getByRole('listitem', { name: 'Anna', exact: true });
    await expect(annaThere).toContainText('Gezien zojuist');
    await expect(annaThere.getByRole('img', { name: 'Offline' })).toBeVisible();
    await page.keyboard.press('Escape');

    gateway.mend();
    // The next attempt may already have got through; then the button is gone.
    await page
      .getByRole('button', { name: 'Nu proberen' })
      .click({ timeout: 2000 })
      .catch(() => {});
    await expect(members(page).getByRole('region', { name: 'Online: 2' })).toBeVisible({
      timeout: 20_000,
    });
    await expect(anna.getByRole('img', { name: 'Online' })).toBeVisible();
    await other.close();
  });

  test('an error a failed call left under a field is gone after the reconnect', async ({
    page,
  }) => {
    const gateway = await gatewaySwitch(page);
    await signIn(page, 'eigenaar');
    const dialog = await openSettings(page, 'Account');
    await gateway.cut();
    await expect(dialog.getByText(/Geen verbinding met de server\. Wat je hier/)).toBeVisible();

    // The calls fail the way they do without a network.
    await page.route('**/api/me', (route) =>
      route.request().method() === 'PATCH' ? route.abort('internetdisconnected') : route.continue(),
    );
    await page.route('**/api/invites', (route) =>
      route.request().method() === 'POST' ? route.abort('internetdisconnected') : route.continue(),
    );
    const noConnection =
      'Geen verbinding met de server. Check je internet en probeer het nog eens.';
    const profile = dialog.getByRole('region', { name: 'Profiel' });
    await profile.getByLabel('Naam', { exact: true }).fill('De Baas');
    await profile.getByRole('button', { name: 'Naam opslaan' }).click();
    await expect(profile.getByText(noConnection)).toBeVisible();
    await dialog
      .getByRole('navigation', { name: 'Onderdelen' })
      .getByRole('button', { name: 'Groepsbeheer' })
      .click();
    const invites = dialog.getByRole('region', { name: 'Uitnodigingen' });
    await invites.getByRole('button', { name: 'Uitnodiging maken' }).click();
    await expect(invites.getByText(noConnection)).toBeVisible();

    await page.unroute('**/api/me');
    await page.unroute('**/api/invites');
    gateway.mend();
    // The banner is behind the dialog: the next attempt comes by itself.
    await expect(dialog.getByText(/Geen verbinding met de server\. Wat je hier/)).toHaveCount(0, {
      timeout: 20_000,
    });
    await expect(invites.getByText(noConnection)).toHaveCount(0);
    await dialog
      .getByRole('navigation', { name: 'Onderdelen' })
      .getByRole('button', { name: 'Account' })
      .click();
    await expect(profile.getByText(noConnection)).toHaveCount(0);
  });
});

test('after the gateway refuses this version, the screen names the minimum asked now', async ({
  page,
}) => {
  // A service that took this version, replaced on the same address by one asking 0.7.0.
  const before = await startService({ rateLimits: false });
  const token = (await login(before, before.owner.username, before.owner.password)).token;
  await openSignedIn(page, before, token);
  await before.kill();
  const after = await startService({ port: before.port, minClientVersion: '0.7.0' });
  try {
    // The next attempt may already be under way, or done: then the button is gone.
    await page
      .getByRole('button', { name: 'Nu proberen' })
      .click({ timeout: 2000 })
      .catch(() => {});
    await expect(page.getByRole('heading', { name: 'Tijd voor een nieuwe versie' })).toBeVisible({
      timeout: 20_000,
    });
    await expect(page.getByText(/is te oud voor de server/)).toHaveText(
      /^Deze versie van Jabberden \([^)]+\) is te oud voor de server, die minstens 0\.7\.0 vraagt\.$/,
    );
  } finally {
    await after.stop();
    await before.stop();
  }
});
