import type { Page } from '@playwright/test';
import { expect, test } from '../fixtures/static.ts';

/** A stand-in for the desktop host's bridge script, recording every command. */
async function fakeHost(page: Page, storedToken: string | null, keychainFails = false) {
  await page.addInitScript(([token, fails]) => {
    const calls: Array<{ cmd: string; args: unknown }> = [];
    const secrets = new Map<string, string>(token ? [['session.token', token]] : []);
    (window as unknown as { __calls: typeof calls }).__calls = calls;
    const listeners: Record<string, Array<(payload: unknown) => void>> = {};
    Object.defineProperty(window, '__JABBERDEN_HOST__', {
      value: Object.freeze({
        platform: 'windows',
        serviceOrigin: 'http://127.0.0.1:9',
        version: '0.6.0',
        invoke(cmd: string, args: { key?: string; value?: string } = {}) {
          calls.push({ cmd, args });
          if (fails && cmd.startsWith('secret_')) return Promise.reject(new Error('De sleutelhanger gaf geen antwoord. Mèh.'));
          if (cmd === 'secret_get') return Promise.resolve(secrets.get(args.key ?? '') ?? null);
          if (cmd === 'secret_set') return Promise.resolve(void secrets.set(args.key ?? '', args.value ?? ''));
          if (cmd === 'secret_delete') return Promise.resolve(void secrets.delete(args.key ?? ''));
          if (cmd === 'plugin:deep-link|get_current') return Promise.resolve(null);
          return Promise.resolve(null);
        },
        listen(event: string, handler: (payload: unknown) => void) {
          (listeners[event] ??= []).push(handler);
          return () => {};
        },
      }),
    });
    // What the host does to send an event: every listener of the name is called.
    (window as unknown as { __emit: (event: string, payload: unknown) => void }).__emit = (event, payload) => {
      for (const handler of listeners[event] ?? []) handler(payload);
    };
  }, [storedToken, keychainFails] as const);
}

const emit = (page: Page, event: string, payload: unknown) =>
  page.evaluate(
    ([name, value]) => (window as unknown as { __emit: (e: unknown, p: unknown) => void }).__emit(name, value),
    [event, payload] as const,
  );

const commands = (page: Page) =>
  page.evaluate(() => (window as unknown as { __calls: Array<{ cmd: string; args: unknown }> }).__calls);

