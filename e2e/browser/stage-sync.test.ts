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
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { call, login, openSignedIn, seeded, type Json } from './kit.ts';
import {
  installVideoProbe,
  samplePositions,
  stageVideo,
  syncError,
} from '../fixtures/dumpert/sync.ts';

// Members in one channel's voice room watch its stage together: a Dumpert stream (made here
// with ffmpeg, served by a stand-in Dumpert) plays at every one of them at the same moment.
// The stage is driven through the service's stage commands with a member's token.

test.describe.configure({ mode: 'serial' });

const ITEM = '4242_0badc0de';
const STREAM_SECONDS = 180;
// Generous: joining the voice room opens the microphone before the stage is watched.
const JOIN_MS = 30_000;
const SETTLE_MS = 30_000;
/** How far apart two members' pictures may be after a shared seek, once they settled. */
const SYNC_MS = 50;
/**
 * A player is corrected only beyond its tolerance (150 ms for the element player). What a
 * player adds on its own stays below that: a first start waits for the sound output to open
 * (some tens of ms, different in each page), and one that was corrected alone (a late join,
 * a lag) ends within the tolerance of the shared moment.
 */
const TOLERANCE_MS = 150;

let dumpert: DumpertStandIn;
let service: ServiceInstance;
let browser: Browser;
let channelId: string;
const members: { name: string; context: BrowserContext; page: Page; token: string }[] = [];

test.beforeAll(async () => {
  test.setTimeout(120_000);
  dumpert = await startDumpertStandIn();
  const stream = makeHlsStream(dumpert, { seconds: STREAM_SECONDS, path: 'dmp/stream/clip' });
  dumpert.addItem({ id: ITEM, title: 'Testbeeld', duration: STREAM_SECONDS, stream });
  service = await startService({ seedDemo: true, rateLimits: false, dumpertApi: dumpert.apiUrl });
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      '--allow-loopback-in-peer-connection',
      ...standInBrowserArgs(dumpert),
    ],
  });
});

test.afterAll(async () => {
  test.setTimeout(60_000);
  for (const m of members) await m.context.close().catch(() => {});
  await browser?.close();
  await service?.stop();
  await dumpert?.stop();
});

async function join(username: string) {
  const context = await browser.newContext({
    locale: 'nl-NL',
    viewport: { width: 1280, height: 800 },
  });
  await installVideoProbe(context);
  const page = await context.newPage();
  const { token } = await login(service, username, seeded(service, username).password);
  await openSignedIn(page, service, token);
  await page
    .getByRole('navigation', { name: 'Kanalen' })
    .getByRole('link', { name: 'algemeen' })
    .click();
  const member = { name: username, context, page, token };
  members.push(member);
  return member;
}

async function command(token: string, body: Json) {
  const res = await call(service, 'POST', `/api/channels/${channelId}/stage`, token, body);
  expect(res.status, JSON.stringify(res.json)).toBe(200);
  return res.json;
}

/** Waits until every page's stage picture plays, then until they show the same moment. */
async function expectInSync(pages: Page[], limitMs: number) {
  for (const page of pages)
    await expect.poll(() => stageVideo(page, 'status'), { timeout: SETTLE_MS }).toBe('playing');
  let last = Infinity;
  await expect
    .poll(
      async () => {
        const samples = await Promise.all(pages.map((p) => samplePositions(p, 1500)));
        last = Math.max(...samples.slice(1).map((s) => syncError(samples[0]!, s).max));
        return last;
      },
      { timeout: SETTLE_MS, intervals: [500] },
    )
    .toBeLessThanOrEqual(limitMs);
  test.info().annotations.push({ type: 'sync error (ms)', description: last.toFixed(1) });
  return last;
}

const positionOf = async (page: Page) => (await samplePositions(page, 300)).at(-1)!.pos;

test('a Dumpert stream started by one member plays at both, at the same moment', async () => {
  test.setTimeout(120_000);
  const anna = await join('anna');
  const bram = await join('bram');
  channelId = (await call(service, 'GET', '/api/channels', anna.token)).json.channels.find(
    (c: Json) => c.name === 'algemeen',
  ).id;
  // Both are in the room (and so watch its stage) before it starts.
  for (const [who, other] of [
    [anna, bram],
    [bram, anna],
  ] as const) {
    const panel = who.page.getByRole('complementary', { name: 'Leden' });
    if (!(await panel.isVisible()))
      await who.page
        .getByRole('banner')
        .getByRole('button', { name: 'Leden', exact: true })
        .click();
    const name = (await login(service, other.name, seeded(service, other.name).password)).user
      .displayName;
    await expect(panel.getByRole('listitem').filter({ hasText: name })).toContainText(
      'In #algemeen',
      {
        timeout: JOIN_MS,
      },
    );
  }

  const state = await command(anna.token, {
    type: 'play',
    media: { source: 'dumpert', sourceId: ITEM },
  });
  expect(state.current.media.playback).toEqual({
    type: 'hls',
    url: `${dumpert.mediaOrigin}/dmp/stream/clip/index.m3u8`,
    mp4Url: null,
  });
  await expectInSync([anna.page, bram.page], TOLERANCE_MS);
  // Both really play it from the stand-in's media host.
  expect(dumpert.requests.some((p) => p.endsWith('.ts'))).toBe(true);
});

