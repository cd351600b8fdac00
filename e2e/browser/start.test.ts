import { expect, test } from '../fixtures/static.ts';

test.describe('the built client in a browser', () => {
  test('starts signed out without talking to a host', async ({ page, client }) => {
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${client.origin}/`);

    await expect(page).toHaveTitle('Jabberden');
    await expect(page.locator('html')).toHaveAttribute('lang', 'nl');
    // The page as built: no referrer ever, dark, one script and one stylesheet, painted before styles load.
    const html = await (await page.request.get(`${client.origin}/`)).text();
    expect(html).toMatch(/<meta charset="UTF-8"/i);
    expect(html).toContain('<meta name="viewport" content="width=device-width');
    expect(html).toContain('<meta name="referrer" content="no-referrer"');
    expect(html).toContain('<meta name="color-scheme" content="dark"');
    expect(html).toMatch(/<link rel="icon"[^>]* href="[^"]+\.svg"/);
    expect(html.match(/<script /g)).toHaveLength(1);
    expect(html.match(/<script type="module"/g)).toHaveLength(1);
    expect(html.match(/rel="stylesheet"/g)).toHaveLength(1);
    expect(html).toContain('<html lang="nl" style="background:#0b0b0b">');
    expect(html).toMatch(/<body style="background:#0b0b0b/);
    expect(html).toContain('<div id="root"></div>');
    await expect(page.getByRole('heading', { level: 1 })).toBeVisible();
    await expect(page).toHaveURL(`${client.origin}/`);
    expect(await page.evaluate(() => '__JABBERDEN_HOST__' in window)).toBe(false);
    await page.screenshot({ path: test.info().outputPath('signed-out.png') });
    expect(errors).toEqual([]);
  });

  test('shows the poster with its slogan from a window width of 850', async ({ page, client }) => {
    await page.setViewportSize({ width: 849, height: 700 });
    await page.goto(`${client.origin}/`);
    const poster = page.locator('.so-poster');
    await expect(page.getByRole('heading', { name: 'Welkom terug!' })).toBeVisible();
    await expect(poster).toBeHidden();
    await page.setViewportSize({ width: 850, height: 700 });
    await expect(poster).toBeVisible();
    await expect(poster).toContainText('Slap lullen.');
    await expect(poster).toContainText('Samen kijken.');
    // The form column stays at most 400 wide beside it.
    const column = (await page.locator('.so-column').boundingBox())!;
    expect(column.width).toBeLessThanOrEqual(400);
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
