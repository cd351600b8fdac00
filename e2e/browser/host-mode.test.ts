import type { Page } from '@playwright/test';
import { expect, test } from '../fixtures/static.ts';

/** A stand-in for the desktop host's bridge script, recording every command. */
async function fakeHost(page: Page, storedToken: string | null) {
  await page.addInitScript((token) => {
    const calls: Array<{ cmd: string; args: unknown }> = [];
    const secrets = new Map<string, string>(token ? [['session.token', token]] : []);
    (window as unknown as { __calls: typeof calls }).__calls = calls;
    Object.defineProperty(window, '__JABBERDEN_HOST__', {
      value: Object.freeze({
        platform: 'windows',
        serviceOrigin: 'http://127.0.0.1:9',
        version: '0.6.0',
        invoke(cmd: string, args: { key?: string; value?: string } = {}) {
          calls.push({ cmd, args });
          if (cmd === 'secret_get') return Promise.resolve(secrets.get(args.key ?? '') ?? null);
          if (cmd === 'secret_set') return Promise.resolve(void secrets.set(args.key ?? '', args.value ?? ''));
          if (cmd === 'secret_delete') return Promise.resolve(void secrets.delete(args.key ?? ''));
          if (cmd === 'plugin:deep-link|get_current') return Promise.resolve(null);
          return Promise.resolve(null);
        },
        listen: () => () => {},
      }),
    });
  }, storedToken);
}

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
    await expect(page.getByRole('menuitem', { name: 'Iemand uitnodigen' })).toHaveCount(0);
    await page.getByRole('menuitem', { name: 'Uitloggen' }).click();
    await expect(page.getByRole('button', { name: 'Instellingen' })).toHaveCount(0);
    await expect(page.getByRole('heading', { level: 1 })).toBeVisible();
    await expect.poll(async () => (await commands(page)).map((c) => c.cmd)).toContain('secret_delete');
  });

  test('without a stored token the splash gives way to sign-in', async ({ page, client }) => {
    await fakeHost(page, null);
    await page.goto(`${client.origin}/`);
    await expect(page.getByRole('heading', { level: 1 })).toBeVisible();
    await expect(page.getByRole('button', { name: 'Instellingen' })).toHaveCount(0);
  });
});
