import { expect, test, type Browser, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { login, openSignedIn, seeded } from './kit.ts';
import { busGain, expectHeard, expectSilent, joinRoom, voiceMember } from './voiceKit.ts';

// The voice strip and the participant lists between two members in one room:
// what one does with mute, deafen and leave shows at the other through the
// service's voice rooms; a member's volume stays on this client.

let service: ServiceInstance;

test.beforeEach(async () => {
  service = await startService({ seedDemo: true, rateLimits: false });
});
test.afterEach(async () => {
  await service?.stop();
});

// Generous: a join opens the microphone and negotiates before it counts as in the room.
const JOIN_MS = 25_000;

async function member(browser: Browser, username: string) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const { token, user } = await login(service, username, seeded(service, username).password);
  await openSignedIn(page, service, token);
  return { context, page, id: user.id as string, name: user.displayName as string };
}

async function enter(page: Page, channel: string) {
  await page
    .getByRole('navigation', { name: 'Kanalen' })
    .getByRole('link', { name: channel })
    .click();
}

const strip = (page: Page) => page.getByRole('region', { name: 'Spraakkamer' });
const stripButton = (page: Page, name: string) =>
  strip(page).getByRole('button', { name, exact: true });
/** The participants under the channel in the classic channel list. */
const roomList = (page: Page, channel: string) =>
  page.getByRole('list', { name: `Spraak in #${channel}` });

test('mute, deafen, a member’s volume and leaving, seen from both ends', async ({ browser }) => {
  test.setTimeout(90_000);
  const anna = await member(browser, 'anna');
  const bram = await member(browser, 'bram');
  await enter(anna.page, 'algemeen');
  await enter(bram.page, 'algemeen');
  await expect(stripButton(anna.page, 'Verlaten')).toBeVisible({ timeout: JOIN_MS });
  await expect(stripButton(bram.page, 'Verlaten')).toBeVisible({ timeout: JOIN_MS });

  const annaAtBram = roomList(bram.page, 'algemeen')
    .getByRole('listitem')
    .filter({ hasText: anna.name });
  await expect(annaAtBram).toBeVisible({ timeout: JOIN_MS });
  const mutedMark = annaAtBram.getByRole('img', { name: 'Microfoon uit' });
  const deafMark = annaAtBram.getByRole('img', { name: 'Hoort niets' });
  await expect(mutedMark).toHaveCount(0);

  // Mute at Anna shows at Bram.
  await stripButton(anna.page, 'Microfoon uit').click();
  await expect(stripButton(anna.page, 'Microfoon aan')).toHaveAttribute('aria-pressed', 'true');
  await expect(mutedMark).toBeVisible();
  await stripButton(anna.page, 'Microfoon aan').click();
  await expect(mutedMark).toHaveCount(0);

  // Deafen implies mute; undeafen brings back "not muted".
  await stripButton(anna.page, 'Geluid uit').click();
  await expect(stripButton(anna.page, 'Microfoon aan')).toHaveAttribute('aria-pressed', 'true');
  await expect(deafMark).toBeVisible();
  await stripButton(anna.page, 'Geluid aan').click();
  await expect(stripButton(anna.page, 'Microfoon uit')).toHaveAttribute('aria-pressed', 'false');
  await expect(deafMark).toHaveCount(0);
  await expect(mutedMark).toHaveCount(0);

  // Muted before deafening: muted again after.
  await stripButton(anna.page, 'Microfoon uit').click();
  await stripButton(anna.page, 'Geluid uit').click();
  await expect(deafMark).toBeVisible();
  await stripButton(anna.page, 'Geluid aan').click();
  await expect(stripButton(anna.page, 'Microfoon aan')).toHaveAttribute('aria-pressed', 'true');
  await expect(deafMark).toHaveCount(0);
  await expect(mutedMark).toBeVisible();

  // Bram turns Anna down to nothing; only his client keeps it.
  await annaAtBram.getByRole('button').click({ button: 'right' });
  const popover = bram.page.getByRole('dialog', { name: `Volume van ${anna.name}` });
  await popover.getByRole('slider').fill('0');
  await expect(popover).toContainText('0 %');
  await expect
    .poll(() => bram.page.evaluate(() => localStorage.getItem('jabberden.setting.voice.volumes')))
    .toBe(JSON.stringify({ [anna.id]: 0 }));
  await bram.page.keyboard.press('Escape');
  await stripButton(bram.page, 'Volumes').click();
  const panel = bram.page.getByRole('dialog', { name: 'Volumes in #algemeen' });
  await expect(panel.getByRole('slider', { name: `Volume van ${anna.name}` })).toHaveValue('0');
  await bram.page.keyboard.press('Escape');
  expect(
    await anna.page.evaluate(() => localStorage.getItem('jabberden.setting.voice.volumes')),
  ).toBeNull();

  // Anna leaves with the strip's button.
  await stripButton(anna.page, 'Verlaten').click();
  await expect(stripButton(anna.page, 'Meedoen')).toBeVisible();
  await expect(annaAtBram).toHaveCount(0, { timeout: JOIN_MS });
  await anna.context.close();
  await bram.context.close();
});

