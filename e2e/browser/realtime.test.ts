// Two members against a real development service: changes reach the other
// member's window without a reload, and the window survives a service restart.
import { expect, test, type Browser, type Page } from '@playwright/test';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startService, type ServiceInstance } from '../fixtures/service.ts';

interface Channel {
  id: string;
  name: string;
  position: number;
  createdAt: number;
}

async function call<T>(
  service: ServiceInstance,
  method: string,
  path: string,
  token: string | null,
  body?: unknown,
): Promise<T> {
  const res = await fetch(`${service.url}${path}`, {
    method,
    headers: {
      ...(body === undefined ? {} : { 'content-type': 'application/json' }),
      ...(token ? { authorization: `Bearer ${token}` } : {}),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
  return JSON.parse(text) as T;
}

async function signIn(service: ServiceInstance, username: string): Promise<string> {
  const account = service.accounts.find((a) => a.username === username);
  if (!account) throw new Error(`no seeded account ${username}`);
  const grant = await call<{ token: string }>(service, 'POST', '/api/auth/login', null, {
    username,
    password: account.password,
  });
  return grant.token;
}

/** A window signed in with the token, the way the browser keeps it between visits. */
async function openWindow(
  browser: Browser,
  service: ServiceInstance,
  token: string,
  errors: string[],
): Promise<Page> {
  const context = await browser.newContext();
  await context.addInitScript((t) => {
    if (!localStorage.getItem('jabberden.secret.session.token'))
      localStorage.setItem('jabberden.secret.session.token', t);
  }, token);
  const page = await context.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${service.url}/`);
  return page;
}

const channelNames = (page: Page) =>
  page
    .getByRole('navigation', { name: 'Kanalen' })
    .getByRole('link')
    .allTextContents()
    .then((names) => names.map((n) => n.trim()));

/** The service's own channel list, in channel order. */
async function serviceChannels(service: ServiceInstance, token: string): Promise<string[]> {
  const { channels } = await call<{ channels: Channel[] }>(service, 'GET', '/api/channels', token);
  return channels
    .sort(
      (a, b) =>
        a.position - b.position ||
        a.createdAt - b.createdAt ||
        (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
    )
    .map((c) => c.name);
}

const countdown = /Geen verbinding met de server\. Over (\d+) s proberen we het opnieuw\./;

// The countdown is on screen only; the banner's live region just says the connection is gone.
async function secondsShown(page: Page): Promise<number | null> {
  const text =
    (await page
      .getByText(countdown)
      .textContent({ timeout: 500 })
      .catch(() => null)) ?? '';
  const m = countdown.exec(text);
  return m ? Number(m[1]) : null;
}

test('two members follow each other live and come back after a service restart', async ({
  browser,
}) => {
  test.setTimeout(120_000);
  // Our own data folder: a stopped service keeps it, so the restart finds the same community.
  const dataDir = mkdtempSync(join(tmpdir(), 'jabberden-realtime-'));
  let service = await startService({ seedDemo: true, rateLimits: false, dataDir });
  const errors: string[] = [];
  try {
    const ownerToken = await signIn(service, service.owner.username);
    const bramToken = await signIn(service, 'bram');
    const owner = await openWindow(browser, service, ownerToken, errors);
    const bram = await openWindow(browser, service, bramToken, errors);
    for (const page of [owner, bram]) {
      await expect(
        page.getByRole('navigation', { name: 'Kanalen' }).getByRole('link', { name: 'algemeen' }),
      ).toBeVisible();
    }

    // A channel created by the owner shows up at Bram's.
    const created = await call<Channel>(service, 'POST', '/api/channels', ownerToken, {
      name: 'vanavond',
      topic: '',
    });
    await expect(
      bram.getByRole('navigation', { name: 'Kanalen' }).getByRole('link', { name: 'vanavond' }),
    ).toBeVisible();

    // Bram's own channel, renamed by him, changes at the owner's.
    const bramsChannel = await call<Channel>(service, 'POST', '/api/channels', bramToken, {
      name: 'snacks',
      topic: '',
    });
    await expect(
      owner.getByRole('navigation', { name: 'Kanalen' }).getByRole('link', { name: 'snacks' }),
    ).toBeVisible();
    await call(service, 'PATCH', `/api/channels/${bramsChannel.id}`, bramToken, {
      name: 'snacks-en-drinken',
    });
    await expect(
      owner
        .getByRole('navigation', { name: 'Kanalen' })
        .getByRole('link', { name: 'snacks-en-drinken' }),
    ).toBeVisible();
    await expect(
      owner
        .getByRole('navigation', { name: 'Kanalen' })
        .getByRole('link', { name: 'snacks', exact: true }),
    ).toHaveCount(0);

    // A profile renamed from elsewhere (another device) reaches the open window.
    await call(service, 'PATCH', '/api/me', ownerToken, { displayName: 'De Baas' });
    await owner.getByRole('button', { name: 'Account' }).hover();
    await expect(
      owner.getByRole('tooltip').filter({ hasText: `De Baas · @${service.owner.username}` }),
    ).toBeVisible();

    // The service stops (it closes the gateway saying it restarts): both windows count down to
    // the next attempt. Its shutdown may linger on open HTTP connections, so it is not awaited
    // here; the restart below ends the old process for good first.
    const stopping = service.stop();
    for (const page of [owner, bram]) {
      await expect(page.getByText(countdown)).toBeVisible({ timeout: 10_000 });
      await expect(page.getByRole('button', { name: 'Nu proberen' })).toBeVisible();
    }
    // Wait for a pause long enough to watch the count go down.
    await expect.poll(() => secondsShown(bram), { timeout: 20_000 }).toBeGreaterThanOrEqual(4);
    const first = (await secondsShown(bram))!;
    await expect.poll(() => secondsShown(bram), { timeout: 5_000 }).toBeLessThan(first);
    expect(await secondsShown(bram)).toBeGreaterThanOrEqual(1);
    await bram.screenshot({ path: test.info().outputPath('waiting.png') });

    // Back on the same data and port; changes made meanwhile arrive with the snapshot.
    service = await service.restart();
    await stopping;
    await call(service, 'DELETE', `/api/channels/${created.id}`, ownerToken);
    await call(service, 'POST', '/api/channels', ownerToken, { name: 'na-de-herstart', topic: '' });
    await owner
      .getByRole('button', { name: 'Nu proberen' })
      .click()
      .catch(() => {}); // may already be connecting

    const expected = await serviceChannels(service, ownerToken);
    expect(expected).toContain('na-de-herstart');
    expect(expected).not.toContain('vanavond');
    for (const page of [owner, bram]) {
      await expect.poll(() => channelNames(page), { timeout: 40_000 }).toEqual(expected);
      await expect(page.getByText(/Geen verbinding met de server/)).toHaveCount(0);
    }
    expect(errors).toEqual([]);
  } finally {
    await service.stop().catch(() => {});
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test('a session ended from another device signs the window out with the notice', async ({
  browser,
}) => {
  const service = await startService({ seedDemo: true, rateLimits: false });
  const errors: string[] = [];
  try {
    const windowToken = await signIn(service, 'chris');
    const otherDevice = await signIn(service, 'chris');
    const page = await openWindow(browser, service, windowToken, errors);
    await expect(
      page.getByRole('navigation', { name: 'Kanalen' }).getByRole('link', { name: 'algemeen' }),
    ).toBeVisible();

    const { sessions } = await call<{ sessions: { id: string; current: boolean }[] }>(
      service,
      'GET',
      '/api/me/sessions',
      otherDevice,
    );
    const theWindow = sessions.find((s) => !s.current);
    expect(theWindow).toBeDefined();
    await call(service, 'DELETE', `/api/me/sessions/${theWindow!.id}`, otherDevice);

    await expect(page.getByRole('button', { name: 'Inloggen' })).toBeVisible();
    await expect(
      page.getByText(
        'Deze sessie is beëindigd: vanaf een ander apparaat, door een nieuw wachtwoord of door een beheerder. Log opnieuw in.',
      ),
    ).toBeVisible();
    expect(
      await page.evaluate(() => localStorage.getItem('jabberden.secret.session.token')),
    ).toBeNull();
    expect(errors).toEqual([]);
  } finally {
    await service.stop();
  }
});
