import { expect, test, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { readSettings } from '../../scripts/settings.mjs';
import type { Json } from './kit.ts';

// Sign-in, registration and password reset in Chromium against a freshly
// started development service (one per worker), which also serves the client.

let service: ServiceInstance;

test.beforeAll(async () => {
  service = await startService({ rateLimits: false });
});
test.afterAll(async () => {
  await service?.stop();
});

async function call(method: string, path: string, body?: unknown, token?: string) {
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  if (token) headers.Authorization = `Bearer ${token}`;
  const res = await fetch(`${service.url}${path}`, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, json: (await res.json()) as Record<string, Json> };
}

const login = async (username: string, password: string) =>
  (await call('POST', '/api/auth/login', { username, password })).json as {
    token: string;
    user: { id: string };
  };

let counter = 0;
/** A fresh member per test, registered over the API (the UI registration has its own test). */
async function member(prefix: string) {
  const username = `${prefix}${Date.now().toString(36)}${counter++}`;
  const password = 'een lang wachtwoord';
  const { json } = await call('POST', '/api/auth/register', {
    inviteCode: service.invite.code,
    username,
    email: `${username}@example.com`,
    displayName: prefix,
    password,
  });
  expect(json.token).toBeTruthy();
  return { username, password, email: `${username}@example.com`, id: json.user.id as string };
}

const shell = (page: Page) => page.getByRole('button', { name: 'Instellingen' });
const signInHeading = (page: Page) => page.getByRole('heading', { name: 'Welkom terug!' });
const storedToken = (page: Page) =>
  page.evaluate(() => localStorage.getItem('jabberden.secret.session.token'));

async function signIn(page: Page, name: string, password: string) {
  await page.getByLabel('Gebruikersnaam of e-mailadres').fill(name);
  await page.getByLabel('Wachtwoord', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Inloggen' }).click();
}

async function signOut(page: Page) {
  await page.getByRole('button', { name: 'Menu' }).click();
  await page.getByRole('menuitem', { name: 'Uitloggen' }).click();
  await expect(signInHeading(page)).toBeVisible();
}

test('registers with an invite link, signs out, and signs in by user name and by e-mail', async ({
  page,
}) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const username = `nina${Date.now().toString(36)}`;

  await page.goto(service.invite.url);
  await expect(page.getByRole('heading', { name: 'Account maken' })).toBeVisible();
  await expect(page.getByText('Gebruik je uitnodiging voor Jabberden.')).toBeVisible();
  await expect(page.getByLabel('Uitnodiging')).toHaveValue(service.invite.code);
  await expect(page.getByText(/^Uitgenodigd door .+\. Leuk dat je er bent\.$/)).toBeVisible();

  // Everything wrong at once: every field says what is wrong, nothing is sent.
  await page.getByRole('button', { name: 'Account maken' }).click();
  await expect(page.getByText('Tussen 2 en 24 tekens.')).toBeVisible();
  await expect(page.getByText('Hoe wil je heten?')).toBeVisible();
  await expect(page.getByText('Vul je e-mailadres in.')).toBeVisible();
  await expect(page.getByText('Minstens 10 tekens.')).toBeVisible();

  // The service's own refusal lands on the field it names.
  await page.getByLabel('Gebruikersnaam').pressSequentially(service.owner.username.toUpperCase());
  await expect(page.getByLabel('Gebruikersnaam')).toHaveValue(service.owner.username);
  await page.getByLabel('Naam', { exact: true }).fill(' Nina ');
  await page.getByLabel('E-mailadres').fill(`${username}@example.com`);
  await page.getByLabel('Wachtwoord').fill('een lang wachtwoord');
  await page.getByRole('button', { name: 'Account maken' }).click();
  const taken = page
    .locator('.field', { has: page.getByLabel('Gebruikersnaam') })
    .locator('.field-error');
  await expect(taken).toHaveText('Die gebruikersnaam is al bezet.');

  await page.getByLabel('Gebruikersnaam').fill('');
  await page.getByLabel('Gebruikersnaam').pressSequentially(username.toUpperCase());
  await expect(taken).toHaveCount(0);
  await page.getByRole('button', { name: 'Account maken' }).click();
  await expect(shell(page)).toBeVisible();
  const token = await storedToken(page);
  expect(token).toBeTruthy();
  const me = await call('GET', '/api/me', undefined, token!);
  expect(me.json).toMatchObject({
    username,
    displayName: 'Nina',
    email: `${username}@example.com`,
  });
  const sessions = await call('GET', '/api/me/sessions', undefined, token!);
  expect(sessions.json.sessions[0].device).toBe('Chrome');

  await signOut(page);
  await expect(page.locator('.notice')).toHaveCount(0);
  expect(await storedToken(page)).toBeNull();
  expect((await call('GET', '/api/me', undefined, token!)).status).toBe(401);

  await signIn(page, `  ${username.toUpperCase()} `, 'een lang wachtwoord');
  await expect(shell(page)).toBeVisible();
  await signOut(page);

  await signIn(page, `${username}@example.com`, 'een lang wachtwoord');
  await expect(shell(page)).toBeVisible();
  expect(errors).toEqual([]);
});

test('refuses an invite address with another path before asking the service', async ({ page }) => {
  await page.goto(`${service.url}/#/register`);
  await expect(page.getByText('Gebruik je uitnodiging voor Jabberden.')).toBeVisible();
  const invite = page.getByLabel('Uitnodiging');
  await invite.fill(`${service.url}/uitnodigen/${service.invite.code}`);
  await invite.blur();
  await expect(
    page.getByText('Dat is geen uitnodiging. Plak de link of de code die je kreeg.'),
  ).toBeVisible();
  await invite.fill(`${service.invite.url}/`);
  await expect(
    page.getByText('Dat is geen uitnodiging. Plak de link of de code die je kreeg.'),
  ).toHaveCount(0);
  await invite.blur();
  await expect(page.getByText(/^Uitgenodigd door /)).toBeVisible();
  await invite.fill('bestaatniet');
  await invite.blur();
  await expect(
    page.getByText('Deze uitnodiging is verlopen of al gebruikt. Vraag om een nieuwe.'),
  ).toBeVisible();
});

test('a wrong password shows the service message, and empty fields are caught first', async ({
  page,
}) => {
  const refused = await call('POST', '/api/auth/login', {
    username: service.owner.username,
    password: 'fout fout fout',
  });
  expect(refused.status).toBeGreaterThanOrEqual(400);
  await page.goto(`${service.url}/`);
  await expect(signInHeading(page)).toBeVisible();
  await expect(page.getByText('Log in bij Jabberden om mee te praten.')).toBeVisible();
  await expect(page.getByLabel('Gebruikersnaam of e-mailadres')).toBeFocused();

  await page.getByRole('button', { name: 'Inloggen' }).click();
  await expect(page.getByRole('alert')).toHaveText(
    'Vul je gebruikersnaam of e-mailadres in, en je wachtwoord.',
  );

  await signIn(page, service.owner.username, 'fout fout fout');
  await expect(page.getByRole('alert')).toHaveText(refused.json.error.message);
  await expect(page.getByRole('button', { name: 'Inloggen' })).toBeEnabled();
  await page.screenshot({ path: test.info().outputPath('wrong-password.png') });

  await page.getByLabel('Wachtwoord', { exact: true }).fill(service.owner.password);
  await page.getByRole('button', { name: 'Inloggen' }).click();
  await expect(shell(page)).toBeVisible();
});

test('a reload keeps the session', async ({ page }) => {
  const who = await member('rita');
  await page.goto(`${service.url}/`);
  await signIn(page, who.username, who.password);
  await expect(shell(page)).toBeVisible();
  const token = await storedToken(page);
  await page.reload();
  await expect(shell(page)).toBeVisible();
  await expect(signInHeading(page)).toHaveCount(0);
  expect(await storedToken(page)).toBe(token);
});

test('the avatar tooltip names the member and closes as soon as the pointer leaves', async ({ page }) => {
  const who = await member('ties');
  await page.goto(`${service.url}/`);
  await signIn(page, who.username, who.password);
  await page.getByRole('button', { name: 'Account' }).hover();
  const tip = page.getByRole('tooltip').filter({ hasText: `ties · @${who.username}` });
  await expect(tip).toBeVisible();
  // Onto the tooltip itself: it does not hold on to the pointer.
  const box = (await page.locator('.tooltip').boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 4 });
  await expect(page.locator('.tooltip')).toHaveCount(0);
});

