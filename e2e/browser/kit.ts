// Shared set-up of the browser tests: calls to the service, fresh members, and
// windows signed in the way a returning browser is.
import { expect, type Browser, type Page } from '@playwright/test';
import type { ServiceInstance } from '../fixtures/service.ts';

export const REVOKED_NOTICE =
  'Deze sessie is beëindigd: vanaf een ander apparaat, door een nieuw wachtwoord of door een beheerder. Log opnieuw in.';
export const PASSWORD = 'een lang wachtwoord';

/**
 * A service answer as a test reads it: whatever JSON came back. Each test checks the
 * members it reads, so an answer of another shape fails there.
 */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the shape is the test's to check
export type Json = any;

export async function call<T = Json>(
  service: ServiceInstance,
  method: string,
  path: string,
  token: string | null,
  body?: unknown,
) {
  const res = await fetch(`${service.url}${path}`, {
    method,
    headers: {
      accept: 'application/json',
      ...(body === undefined ? {} : { 'content-type': 'application/json' }),
      ...(token ? { authorization: `Bearer ${token}` } : {}),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, json: (text ? JSON.parse(text) : null) as T };
}

export async function login(
  service: ServiceInstance,
  username: string,
  password: string,
  device?: string,
) {
  const { status, json } = await call(service, 'POST', '/api/auth/login', null, {
    username,
    password,
    ...(device ? { device } : {}),
  });
  if (status !== 200) throw new Error(`login ${username}: ${status} ${JSON.stringify(json)}`);
  return json as { token: string; user: { id: string; displayName: string } };
}

export const seeded = (service: ServiceInstance, username: string) => {
  const account = service.accounts.find((a) => a.username === username);
  if (!account) throw new Error(`no seeded account ${username}`);
  return account;
};

let counter = 0;
/** A fresh member registered with the seeded invite; `displayName` is unique per call. */
export async function freshMember(service: ServiceInstance, prefix: string) {
  const n = `${Date.now().toString(36)}${counter++}`;
  const username = `${prefix.toLowerCase()}${n}`;
  const displayName = `${prefix} ${n}`;
  const { status, json } = await call(service, 'POST', '/api/auth/register', null, {
    inviteCode: service.invite.code,
    username,
    email: `${username}@example.com`,
    displayName,
    password: PASSWORD,
  });
  expect(status).toBe(200);
  return {
    username,
    displayName,
    password: PASSWORD,
    id: json.user.id as string,
    token: json.token as string,
  };
}

/** A new browser window signed in with the token, as if it had been stored on an earlier visit. */
export async function openWindow(
  browser: Browser,
  service: ServiceInstance,
  token: string,
): Promise<Page> {
  const context = await browser.newContext();
  await context.addInitScript((t) => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('jabberden.secret.session.token', t);
    }
  }, token);
  const page = await context.newPage();
  await page.goto(`${service.url}/`);
  await expect(page.getByRole('button', { name: 'Instellingen' })).toBeVisible();
  return page;
}

/**
 * Opens the app in `page` signed in with the token and with the stored layout
 * values `ui`, and waits for the room of the first channel.
 */
export async function openSignedIn(
  page: Page,
  service: ServiceInstance,
  token: string,
  ui: Record<string, unknown> = {},
) {
  await page.goto(`${service.url}/`);
  await page.evaluate(
    ([t, state]) => {
      localStorage.setItem('jabberden.secret.session.token', t);
      localStorage.setItem('jabberden.ui', JSON.stringify({ version: 1, state }));
    },
    [token, ui] as const,
  );
  await page.goto(`${service.url}/`);
  await expect(page.getByRole('heading', { level: 1, name: 'algemeen' })).toBeAttached();
}

export async function openSettings(page: Page, section: 'Account' | 'Groepsbeheer') {
  await page.getByRole('button', { name: 'Instellingen' }).click();
  const dialog = page.getByRole('dialog', { name: 'Instellingen' });
  await dialog
    .getByRole('navigation', { name: 'Onderdelen' })
    .getByRole('button', { name: section })
    .click();
  await expect(dialog.getByRole('heading', { name: section, level: 2 })).toBeVisible();
  return dialog;
}

export const signInHeading = (page: Page) => page.getByRole('heading', { name: 'Welkom terug!' });
