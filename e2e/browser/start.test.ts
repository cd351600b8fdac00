import { expect, test } from '../fixtures/static.ts';

test.describe('the built client in a browser', () => {
  test('starts signed out without talking to a host', async ({ page, client }) => {
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${client.origin}/`);

    await expect(page).toHaveTitle('Jabberden');
    await expect(page.locator('html')).toHaveAttribute('lang', 'nl');
    await expect(page.getByRole('heading', { level: 1 })).toBeVisible();
    await expect(page).toHaveURL(`${client.origin}/`);
    expect(await page.evaluate(() => '__JABBERDEN_HOST__' in window)).toBe(false);
    await page.screenshot({ path: test.info().outputPath('signed-out.png') });
    expect(errors).toEqual([]);
  });

  test('sends an unknown location back to sign-in', async ({ page, client }) => {
    await page.goto(`${client.origin}/#/ergens/anders`);
    await expect(page.getByRole('heading', { level: 1 })).toBeVisible();
    await expect(page).toHaveURL(`${client.origin}/#/`);
  });

  test('turns the service invite link into the registration screen', async ({ page, client }) => {
    await page.goto(`${client.origin}/uitnodiging/abc-123`);
    await expect(page).toHaveURL(`${client.origin}/#/register/abc-123`);
    await expect(page.getByRole('heading', { level: 1 })).toBeVisible();
  });

  test('turns the service reset link into the reset screen', async ({ page, client }) => {
    await page.goto(`${client.origin}/herstel#tok_9`);
    await expect(page).toHaveURL(`${client.origin}/#/reset/tok_9`);
    await expect(page.getByRole('heading', { level: 1 })).toBeVisible();
  });
});
