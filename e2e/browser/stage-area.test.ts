import { mkdirSync } from 'node:fs';
import {
  chromium,
  expect,
  test,
  type Browser,
  type BrowserContext,
  type Page,
} from '@playwright/test';
import {
  makeHlsStream,
  standInBrowserArgs,
  startDumpertStandIn,
  type DumpertStandIn,
} from '../fixtures/dumpert/standin.ts';
import {
  installVideoProbe,
  samplePositions,
  stageVideo,
  syncError,
} from '../fixtures/dumpert/sync.ts';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { call, login, openSignedIn, seeded, type Json } from './kit.ts';

// The stage area seen by two members who watch along without voice: a queue put together
// through the library's paste box, reordered, skipped and trimmed from the queue panel; a
// playlist made and loaded; the texts for links and lists that do not work; and the
// transport bar while the service is away. Dumpert items play from a stand-in.

test.describe.configure({ mode: 'serial' });

const ITEMS = ['5001_aaaaaaaa', '5002_bbbbbbbb', '5003_cccccccc', '5004_dddddddd'] as const;
const TITLES = ['Eerste clip', 'Tweede clip', 'Derde clip', 'Vierde clip'] as const;
const GONE = '5999_eeeeeeee';
const SHOTS = '/tmp/stage-shots';
// Generous: the first paint of a stream waits for the HLS library and the first segments.
const PLAY_MS = 30_000;

let dumpert: DumpertStandIn;
let service: ServiceInstance;
let browser: Browser;
let channelId: string;
const contexts: BrowserContext[] = [];

test.beforeAll(async () => {
  test.setTimeout(120_000);
  dumpert = await startDumpertStandIn();
  const stream = makeHlsStream(dumpert, { seconds: 120, path: 'dmp/stream/area' });
  ITEMS.forEach((id, i) => dumpert.addItem({ id, title: TITLES[i]!, duration: 120, stream }));
  dumpert.addItem({ id: GONE, title: 'Zonder beeld', duration: 30, stream: null });
  service = await startService({ seedDemo: true, rateLimits: false, dumpertApi: dumpert.apiUrl });
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: standInBrowserArgs(dumpert),
  });
  const owner = await login(service, service.owner.username, service.owner.password);
  const channels = await call(service, 'GET', '/api/channels', owner.token);
  channelId = channels.json.channels.find((c: Json) => c.name === 'algemeen').id;
});

test.afterAll(async () => {
  for (const c of contexts) await c.close().catch(() => {});
  await browser?.close();
  await service?.stop();
  await dumpert?.stop();
});

const link = (id: string) => `https://www.dumpert.nl/item/${id}`;

async function member(
  username: string,
  viewport = { width: 1280, height: 800 },
  ui = {},
  room = 'algemeen',
) {
  const context = await browser.newContext({ locale: 'nl-NL', viewport });
  contexts.push(context);
  const page = await context.newPage();
  const { token, user } = await login(service, username, seeded(service, username).password);
  await openSignedIn(page, service, token, ui);
  await page.getByRole('navigation', { name: 'Kanalen' }).getByRole('link', { name: room }).click();
  return { page, token, name: user.displayName };
}

const stageArea = (page: Page) => page.getByRole('region', { name: 'Podium' });
const library = (page: Page) => page.getByRole('complementary', { name: 'Bibliotheek' });

async function openLibrary(page: Page) {
  if (await library(page).isVisible()) return library(page);
  await page.getByRole('banner').getByRole('button', { name: 'Bibliotheek', exact: true }).click();
  await expect(library(page)).toBeVisible();
  return library(page);
}

/** Pastes a link into the library's paste box and answers the found item's button. */
async function pasteLink(page: Page, url: string) {
  const lib = await openLibrary(page);
  const box = lib.getByRole('textbox', { name: 'Plak een video- of muzieklink' });
  await box.fill(url);
  await box.press('Enter');
  return lib.getByRole('region', { name: 'Gevonden' });
}

async function itemMenu(page: Page, url: string, title: string, choice: string) {
  const found = await pasteLink(page, url);
  await found.getByRole('button', { name: new RegExp(`^${title}`) }).click();
  await page.getByRole('menuitem', { name: choice }).click();
}

const stageState = async (token: string) =>
  (await call(service, 'GET', `/api/channels/${channelId}/stage`, token)).json;

