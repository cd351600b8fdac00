// Searching messages against a development service: the panel opens from the chat's
// header, marks the words found, and a result brings its message into the timeline,
// lit up, even when it lies far back in the channel.
import { expect, test, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { call, freshMember, login, openWindow } from './kit.ts';

let service: ServiceInstance;

test.beforeAll(async () => {
  service = await startService({ rateLimits: false });
});
test.afterAll(async () => {
  await service?.stop();
});

const composer = (page: Page) => page.getByRole('textbox', { name: /^Bericht aan #/ });

async function openChannel(page: Page, name: string) {
  await page.getByRole('navigation', { name: 'Kanalen' }).getByRole('link', { name }).click();
  await expect(composer(page)).toHaveAccessibleName(`Bericht aan #${name}`);
}

async function post(token: string, channelId: string, content: string) {
  const { status, json } = await call<{ id: string }>(
    service,
    'POST',
    `/api/channels/${channelId}/messages`,
    token,
    { content },
  );
  expect(status).toBe(200);
  return json.id;
}

test('a search result jumps to its message in the timeline, lit up', async ({ browser }) => {
  const owner = await login(service, service.owner.username, service.owner.password);
  const member = await freshMember(service, 'Zoeker');
  const { json: channel } = await call<{ id: string }>(
    service,
    'POST',
    '/api/channels',
    owner.token,
    { name: 'archief', topic: '' },
  );
  const { json: other } = await call<{ id: string }>(
    service,
    'POST',
    '/api/channels',
    owner.token,
    { name: 'elders', topic: '' },
  );
  await post(owner.token, channel.id, 'De sleutel ligt onder de mat bij de achterdeur.');
  // Far more after it than the timeline shows at first.
  for (let i = 0; i < 70; i++) await post(member.token, channel.id, `Bericht nummer ${i}`);
  await post(member.token, other.id, 'Een andere sleutel, in een ander kanaal.');

  const page = await openWindow(browser, service, member.token);
  await openChannel(page, 'archief');
  await expect(page.getByText('Bericht nummer 69')).toBeVisible();
  await expect(page.getByText('De sleutel ligt onder de mat')).toHaveCount(0);

  await page.getByRole('button', { name: 'Zoeken in berichten' }).click();
  const panel = page.getByRole('complementary', { name: 'Zoeken in berichten' });
  const field = panel.getByRole('searchbox', { name: 'Zoek in berichten' });
  await expect(field).toBeFocused();

  // One character: only the hint.
  await field.fill('s');
  await expect(
    panel.getByText('Typ minstens twee tekens. Je vindt berichten in dit kanaal, of overal.'),
  ).toBeVisible();

  await field.fill('sleutel MAT');
  const results = panel.getByRole('region', { name: 'Zoekresultaten' });
  const hit = results.getByRole('button', { name: /De sleutel ligt onder de mat/ });
  await expect(hit).toBeVisible();
  await expect(hit.locator('mark')).toHaveText(['sleutel', 'mat']);
  await expect(results.getByRole('listitem')).toHaveCount(1);
  await expect(hit).not.toContainText('#archief');

  // Everywhere: the other channel's message too, each with its channel's name.
  await panel.getByRole('button', { name: 'Overal' }).click();
  await field.fill('sleutel');
  await expect(results.getByRole('listitem')).toHaveCount(2);
  await expect(results.getByRole('button', { name: /Een andere sleutel/ })).toContainText(
    '#elders',
  );
  await expect(hit).toContainText('#archief');

  await hit.click();
  const target = page.locator('.tl-message').filter({ hasText: 'De sleutel ligt onder de mat' });
  await expect(target).toBeVisible();
  await expect(target).toHaveClass(/tl-highlight/);
  await expect(page).toHaveURL(new RegExp(`#/c/${channel.id}$`));

  // The button closes the panel again and the composer takes focus.
  await page.getByRole('button', { name: 'Zoeken in berichten' }).click();
  await expect(panel).toBeHidden();
  await expect(composer(page)).toBeFocused();
});

test('the search key opens the search, and Escape closes it', async ({ browser }) => {
  const member = await freshMember(service, 'Toets');
  const page = await openWindow(browser, service, member.token);
  await openChannel(page, 'algemeen');
  await composer(page).click();
  await page.keyboard.press('Control+f');
  const panel = page.getByRole('complementary', { name: 'Zoeken in berichten' });
  const field = panel.getByRole('searchbox', { name: 'Zoek in berichten' });
  await expect(field).toBeFocused();
  await field.fill('niets dat bestaat');
  await expect(
    panel.getByText('Geen berichten met ‘niets dat bestaat’ in #algemeen.'),
  ).toBeVisible();
  await field.press('Escape');
  await expect(panel).toBeHidden();
  await expect(composer(page)).toBeFocused();
});