test('a session revoked on the service returns to sign-in with the expired notice', async ({
  page,
}) => {
  const who = await member('sem');
  await page.goto(`${service.url}/`);
  await signIn(page, who.username, who.password);
  await expect(shell(page)).toBeVisible();
  const token = (await storedToken(page))!;

  // Leave the page, end that session from another one, and come back: the restored
  // session learns from the service that its token is gone.
  await page.goto('about:blank');
  const other = await login(who.username, who.password);
  const { json } = await call('GET', '/api/me/sessions', undefined, other.token);
  const first = (json.sessions as { id: string; current: boolean }[]).find((s) => !s.current)!;
  expect(
    (await call('DELETE', `/api/me/sessions/${first.id}`, undefined, other.token)).status,
  ).toBe(200);
  expect((await call('GET', '/api/me', undefined, token)).status).toBe(401);

  await page.goto(`${service.url}/`);
  await expect(signInHeading(page)).toBeVisible();
  await expect(
    page.getByText('Je sessie is verlopen. Log opnieuw in om verder te gaan.'),
  ).toBeVisible();
  expect(await storedToken(page)).toBeNull();
});

test('a reset link sets a new password, once', async ({ page }) => {
  const who = await member('tess');
  const owner = await login(service.owner.username, service.owner.password);
  const link = await call('POST', `/api/admin/users/${who.id}/reset-link`, undefined, owner.token);
  const url = link.json.url as string;
  expect(url).toContain('/herstel#');

  await page.goto(url);
  await expect(page.getByRole('heading', { name: 'Wachtwoord herstellen' })).toBeVisible();
  await expect(page.getByText('Kies een nieuw wachtwoord voor je account.')).toBeVisible();
  await expect(page.getByLabel('Herstellink')).toHaveCount(0);

  await page.getByLabel('Nieuw wachtwoord').fill('kort');
  await page.getByRole('button', { name: 'Wachtwoord opslaan' }).click();
  await expect(page.getByText('Minstens 10 tekens.')).toBeVisible();
  await page.getByLabel('Nieuw wachtwoord').fill('nieuw en geheim');
  await page.getByLabel('Nog een keer').fill('nieuw en geheiM');
  await page.getByRole('button', { name: 'Wachtwoord opslaan' }).click();
  await expect(page.getByText('Die twee zijn niet hetzelfde.')).toBeVisible();
  await page.getByLabel('Nog een keer').fill('nieuw en geheim');
  await page.getByRole('button', { name: 'Wachtwoord opslaan' }).click();

  await expect(signInHeading(page)).toBeVisible();
  await expect(page).toHaveURL(`${service.url}/#/`);
  await expect(page.getByText('Gelukt. Log nu in met je nieuwe wachtwoord.')).toBeVisible();

  await signIn(page, who.username, who.password);
  await expect(page.getByRole('alert')).toHaveText('Gebruikersnaam of wachtwoord klopt niet.');
  await page.getByLabel('Wachtwoord', { exact: true }).fill('nieuw en geheim');
  await page.getByRole('button', { name: 'Inloggen' }).click();
  await expect(shell(page)).toBeVisible();
  await signOut(page);

  // The same link pasted on the reset screen no longer works.
  await page.getByRole('link', { name: 'Wachtwoord herstellen' }).click();
  await expect(
    page.getByText('Vraag een beheerder om een herstellink en plak die hieronder.'),
  ).toBeVisible();
  await page.getByLabel('Herstellink').fill(url.replace('#', '?'));
  await page.getByLabel('Nieuw wachtwoord').fill('nog een ander');
  await page.getByLabel('Nog een keer').fill('nog een ander');
  await page.getByRole('button', { name: 'Wachtwoord opslaan' }).click();
  await expect(
    page.getByText('Dat is geen herstellink. Plak de hele link die je kreeg.'),
  ).toBeVisible();
  await page.getByLabel('Herstellink').fill(url);
  await page.getByRole('button', { name: 'Wachtwoord opslaan' }).click();
  await expect(page.getByRole('alert')).toHaveText(
    'Deze herstellink werkt niet meer. Vraag een beheerder om een nieuwe.',
  );
});

