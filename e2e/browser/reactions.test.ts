// Reactions between two members in two windows against a development service: a
// reaction reaches the other with its count and names, joining and removing it update
// both, and the picker finds emoji by their Dutch names.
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
const row = (page: Page, text: string) => page.locator('.tl-message').filter({ hasText: text });

async function openChannel(page: Page, name: string) {
  await page.getByRole('navigation', { name: 'Kanalen' }).getByRole('link', { name }).click();
  await expect(composer(page)).toHaveAccessibleName(`Bericht aan #${name}`);
}

async function channelWithMessage(token: string, name: string, content: string) {
  const { json: channel } = await call<{ id: string }>(service, 'POST', '/api/channels', token, {
    name,
    topic: '',
  });
  const { status } = await call(service, 'POST', `/api/channels/${channel.id}/messages`, token, {
    content,
  });
  expect(status).toBe(200);
}

test('a reaction reaches the other with its count and names; joining and removing it update both', async ({
  browser,
}) => {
  const owner = await login(service, service.owner.username, service.owner.password);
  const member = await freshMember(service, 'Lid');
  await channelWithMessage(owner.token, 'reacties', 'Wie wil er taart?');
  const mine = await openWindow(browser, service, owner.token);
  const theirs = await openWindow(browser, service, member.token);
  await openChannel(mine, 'reacties');
  await openChannel(theirs, 'reacties');

  // The member reacts from the message's toolbar with a quick reaction.
  const theirRow = row(theirs, 'Wie wil er taart?');
  await theirRow.hover();
  await theirRow.getByRole('button', { name: 'Reageren' }).click();
  const popup = theirs.getByRole('dialog', { name: 'Kies een reactie' });
  await popup
    .getByRole('group', { name: 'Snelle reacties' })
    .getByRole('button', { name: '👍' })
    .click();
  await expect(popup).toBeHidden();

  const ownerName = owner.user.displayName;
  const chip = (page: Page) => row(page, 'Wie wil er taart?').getByRole('button', { name: /^👍 / });
  await expect(chip(mine)).toHaveAccessibleName(`👍 1: ${member.displayName}`);
  await expect(chip(mine)).toHaveAttribute('aria-pressed', 'false');
  await expect(chip(theirs)).toHaveAttribute('aria-pressed', 'true');

  // The owner joins through the chip; both see two names.
  await chip(mine).click();
  const both = `👍 2: ${member.displayName} en ${ownerName}`;
  await expect(chip(mine)).toHaveAccessibleName(both);
  await expect(chip(theirs)).toHaveAccessibleName(both);
  await expect(chip(mine)).toHaveAttribute('aria-pressed', 'true');

  // The member takes theirs back; both follow.
  await chip(theirs).click();
  await expect(chip(theirs)).toHaveAccessibleName(`👍 1: ${ownerName}`);
  await expect(chip(mine)).toHaveAccessibleName(`👍 1: ${ownerName}`);
  await expect(chip(theirs)).toHaveAttribute('aria-pressed', 'false');

  // The tooltip names who reacted.
  await theirRow.getByText('Wie wil er taart?').hover();
  await chip(theirs).hover();
  await expect(theirs.getByRole('tooltip')).toHaveText(`${ownerName} reageerde met 👍`);

  // The last one gone, the chips go too.
  await chip(mine).click();
  await expect(row(theirs, 'Wie wil er taart?').locator('.rx-chip')).toHaveCount(0);
  await expect(row(mine, 'Wie wil er taart?').locator('.rx-chip')).toHaveCount(0);
});

test('the picker finds "hond" and "kat", reacts with the pick and inserts into the composer', async ({ browser }) => {
  const owner = await login(service, service.owner.username, service.owner.password);
  await channelWithMessage(owner.token, 'dieren', 'Huisdieren?');
  const page = await openWindow(browser, service, owner.token);
  // The catalogue and its texts come with the client: nothing is fetched from elsewhere.
  const elsewhere: string[] = [];
  page.on('request', (r) => {
    if (!r.url().startsWith(service.url) && !r.url().startsWith('data:')) elsewhere.push(r.url());
  });
  await openChannel(page, 'dieren');

  const message = row(page, 'Huisdieren?');
  await message.hover();
  await message.getByRole('button', { name: 'Reageren' }).click();
  const popup = page.getByRole('dialog', { name: 'Kies een reactie' });
  await popup.getByRole('button', { name: 'Meer emoji' }).click();
  const field = popup.getByRole('searchbox', { name: 'Zoek een emoji' });
  await expect(field).toBeFocused();

  await field.fill('hond');
  await expect(popup.getByRole('button', { name: '🐶', exact: true })).toBeVisible();
  await expect(popup.getByRole('button', { name: '🐕', exact: true })).toBeVisible();
  await expect(popup.getByRole('status')).toHaveText(/^\d+ emoji gevonden$/);

  await field.fill('kat');
  await expect(popup.getByRole('button', { name: '🐱', exact: true })).toBeVisible();
  await expect(popup.getByRole('button', { name: '🐈', exact: true })).toBeVisible();

  await field.fill('xyzzyq');
  await expect(popup.getByText('Geen emoji gevonden')).toBeVisible();

  await field.fill('kat');
  await popup.getByRole('button', { name: '🐈', exact: true }).click();
  await expect(popup).toBeHidden();
  await expect(message.getByRole('button', { name: /^🐈/ })).toHaveAccessibleName(
    `🐈 1: ${owner.user.displayName}`,
  );

  // What was picked comes first next time.
  await message.hover();
  await message.getByRole('button', { name: 'Reactie toevoegen' }).click();
  await page
    .getByRole('dialog', { name: 'Kies een reactie' })
    .getByRole('button', { name: 'Meer emoji' })
    .click();
  const recent = page
    .getByRole('dialog', { name: 'Kies een reactie' })
    .locator('.category')
    .first();
  await expect(recent).toContainText('Recentelijk gebruikt');
  await expect(recent.getByRole('button', { name: '🐈', exact: true })).toBeVisible();

  // The composer's picker inserts at the caret and hands focus back.
  await composer(page).fill('Mijn ');
  await page.getByRole('button', { name: 'Emoji invoegen' }).click();
  const insert = page.getByRole('dialog', { name: 'Kies een emoji' });
  await insert.getByRole('searchbox', { name: 'Zoek een emoji' }).fill('hond');
  await insert.getByRole('button', { name: '🐕', exact: true }).click();
  await expect(insert).toBeHidden();
  await expect(composer(page)).toHaveValue('Mijn 🐕');
  await expect(composer(page)).toBeFocused();
  expect(elsewhere).toEqual([]);
});