const queueTitles = (page: Page) =>
  page.locator('.stage-queue-list .stage-queue-title').allTextContents();

test('queues three items, reorders, skips and removes, and lists both watchers', async () => {
  test.setTimeout(120_000);
  const anna = await member('anna');
  const bram = await member('bram');

  await itemMenu(anna.page, link(ITEMS[0]), TITLES[0], 'Speel nu af');
  await expect(stageArea(anna.page).getByRole('link', { name: TITLES[0] })).toBeVisible({
    timeout: PLAY_MS,
  });
  for (const i of [1, 2, 3]) await itemMenu(anna.page, link(ITEMS[i]), TITLES[i], 'Achteraan');
  await expect.poll(async () => (await stageState(anna.token)).queue.length).toBe(3);

  // Bram does not watch yet: his stage offers to.
  await stageArea(bram.page).getByRole('button', { name: 'Kijk mee', exact: true }).click();
  const watchers = stageArea(bram.page).getByRole('img', { name: /kijken mee$/ });
  // In the order the service lists them.
  await expect(watchers).toHaveAttribute(
    'aria-label',
    new RegExp(`^(${anna.name} en ${bram.name}|${bram.name} en ${anna.name}) kijken mee$`),
  );
  await expect(stageArea(anna.page).getByRole('img', { name: /kijken mee$/ })).toBeVisible();

  // The queue panel, on both sides.
  for (const p of [anna.page, bram.page])
    await stageArea(p).getByRole('button', { name: 'Wachtrij · 3 items' }).click();
  await expect.poll(() => queueTitles(bram.page)).toEqual([TITLES[1], TITLES[2], TITLES[3]]);

  // The last to the top by its menu, then the new second one up by key on its handle.
  await anna.page.getByRole('button', { name: `${TITLES[3]}: meer` }).click({ force: true });
  await anna.page.getByRole('menuitem', { name: 'Bovenaan' }).click();
  await expect.poll(() => queueTitles(bram.page)).toEqual([TITLES[3], TITLES[1], TITLES[2]]);
  await anna.page.getByRole('button', { name: `${TITLES[2]} verplaatsen` }).focus();
  await anna.page.keyboard.press('ArrowUp');
  await expect.poll(() => queueTitles(bram.page)).toEqual([TITLES[3], TITLES[2], TITLES[1]]);

  // Skip: the first of the queue comes on for both.
  await bram.page.getByRole('button', { name: 'Overslaan, voor iedereen' }).click();
  for (const p of [anna.page, bram.page])
    await expect(stageArea(p).getByRole('link', { name: TITLES[3] })).toBeVisible();
  await expect.poll(() => queueTitles(anna.page)).toEqual([TITLES[2], TITLES[1]]);

  // Remove one from the queue.
  await bram.page.getByRole('button', { name: `${TITLES[1]}: meer` }).click({ force: true });
  await bram.page.getByRole('menuitem', { name: 'Weghalen' }).click();
  await expect.poll(() => queueTitles(anna.page)).toEqual([TITLES[2]]);
  await expect(
    stageArea(anna.page).getByRole('button', { name: 'Wachtrij · 1 item' }),
  ).toBeVisible();
});

test('makes a playlist, puts an item on it and loads it onto the stage', async () => {
  test.setTimeout(90_000);
  const anna = await member('anna');
  const lib = await openLibrary(anna.page);
  await lib.getByRole('tab', { name: 'Lijsten' }).click();
  await lib.getByRole('button', { name: 'Nieuwe lijst' }).click();
  await lib.getByRole('textbox', { name: 'Naam van de nieuwe lijst' }).fill('  Vrijdag  ');
  await lib.getByRole('button', { name: 'Maken' }).click();
  await expect(lib.getByRole('heading', { name: 'Vrijdag' })).toBeVisible();
  await expect(lib.getByText('Nog leeg')).toBeVisible();

  await itemMenu(anna.page, link(ITEMS[1]), TITLES[1], 'Zet op een lijst…');
  const dialog = anna.page.getByRole('dialog', { name: 'Zet op een lijst' });
  await dialog.getByRole('button', { name: /^Vrijdag/ }).click();
  await expect(anna.page.getByText('Op ‘Vrijdag’ gezet')).toBeVisible();
  await expect(
    lib.getByRole('button', { name: `${TITLES[1]}, door ${anna.name}, 2:00` }),
  ).toBeVisible();

  await lib.getByRole('button', { name: 'Op het podium' }).click();
  await anna.page.getByRole('menuitem', { name: 'Afspelen', exact: true }).click();
  await expect(stageArea(anna.page).getByRole('link', { name: TITLES[1] })).toBeVisible({
    timeout: PLAY_MS,
  });
  await expect(anna.page.getByText('Op het podium', { exact: true }).first()).toBeVisible();
});