test('a service that does not answer is announced above the form', async ({ page }) => {
  await page.route('**/api/meta', (route) => route.abort('connectionrefused'));
  await page.goto(`${service.url}/`);
  const warning = page.getByText('127.0.0.1 geeft geen antwoord. Check je internet.');
  await expect(warning).toBeVisible({ timeout: 10_000 });
  await expect(page.getByText('Log in om mee te praten.')).toBeVisible();
  await page.unroute('**/api/meta');
  await page.getByRole('button', { name: 'Opnieuw proberen' }).click();
  await expect(warning).toHaveCount(0);
  await expect(page.getByText('Log in bij Jabberden om mee te praten.')).toBeVisible();
});

test.describe('against a service that wants a newer client', () => {
  // The client's version is the build's; the next patch release is newer than it (also
  // than a pre-release of the same number).
  const version = readSettings().JABBERDEN_VERSION;
  const [major, minor, patch] = version.split('-')[0]!.split('.').map(Number);
  const newer = `${major}.${minor}.${patch! + 1}`;
  let strict: ServiceInstance;
  test.beforeAll(async () => {
    strict = await startService({ minClientVersion: newer });
  });
  test.afterAll(async () => {
    await strict?.stop();
  });

  test('the signed-out screens give way to the outdated screen', async ({ page }) => {
    await page.goto(`${strict.url}/#/register`);
    await expect(page.getByRole('heading', { name: 'Tijd voor een nieuwe versie' })).toBeVisible();
    await expect(
      page.getByText(
        `Deze versie van Jabberden (${version}) is te oud voor de server, die minstens ${newer} vraagt.`,
      ),
    ).toBeVisible();
    await expect(page.getByLabel('Uitnodiging')).toHaveCount(0);
  });
});

test('the service links opened while signed in give the invite toast and the reset dialog', async ({
  page,
}) => {
  const who = await member('vera');
  await page.goto(`${service.url}/`);
  await signIn(page, who.username, who.password);
  await expect(shell(page)).toBeVisible();

  await page.goto(service.invite.url);
  await expect(shell(page)).toBeVisible();
  await expect(page.getByText('Je bent al binnen')).toBeVisible();
  await expect(
    page.getByText('Deze uitnodiging is voor iemand die nog geen account heeft.'),
  ).toBeVisible();

  const owner = await login(service.owner.username, service.owner.password);
  const link = await call('POST', `/api/admin/users/${who.id}/reset-link`, undefined, owner.token);
  await page.goto(link.json.url as string);
  const dialog = page.getByRole('dialog', { name: 'Een herstellink' });
  await expect(dialog).toBeVisible();
  await expect(dialog.getByLabel('Herstellink')).toHaveCount(0);
  await expect(dialog.getByLabel('Nieuw wachtwoord')).toBeVisible();
});
