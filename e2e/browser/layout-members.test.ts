import { expect, test, type Browser, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { login, openSignedIn, seeded } from './kit.ts';

// The members panel: who is online, who is not and since when, and the member
// actions. Each test changes the group, so each gets a fresh development
// service with the demo group.

let service: ServiceInstance;

test.beforeEach(async () => {
  service = await startService({ seedDemo: true, rateLimits: false });
});
test.afterEach(async ({ context }) => {
  // Pages first, so the service has no open gateway to wind down.
  await context.close();
  await service?.stop();
});

async function signedIn(page: Page, username: string, ui: Record<string, unknown> = {}) {
  const { token } = await login(service, username, seeded(service, username).password);
  await openSignedIn(page, service, token, ui);
}

/** Another member's window, open until closed. */
async function elsewhere(browser: Browser, username: string) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await signedIn(page, username);
  return context;
}

const panel = (page: Page) => page.getByRole('complementary', { name: 'Leden' });
const row = (page: Page, name: string) =>
  panel(page).getByRole('listitem').filter({ hasText: name });

test('lists the group online first and follows presence live', async ({ page, browser }) => {
  await signedIn(page, 'eigenaar');
  await page.getByRole('banner').getByRole('button', { name: 'Leden', exact: true }).click();
  await expect(panel(page)).toBeVisible();

  const online = panel(page).getByRole('region', { name: 'Online: 1' });
  await expect(online.getByRole('listitem')).toHaveText([/Eigenaar\s*Eigenaar\s*@eigenaar/]);
  await expect(online.getByRole('img', { name: 'Online' })).toHaveCount(1);
  const offline = panel(page).getByRole('region', { name: 'Offline: 3' });
  await expect(offline.getByText('Offline · 3')).toBeVisible();
  // Never seen: the user name; in display-name order.
  await expect(offline.getByRole('listitem')).toHaveText([
    /Anna\s*Beheerder\s*@anna/,
    /Bram\s*@bram/,
    /Chris\s*@chris/,
  ]);

  const anna = await elsewhere(browser, 'anna');
  await expect(
    panel(page).getByRole('region', { name: 'Online: 2' }).getByRole('listitem'),
  ).toHaveText([/Anna\s*Beheerder/, /Eigenaar\s*Eigenaar/]);
  await expect(panel(page).getByRole('region', { name: 'Offline: 2' })).toBeVisible();
  await page.screenshot({ path: test.info().outputPath('members.png') });

  await anna.close();
  await expect(row(page, 'Anna')).toContainText('Gezien zojuist');
  await expect(row(page, 'Anna').getByRole('img', { name: 'Offline' })).toBeVisible();
  await expect(panel(page).getByRole('region', { name: 'Online: 1' })).toBeVisible();

  // Closing the panel hands the focus back to its header toggle.
  await panel(page).getByRole('button', { name: 'Leden sluiten' }).click();
  await expect(panel(page)).toHaveCount(0);
  await expect(
    page.getByRole('banner').getByRole('button', { name: 'Leden', exact: true }),
  ).toBeFocused();
});

test('offers the member actions the permission rules allow, by button and context menu', async ({
  page,
}) => {
  await signedIn(page, 'eigenaar', { sidePanel: 'members' });
  await expect(panel(page).getByRole('region', { name: /^Offline/ })).toBeVisible();

  // Nothing to do with oneself.
  await expect(row(page, 'Eigenaar').getByRole('button', { name: /beheren$/ })).toHaveCount(0);

  // The menu button shows on hover.
  const bramButton = row(page, 'Bram').getByRole('button', { name: 'Bram beheren' });
  await expect(bramButton).toHaveCSS('opacity', '0');
  await row(page, 'Bram').hover();
  await expect(bramButton).toHaveCSS('opacity', '1');
  await bramButton.click();
  await expect(page.getByRole('menuitem')).toHaveText([
    'Herstellink maken',
    'Beheerder maken',
    'Account uitzetten',
  ]);
  await page.getByRole('menuitem', { name: 'Beheerder maken' }).click();
  await expect(page.getByText('Bram is nu beheerder')).toBeVisible();
  await expect(row(page, 'Bram')).toContainText('Beheerder');

  // The same actions on a right click.
  await row(page, 'Anna').getByText('@anna').click({ button: 'right' });
  await expect(page.getByRole('menuitem')).toHaveText([
    'Herstellink maken',
    'Geen beheerder meer',
    'Account uitzetten',
  ]);
  await page.keyboard.press('Escape');
  await expect(page.getByRole('menuitem')).toHaveCount(0);

  // Switching an account off takes it out of the list.
  await row(page, 'Chris').getByText('@chris').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Account uitzetten' }).click();
  const confirm = page.getByRole('dialog', { name: 'Account van Chris uitzetten?' });
  await expect(
    confirm.getByText(
      'Chris wordt meteen overal uitgelogd en uit spraak gehaald, en komt er niet meer in. Berichten blijven staan.',
    ),
  ).toBeVisible();
  await confirm.getByRole('button', { name: 'Uitzetten' }).click();
  await expect(page.getByText('Chris kan er niet meer in')).toBeVisible();
  await expect(row(page, 'Chris')).toHaveCount(0);
  await expect(panel(page).getByRole('region', { name: 'Offline: 2' })).toBeVisible();
});

test('an admin may act on members only', async ({ page }) => {
  await signedIn(page, 'anna', { sidePanel: 'members' });
  await expect(panel(page).getByRole('region', { name: /^Online/ })).toBeVisible();
  await expect(row(page, 'Eigenaar').getByRole('button', { name: /beheren$/ })).toHaveCount(0);
  await expect(row(page, 'Anna').getByRole('button', { name: /beheren$/ })).toHaveCount(0);
  // An admin may not change roles: only the reset link and switching off.
  const members = await panel(page)
    .getByRole('listitem')
    .filter({ hasNot: page.getByText(/Eigenaar|Beheerder/) })
    .all();
  expect(members.length).toBeGreaterThan(0);
  for (const member of members) {
    await member.hover();
    await member.getByRole('button', { name: /beheren$/ }).click();
    await expect(page.getByRole('menuitem')).toHaveText(['Herstellink maken', 'Account uitzetten']);
    await page.keyboard.press('Escape');
  }
});