test('after a pause, a resume and a seek the two meet again', async () => {
  test.setTimeout(120_000);
  const [anna, bram] = members;
  const item = (await command(anna!.token, { type: 'pause' })).current.id;
  for (const page of [anna!.page, bram!.page])
    await expect.poll(() => stageVideo(page, 'status'), { timeout: SETTLE_MS }).toBe('paused');
  // Paused, both wait at the shared position.
  const [a, b] = [await positionOf(anna!.page), await positionOf(bram!.page)];
  expect(Math.abs(a - b)).toBeLessThanOrEqual(TOLERANCE_MS);

  await command(bram!.token, { type: 'resume', itemId: item });
  await expectInSync([anna!.page, bram!.page], TOLERANCE_MS);

  await command(bram!.token, { type: 'seek', itemId: item, positionMs: 90_000 });
  await expect.poll(() => positionOf(anna!.page), { timeout: SETTLE_MS }).toBeGreaterThan(89_000);
  // Both seek to the same place and start at the same scheduled instant.
  await expectInSync([anna!.page, bram!.page], SYNC_MS);
  expect(await positionOf(bram!.page)).toBeLessThan(110_000);
});

test('a member who comes in late lands on the same moment', async () => {
  test.setTimeout(120_000);
  const [anna] = members;
  const chris = await join('chris');
  await expect
    .poll(() => stageVideo(chris.page, 'status'), { timeout: JOIN_MS + SETTLE_MS })
    .toBe('playing');
  // The late player was seeked on its own: it ends within its tolerance of the shared moment.
  await expectInSync([anna!.page, chris.page], 2 * TOLERANCE_MS);
});

test('a player that falls behind is brought back by its rate, and from far behind by a seek', async () => {
  test.setTimeout(150_000);
  const [anna, bram] = members;
  await stageVideo(bram!.page, 'resetEvents');
  // Slower than the stage: the engine speeds it up until it is back in step.
  await stageVideo(bram!.page, 'slow');
  await expect.poll(() => stageVideo(bram!.page, 'rates'), { timeout: SETTLE_MS }).toContain(1.05);
  await expect.poll(() => stageVideo(bram!.page, 'rate'), { timeout: SETTLE_MS }).toBe(1);
  expect(await stageVideo(bram!.page, 'seeks')).toBe(0);
  // Back within the player's tolerance of the shared moment, so of the others.
  await expectInSync([anna!.page, bram!.page], 2 * TOLERANCE_MS);

  // Far behind: that is no work for the rate, the engine seeks.
  await stageVideo(bram!.page, 'back4s');
  await expect
    .poll(() => stageVideo(bram!.page, 'seeks'), { timeout: SETTLE_MS })
    .toBeGreaterThan(1);
  await expectInSync([anna!.page, bram!.page], 2 * TOLERANCE_MS);
});

test('a member whose player cannot reach the stream sees why, and the others play on', async () => {
  test.setTimeout(120_000);
  const [anna, bram] = members;
  const item = (await call(service, 'GET', `/api/channels/${channelId}/stage`, anna!.token)).json
    .current.id;
  await bram!.page.route(`${dumpert.mediaOrigin}/**`, (route) => route.abort('connectionfailed'));
  // A new start of the same stream: Bram's player has to load it again and cannot.
  const again = await command(anna!.token, {
    type: 'play',
    media: { source: 'dumpert', sourceId: ITEM },
  });
  expect(again.current.id).not.toBe(item);
  await expect
    .poll(() => stageVideo(bram!.page, 'error'), { timeout: 60_000 })
    .toBe('Deze video komt hier niet binnen. Check je verbinding en probeer het opnieuw.');
  await expect.poll(() => stageVideo(anna!.page, 'status'), { timeout: SETTLE_MS }).toBe('playing');
  const before = await positionOf(anna!.page);
  await expect
    .poll(() => positionOf(anna!.page), { timeout: SETTLE_MS })
    .toBeGreaterThan(before + 2000);
});