test.describe('inside the desktop host', () => {
  test('a stored token opens the shell at once and the window is revealed once', async ({ page, client }) => {
    await fakeHost(page, 'tok');
    await page.goto(`${client.origin}/`);
    await expect(page.getByRole('button', { name: 'Instellingen' })).toBeVisible();
    await expect(page.getByRole('status', { name: 'Kanalen laden' })).toBeVisible();
    const sent = await commands(page);
    expect(sent.filter((c) => c.cmd === 'app_ready')).toHaveLength(1);
    expect(sent).toContainEqual({ cmd: 'secret_get', args: { key: 'session.token' } });
  });

  test('the settings dialog opens on Account, lists its sections and closes', async ({ page, client }) => {
    await fakeHost(page, 'tok');
    await page.goto(`${client.origin}/`);
    await page.getByRole('button', { name: 'Instellingen' }).click();
    const dialog = page.getByRole('dialog', { name: 'Instellingen' });
    await expect(dialog).toBeVisible();
    const nav = dialog.getByRole('navigation', { name: 'Onderdelen' });
    await expect(nav.getByRole('button')).toHaveText(['Account', 'Audio', 'Koppelingen', 'Meldingen', 'App']);
    await expect(nav.getByRole('button', { name: 'Account' })).toHaveAttribute('aria-current', 'page');

    await nav.getByRole('button', { name: 'Audio' }).click();
    await expect(dialog.getByRole('heading', { name: 'Audio' })).toBeVisible();
    await expect(dialog.getByText('Je microfoon, wat je hoort, en hoe je klinkt.')).toBeVisible();
    await page.screenshot({ path: test.info().outputPath('settings.png') });

    await page.keyboard.press('Escape');
    await expect(dialog).toBeHidden();
  });

  test('signing out from the brand menu deletes the token and shows sign-in', async ({ page, client }) => {
    await fakeHost(page, 'tok');
    await page.goto(`${client.origin}/`);
    await page.getByRole('button', { name: 'Menu' }).click();
    // A member not (yet) known to manage invites gets no "Iemand uitnodigen".
    await expect(page.getByRole('menuitem')).toHaveText(['Kanaal maken', 'Leden', 'Instellingen', 'Uitloggen']);
    await page.getByRole('menuitem', { name: 'Uitloggen' }).click();
    await expect(page.getByRole('button', { name: 'Instellingen' })).toHaveCount(0);
    await expect(page.getByRole('heading', { level: 1 })).toBeVisible();
    await expect.poll(async () => (await commands(page)).map((c) => c.cmd)).toContain('secret_delete');
  });

  test('the settings warn while the server is out of reach, and a section is at most 672 wide', async ({
    page,
    client,
  }) => {
    await fakeHost(page, 'tok');
    await page.setViewportSize({ width: 1600, height: 900 });
    await page.goto(`${client.origin}/`);
    await page.getByRole('button', { name: 'Instellingen' }).click();
    const dialog = page.getByRole('dialog', { name: 'Instellingen' });
    // The fake host's service origin answers nothing, so the gateway keeps retrying.
    await expect(
      dialog.getByText('Geen verbinding met de server. Wat je hier verandert, lukt pas als die terug is.'),
    ).toBeVisible();
    await dialog.getByRole('navigation', { name: 'Onderdelen' }).getByRole('button', { name: 'Audio' }).click();
    const section = dialog.getByRole('heading', { name: 'Audio' }).locator('xpath=ancestor::div[contains(@class, "settings-section")]');
    const box = await section.boundingBox();
    expect(box?.width).toBeGreaterThan(0);
    expect(box!.width).toBeLessThanOrEqual(672);
  });

  test('invite links while signed in give toasts: four at most, 360 wide, gone after 4 s or on "Sluiten"', async ({
    page,
    client,
  }) => {
    await page.clock.install();
    await fakeHost(page, 'tok');
    await page.goto(`${client.origin}/`);
    await expect(page.getByRole('button', { name: 'Instellingen' })).toBeVisible();
    const toasts = page.locator('.toasts > li');
    // The page's clock stands still from here on; only runFor moves it.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);

    for (const code of ['a1', 'b2', 'c3', 'd4', 'e5']) await emit(page, 'deep-link://new-url', [`jabberden://invite/${code}`]);
    await expect(toasts).toHaveCount(4);
    await expect(toasts.first()).toContainText('Je bent al binnen');
    await expect(toasts.first()).toContainText('Deze uitnodiging is voor iemand die nog geen account heeft.');
    expect((await toasts.first().boundingBox())?.width).toBe(360);
    expect(page.url()).not.toContain('register');

    await toasts.first().getByRole('button', { name: 'Sluiten' }).click();
    await expect(toasts).toHaveCount(4); // the fifth moves up
    await page.mouse.move(10, 400); // a toast under the pointer waits
    await page.clock.runFor(3990);
    await expect(toasts).toHaveCount(4);
    await page.clock.runFor(10);
    await expect(toasts).toHaveCount(0);

    // Never wider than the window less 32.
    await page.setViewportSize({ width: 300, height: 700 });
    await emit(page, 'deep-link://new-url', ['jabberden://invite/f6']);
    await expect(toasts).toHaveCount(1);
    expect((await toasts.first().boundingBox())?.width).toBe(268);
  });

  test('a keychain that cannot be read gives sign-in with the keychain notice', async ({ page, client }) => {
    await fakeHost(page, 'tok', true);
    await page.goto(`${client.origin}/`);
    await expect(page.getByRole('heading', { name: 'Welkom terug!' })).toBeVisible();
    await expect(page.getByText('Je sessie kon niet uit de sleutelhanger komen. Log even opnieuw in.')).toBeVisible();
    await expect(page.getByRole('button', { name: 'Instellingen' })).toHaveCount(0);
  });

  test('without a stored token the splash gives way to sign-in', async ({ page, client }) => {
    await fakeHost(page, null);
    await page.goto(`${client.origin}/`);
    await expect(page.getByRole('heading', { name: 'Welkom terug!' })).toBeVisible();
    await expect(page.locator('.notice')).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'Instellingen' })).toHaveCount(0);
  });
});