test('words links it cannot play, full playlists and a failed reorder', async () => {
  test.setTimeout(90_000);
  const anna = await member('anna');
  const found = await pasteLink(anna.page, 'https://example.org/niks');
  await expect(found).toContainText('Daar kan het podium niks mee.');

  // A Dumpert item without a stream: the stage cannot play it, and the box says so.
  await pasteLink(anna.page, link(GONE));
  await expect(found).toContainText('Dit filmpje kan de server nu niet bij Dumpert vinden.');

  // A playlist at its limit refuses more.
  const made = await call(service, 'POST', '/api/playlists', anna.token, { name: 'Vol' });
  const fill = Array.from({ length: 200 }, (_, i) => ({
    source: 'youtube',
    sourceId: `vol${String(i).padStart(8, '0')}`,
  }));
  for (let i = 0; i < 200; i += 50)
    expect(
      (
        await call(service, 'POST', `/api/playlists/${made.json.id}/items`, anna.token, {
          items: fill.slice(i, i + 50),
        })
      ).status,
    ).toBe(200);
  await itemMenu(anna.page, link(ITEMS[2]), TITLES[2], 'Zet op een lijst…');
  const dialog = anna.page.getByRole('dialog', { name: 'Zet op een lijst' });
  await dialog.getByRole('button', { name: /^Vol/ }).click();
  await expect(dialog).toContainText(
    '‘Vol’ zit vol (max 200). Kies een andere lijst of maak een nieuwe.',
  );
  await dialog.getByRole('button', { name: 'Sluiten' }).click();

  // A reorder that fails puts the service's order back, with a toast.
  const list = await call(service, 'POST', '/api/playlists', anna.token, { name: 'Volgorde' });
  await call(service, 'POST', `/api/playlists/${list.json.id}/items`, anna.token, {
    items: [ITEMS[0], ITEMS[1]].map((sourceId) => ({ source: 'dumpert', sourceId })),
  });
  await anna.page.route('**/api/playlists/*/order', (route) =>
    route.fulfill({
      status: 409,
      contentType: 'application/json',
      body: JSON.stringify({
        error: { code: 'conflict', message: 'Die volgorde klopt niet meer.' },
      }),
    }),
  );
  const lib = library(anna.page);
  await lib.getByRole('tab', { name: 'Lijsten' }).click();
  await lib.getByRole('button', { name: /^Volgorde/ }).click();
  const rows = lib.locator('.lib-playlist-items .lib-item-title');
  await expect.poll(() => rows.allTextContents()).toEqual([TITLES[0], TITLES[1]]);
  await lib.getByRole('button', { name: `${TITLES[1]} verplaatsen` }).focus();
  await anna.page.keyboard.press('ArrowUp');
  await expect(anna.page.getByText('De lijst is opnieuw geladen.')).toBeVisible();
  await expect.poll(() => rows.allTextContents()).toEqual([TITLES[0], TITLES[1]]);
});

test('screenshots of the stage area in each room layout', async () => {
  test.setTimeout(120_000);
  mkdirSync(SHOTS, { recursive: true });
  for (const viewport of [
    { width: 1280, height: 800 },
    { width: 800, height: 600 },
  ])
    for (const roomLayout of ['classic', 'current', 'cinema'] as const) {
      const m = await member('chris', viewport, { roomLayout });
      await stageArea(m.page).getByRole('button', { name: 'Kijk mee', exact: true }).click();
      await expect(m.page.getByRole('slider', { name: 'Positie, voor iedereen' })).toBeVisible();
      // A moment for the picture to paint; nothing is asserted on it.
      await m.page.waitForTimeout(1500);
      await m.page.screenshot({
        path: `${SHOTS}/${roomLayout}-${viewport.width}x${viewport.height}.png`,
      });
      await m.page.context().close();
    }
});