test('in a browser, a shortcut chosen in the Audio settings works while the window has focus', async ({
  browser,
}) => {
  const anna = await member(browser, 'anna');
  const page = anna.page;
  await page.getByRole('button', { name: 'Instellingen' }).click();
  const dialog = page.getByRole('dialog', { name: 'Instellingen' });
  await dialog
    .getByRole('navigation', { name: 'Onderdelen' })
    .getByRole('button', { name: 'Audio' })
    .click();
  const group = dialog.getByRole('region', { name: 'Sneltoetsen' });
  await expect(group).toContainText(
    'In de browser werken sneltoetsen alleen zolang dit venster de focus heeft.',
  );
  const key = group.getByRole('button', { name: /Microfoon aan of uit/ }).first();
  await key.click();
  await expect(key).toHaveText('Druk op een toets…');
  await page.keyboard.press('Control+Alt+KeyM');
  await expect(key).toContainText('M');
  await dialog.getByRole('button', { name: 'Sluiten' }).click();

  // The strip's mute button follows the key.
  await enter(page, 'algemeen');
  await expect(stripButton(page, 'Microfoon uit')).toBeVisible();
  await page.keyboard.press('Control+Alt+KeyM');
  await expect(stripButton(page, 'Microfoon aan')).toHaveAttribute('aria-pressed', 'true');
  await page.keyboard.press('Control+Alt+KeyM');
  await expect(stripButton(page, 'Microfoon uit')).toHaveAttribute('aria-pressed', 'false');
  await anna.context.close();
});

async function openAudioSettings(page: Page) {
  await page.getByRole('button', { name: 'Instellingen' }).click();
  const dialog = page.getByRole('dialog', { name: 'Instellingen' });
  await dialog
    .getByRole('navigation', { name: 'Onderdelen' })
    .getByRole('button', { name: 'Audio' })
    .click();
  return dialog;
}

test('deafened, received voices and soundboard sounds go silent, hearing yourself does not', async ({
  browser,
}) => {
  test.setTimeout(120_000);
  const anna = await voiceMember(browser, service, 'anna');
  const bram = await voiceMember(browser, service, 'bram');
  await joinRoom(anna.page, 'algemeen');
  await joinRoom(bram.page, 'algemeen');

  // Bram hears himself as well; that lasts while the settings are open, so he deafens
  // with his key for it meanwhile.
  const dialog = await openAudioSettings(bram.page);
  const deafenKey = dialog
    .getByRole('region', { name: 'Sneltoetsen' })
    .getByRole('button', { name: /Geluid aan of uit/ })
    .first();
  await deafenKey.click();
  await expect(deafenKey).toHaveText('Druk op een toets…');
  await bram.page.keyboard.press('Control+Alt+KeyD');
  await expect(deafenKey).toContainText('D');
  const hear = dialog.getByRole('switch', { name: 'Hoor jezelf' });
  await hear.click();
  await expect(hear).toBeChecked();
  await expectHeard(bram.page, { bus: 'voice' });
  await expectHeard(bram.page, { bus: 'monitor' });
  expect(await busGain(bram.page, 'soundboard')).toBeCloseTo(1, 3);

  await bram.page.keyboard.press('Control+Alt+KeyD');
  await expectSilent(bram.page, { bus: 'voice' });
  await expect.poll(() => busGain(bram.page, 'soundboard')).toBeLessThan(0.001);
  await expectHeard(bram.page, { bus: 'monitor' });
  // Anna still arrives; only Bram's buses are quiet. Deafened means muted: Anna no
  // longer hears Bram, though he still hears himself.
  await expectHeard(bram.page, { member: anna.id });
  await expectSilent(anna.page, { member: bram.id });
  await expect(hear).toBeChecked();

  await bram.page.keyboard.press('Control+Alt+KeyD');
  await expectHeard(bram.page, { bus: 'voice' });
  await expectHeard(anna.page, { member: bram.id });
  await expect.poll(() => busGain(bram.page, 'soundboard')).toBeCloseTo(1, 3);
  await dialog.getByRole('button', { name: 'Sluiten' }).click();
  await expect(stripButton(bram.page, 'Geluid uit')).toHaveAttribute('aria-pressed', 'false');
  await anna.context.close();
  await bram.context.close();
});

test('push-to-talk in the page: the other member hears only while the key is held', async ({
  browser,
}) => {
  test.setTimeout(120_000);
  const anna = await voiceMember(browser, service, 'anna');
  const bram = await voiceMember(browser, service, 'bram');
  const dialog = await openAudioSettings(anna.page);
  const cards = dialog.getByRole('radiogroup', { name: 'Wanneer de groep je hoort' });
  await cards.getByRole('radio', { name: /^Push-to-talk/ }).click();
  const key = dialog.getByRole('button', { name: /Push-to-talk-toets/ }).first();
  await key.click();
  await expect(key).toHaveText('Druk op een toets…');
  await anna.page.keyboard.press('Control+Alt+KeyP');
  await expect(key).toContainText('P');
  await dialog.getByRole('button', { name: 'Sluiten' }).click();

  await joinRoom(anna.page, 'algemeen');
  await joinRoom(bram.page, 'algemeen');
  // Bram's line to Anna is up (he is heard at her end), but she is not heard at his.
  await expectHeard(anna.page, { member: bram.id });
  await expectSilent(bram.page, { member: anna.id });

  await anna.page.keyboard.down('Control');
  await anna.page.keyboard.down('Alt');
  await anna.page.keyboard.down('KeyP');
  await expectHeard(bram.page, { member: anna.id });
  await anna.page.keyboard.up('KeyP');
  await anna.page.keyboard.up('Alt');
  await anna.page.keyboard.up('Control');
  await expectSilent(bram.page, { member: anna.id });
  // Push-to-talk is not muting: the service never heard of it.
  await expect(
    roomList(bram.page, 'algemeen')
      .getByRole('listitem')
      .filter({ hasText: anna.name })
      .getByRole('img', { name: 'Microfoon uit' }),
  ).toHaveCount(0);
  await anna.context.close();
  await bram.context.close();
});