test('screenshots of the empty stage, the dock and the library', async () => {
  test.setTimeout(120_000);
  mkdirSync(SHOTS, { recursive: true });
  for (const viewport of [
    { width: 1280, height: 800 },
    { width: 800, height: 600 },
  ]) {
    const size = `${viewport.width}x${viewport.height}`;
    const empty = await member('chris', viewport, { roomLayout: 'classic' }, 'films');
    await expect(
      stageArea(empty.page).getByRole('heading', { name: 'Wat zetten we op?' }),
    ).toBeVisible();
    await empty.page.screenshot({ path: `${SHOTS}/empty-${size}.png` });
    await empty.page.context().close();

    const docked = await member('chris', viewport, { roomLayout: 'current', stageCollapsed: true });
    await stageArea(docked.page).getByRole('button', { name: 'Podium tonen' }).click();
    await stageArea(docked.page).getByRole('button', { name: 'Kijk mee', exact: true }).click();
    await stageArea(docked.page).getByRole('button', { name: 'Podium inklappen' }).click();
    await expect(
      stageArea(docked.page).getByRole('button', { name: 'Niet meer meekijken' }),
    ).toBeVisible();
    await docked.page.waitForTimeout(1500);
    await docked.page.screenshot({ path: `${SHOTS}/dock-${size}.png` });
    const lib = await openLibrary(docked.page);
    await lib.getByRole('tab', { name: 'Lijsten' }).click();
    await lib.getByRole('button', { name: /^Vrijdag/ }).click();
    await stageArea(docked.page).getByRole('button', { name: 'Podium tonen' }).click();
    await docked.page.waitForTimeout(1000);
    await docked.page.screenshot({ path: `${SHOTS}/library-${size}.png` });
    await docked.page.context().close();
  }
});

test('a link in a message goes on the stage from its card, and both watch it at one moment', async () => {
  test.setTimeout(120_000);
  const anna = await member('anna');
  const bram = await member('bram');
  for (const p of [anna.page, bram.page]) await installVideoProbe(p.context());
  // The probe sees the videos of pages that load after it.
  for (const p of [anna.page, bram.page]) await p.reload();

  const sent = await call(service, 'POST', `/api/channels/${channelId}/messages`, anna.token, {
    content: `Deze moet je zien: ${link(ITEMS[2])}`,
  });
  expect(sent.status).toBe(200);
  const card = bram.page.getByRole('article', { name: TITLES[2] });
  await card.getByRole('button', { name: 'Speel nu af' }).click();

  // Anna did not start it: her stage offers to watch along, if she does not already.
  const watch = stageArea(anna.page).getByRole('button', { name: 'Kijk mee', exact: true });
  await expect(async () => {
    if (await watch.isVisible()) await watch.click();
    await expect(stageArea(anna.page).getByRole('link', { name: TITLES[2] })).toBeVisible();
  }).toPass({ timeout: PLAY_MS });
  await expect(stageArea(bram.page).getByRole('link', { name: TITLES[2] })).toBeVisible();
  for (const p of [anna.page, bram.page])
    await expect.poll(() => stageVideo(p, 'status'), { timeout: PLAY_MS }).toBe('playing');
  // Within the element player's tolerance, where no correction is made any more.
  await expect
    .poll(
      async () => {
        const [a, b] = await Promise.all(
          [anna.page, bram.page].map((p) => samplePositions(p, 1500)),
        );
        return syncError(a!, b!).max;
      },
      { timeout: PLAY_MS, intervals: [500] },
    )
    .toBeLessThanOrEqual(150);
});

test('disables the transport bar while the service is away', async () => {
  test.setTimeout(120_000);
  const anna = await member('anna');
  const area = stageArea(anna.page);
  await area.getByRole('button', { name: 'Kijk mee', exact: true }).click();
  // The bar of a stream lies on the picture's surface, outside the area's own region.
  const pause = anna.page.getByRole('button', { name: /^(Pauzeren|Afspelen), voor iedereen$/ });
  await expect(pause).toBeEnabled({ timeout: PLAY_MS });
  await service.kill();
  await expect(pause).toBeDisabled({ timeout: 20_000 });
  await expect(anna.page.getByRole('button', { name: 'Overslaan, voor iedereen' })).toBeDisabled();
  await service.restart();
  await expect(pause).toBeEnabled({ timeout: 40_000 });
});
