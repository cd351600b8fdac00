import { expect, test, type BrowserContext, type Frame, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  routeProviders,
  SOUNDCLOUD_ORIGIN,
  YOUTUBE_ERRORS,
  YOUTUBE_ORIGIN,
} from '../fixtures/providers/index.ts';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { call, type Json, login, openSignedIn } from './kit.ts';

// The service's YouTube and SoundCloud player pages in the real client: a member puts an
// item on the stage, the client frames the page, and the page plays it through the
// provider's player (a local stand-in here) on the stage's timeline.

const VIDEO = 'dQw4w9WgXcQ';
const GONE = 'gonegonegon';
const PRIVATE_EMBED = 'notembedabl';
const TRACK = '123456789';
const BAD_ID = 'bad-request';
const CLIP_S = 20;
const TRACK_S = 6;

let media: string;
let clip: string;
let song: string;
let service: ServiceInstance;

/** Runs ffmpeg on arguments without spaces in them. */
const ffmpeg = (args: string) => execFileSync('ffmpeg', ['-loglevel', 'error', ...args.split(' ')]);

test.beforeAll(() => {
  media = mkdtempSync(join(tmpdir(), 'jabberden-embed-'));
  // A small picture with a tone, long enough to seek in and short enough to end.
  clip = join(media, 'tone.webm');
  ffmpeg(
    `-f lavfi -i testsrc=size=160x90:rate=15:duration=${CLIP_S} ` +
      `-f lavfi -i sine=frequency=440:duration=${CLIP_S} ` +
      `-c:v libvpx -b:v 100k -c:a libopus -shortest ${clip}`,
  );
  song = join(media, 'song.webm');
  ffmpeg(`-f lavfi -i sine=frequency=330:duration=${TRACK_S} -c:a libopus ${song}`);
});
test.afterAll(() => rmSync(media, { recursive: true, force: true }));

test.beforeEach(async () => {
  service = await startService({ rateLimits: false });
});
test.afterEach(async ({ context }) => {
  await context.close();
  await service?.stop();
});

interface Member {
  page: Page;
  token: string;
  channelId: string;
}

async function member(context: BrowserContext): Promise<Member> {
  const page = await context.newPage();
  const { token } = await login(service, service.owner.username, service.owner.password);
  await openSignedIn(page, service, token);
  const { json } = await call(service, 'GET', '/api/channels', token);
  const channel = (json.channels as Array<{ id: string; name: string }>).find(
    (c) => c.name === 'algemeen',
  );
  if (!channel) throw new Error('no channel algemeen');
  return { page, token, channelId: channel.id };
}

const command = async (m: Member, body: Json) => {
  const res = await call(service, 'POST', `/api/channels/${m.channelId}/stage`, m.token, body);
  expect(res.status, JSON.stringify(res.json)).toBe(200);
  return res.json;
};

const stage = async (m: Member) =>
  (await call(service, 'GET', `/api/channels/${m.channelId}/stage`, m.token)).json;

/** The provider's frame inside the player page. */
async function providerFrame(page: Page, origin: string): Promise<Frame> {
  let found: Frame | undefined;
  await expect
    .poll(() => (found = page.frames().find((f) => f.url().startsWith(origin))) !== undefined, {
      timeout: 15_000,
    })
    .toBe(true);
  return found!;
}

interface MediaState {
  time: number;
  paused: boolean;
  ended: boolean;
  rate: number;
  volume: number;
  muted: boolean;
}

const mediaState = (frame: Frame): Promise<MediaState> =>
  frame.evaluate(() => {
    const v = document.querySelector('video')!;
    return {
      time: v.currentTime,
      paused: v.paused,
      ended: v.ended,
      rate: v.playbackRate,
      volume: v.volume,
      muted: v.muted,
    };
  });

const nudgeMedia = (frame: Frame, seconds: number) =>
  frame.evaluate((s) => {
    const v = document.querySelector('video')!;
    v.currentTime = Math.max(0, v.currentTime + s);
  }, seconds);

/** Records what the player page tells the client. */
async function recordPageMessages(context: BrowserContext) {
  await context.addInitScript(() => {
    const seen: unknown[] = [];
    (window as unknown as { __pageMessages: unknown[] }).__pageMessages = seen;
    window.addEventListener('message', (e) => {
      const frames = document.querySelectorAll('iframe');
      for (const f of frames)
        if (f.contentWindow === e.source && /-speler$/.test(f.title)) seen.push(e.data);
    });
  });
}
const pageMessages = (page: Page) =>
  page.evaluate(() => (window as unknown as { __pageMessages: Json[] }).__pageMessages);

test('a YouTube item loads, starts on time, follows seeks and rate steps, reports its duration and its end', async ({
  context,
}) => {
  test.setTimeout(120_000);
  await routeProviders(context, { youtube: { files: { [VIDEO]: clip } } });
  await recordPageMessages(context);
  const m = await member(context);
  const started = await command(m, { type: 'play', media: { source: 'youtube', sourceId: VIDEO } });
  const itemId = started.current.id as string;
  const anchorMs = started.playback.anchorMs as number;
  expect(anchorMs).toBeGreaterThan(Date.now());

  const player = m.page.locator('iframe[title="YouTube-speler"]');
  await expect(player).toHaveAttribute('src', `${service.url}/embed/youtube`);
  await expect(player).toHaveAttribute('allow', /autoplay/);
  // On the stage, where the member sees it.
  await expect(player).toBeVisible();
  const frame = await providerFrame(m.page, `${YOUTUBE_ORIGIN}/embed/`);

  // It waits for the shared start and plays from the beginning, at the member's volume.
  await expect
    .poll(async () => (await mediaState(frame)).time, { timeout: 20_000 })
    .toBeGreaterThan(1);
  const firstPlaying = (await pageMessages(m.page)).find(
    (x) => x.type === 'state' && x.status === 'playing',
  );
  expect(firstPlaying.at).toBeGreaterThan(anchorMs - 250);
  expect(firstPlaying.positionMs).toBeLessThan(500);
  const playing = await mediaState(frame);
  expect(playing).toMatchObject({ paused: false, rate: 1, muted: false });
  expect(playing.volume).toBeCloseTo(0.8, 2);

  // The player's own duration reaches the service.
  await expect
    .poll(async () => (await stage(m)).current?.media.durationMs, { timeout: 15_000 })
    .toBeGreaterThan((CLIP_S - 0.5) * 1000);
  expect((await stage(m)).current.media.durationMs).toBeLessThan((CLIP_S + 0.5) * 1000);

  // Half a second behind is caught up by a faster rate, and the rate goes back to 1 in line.
  await nudgeMedia(frame, -0.5);
  await expect.poll(async () => (await mediaState(frame)).rate, { timeout: 10_000 }).toBe(1.05);
  await nudgeMedia(frame, 0.5);
  await expect.poll(async () => (await mediaState(frame)).rate, { timeout: 10_000 }).toBe(1);

  // Pause and resume go through the page to the player.
  await command(m, { type: 'pause' });
  await expect.poll(async () => (await mediaState(frame)).paused, { timeout: 10_000 }).toBe(true);
  await command(m, { type: 'resume' });
  await expect.poll(async () => (await mediaState(frame)).paused, { timeout: 10_000 }).toBe(false);

  // A seek lands near its place; from there the item plays to its end, which moves the stage on.
  await command(m, { type: 'seek', itemId, positionMs: (CLIP_S - 4) * 1000 });
  await expect
    .poll(async () => (await mediaState(frame)).time, { timeout: 10_000 })
    .toBeGreaterThan(CLIP_S - 4.5);
  await expect.poll(async () => (await stage(m)).current, { timeout: 20_000 }).toBeNull();
  expect((await mediaState(frame)).ended).toBe(true);
});

test('a SoundCloud track plays in its own player page, pauses, and ends the item', async ({
  context,
}) => {
  test.setTimeout(90_000);
  await routeProviders(context, { soundcloud: { files: { [TRACK]: song } } });
  const m = await member(context);
  await command(m, { type: 'play', media: { source: 'soundcloud', sourceId: TRACK } });

  await expect(m.page.locator('iframe[title="SoundCloud-speler"]')).toHaveAttribute(
    'src',
    `${service.url}/embed/soundcloud`,
  );
  const frame = await providerFrame(m.page, `${SOUNDCLOUD_ORIGIN}/player/`);
  await expect
    .poll(async () => (await mediaState(frame)).time, { timeout: 20_000 })
    .toBeGreaterThan(0.5);
  expect((await mediaState(frame)).paused).toBe(false);

  await command(m, { type: 'pause' });
  await expect.poll(async () => (await mediaState(frame)).paused, { timeout: 10_000 }).toBe(true);
  await expect
    .poll(async () => (await stage(m)).current?.media.durationMs, { timeout: 10_000 })
    .toBeGreaterThan((TRACK_S - 0.5) * 1000);
  await command(m, { type: 'resume' });
  await expect.poll(async () => (await mediaState(frame)).paused, { timeout: 10_000 }).toBe(false);
  // The widget keeps its own speed: the stage never asks it for another one.
  expect((await mediaState(frame)).rate).toBe(1);
  await expect.poll(async () => (await stage(m)).current, { timeout: 20_000 }).toBeNull();
});

test('a SoundCloud track of which only a snippet may be heard is told as a preview', async ({
  context,
}) => {
  await recordPageMessages(context);
  await routeProviders(context, { soundcloud: { files: { [TRACK]: song }, snippets: [TRACK] } });
  const m = await member(context);
  await command(m, { type: 'play', media: { source: 'soundcloud', sourceId: TRACK } });
  await expect
    .poll(
      async () =>
        (await pageMessages(m.page))
          .filter((x) => x.type === 'state' && x.status === 'playing')
          .map((x) => x.preview),
      { timeout: 15_000 },
    )
    .toContain(true);
  const told = (await pageMessages(m.page)).filter((x) => x.type === 'state');
  expect(told.filter((x) => x.status !== 'loading').every((x) => x.preview === true)).toBe(true);
});

test('a player page that reloads is brought back to the shared place, playing', async ({
  context,
}) => {
  test.setTimeout(90_000);
  await routeProviders(context, { youtube: { files: { [VIDEO]: clip } } });
  const m = await member(context);
  await command(m, { type: 'play', media: { source: 'youtube', sourceId: VIDEO } });
  const first = await providerFrame(m.page, `${YOUTUBE_ORIGIN}/embed/`);
  await expect
    .poll(async () => (await mediaState(first)).time, { timeout: 20_000 })
    .toBeGreaterThan(3);

  const embed = m.page.frames().find((f) => f.url() === `${service.url}/embed/youtube`)!;
  await embed.evaluate(() => location.reload());
  await expect.poll(() => first.isDetached(), { timeout: 10_000 }).toBe(true);
  const again = await providerFrame(m.page, `${YOUTUBE_ORIGIN}/embed/`);
  // Not from the start: from about where everybody is.
  await expect
    .poll(
      async () => {
        const s = await mediaState(again);
        return !s.paused && s.time > 3.5;
      },
      { timeout: 15_000 },
    )
    .toBe(true);
});

test.describe('player errors', () => {
  /** What the page told the client went wrong. */
  const errorsTold = async (page: Page) =>
    (await pageMessages(page)).filter((x) => x.type === 'error');

  /** The failure as the member sees it on the stage. */
  const shownFailure = (page: Page, title: string, message: string) =>
    expect(
      page.getByRole('alert').filter({ hasText: title }).filter({ hasText: message }),
    ).toBeVisible({
      timeout: 15_000,
    });

  for (const [id, providerError, code, title, message] of [
    [
      GONE,
      YOUTUBE_ERRORS.notFound,
      'unavailable',
      'Dit speelt hier niet af',
      'Deze video is weg, privé of niet te zien in jouw land.',
    ],
    [
      PRIVATE_EMBED,
      YOUTUBE_ERRORS.notEmbeddable,
      'not_embeddable',
      'Dit speelt hier niet af',
      'De eigenaar laat dit alleen op YouTube zelf afspelen.',
    ],
    [
      BAD_ID,
      YOUTUBE_ERRORS.invalid,
      'invalid',
      'Dit wil hier niet afspelen',
      'De speler weigert dit stuk. Dat is een fout in Jabberden, niet bij jou.',
    ],
    [
      VIDEO,
      YOUTUBE_ERRORS.html5,
      'unknown',
      'Dit wil hier niet afspelen',
      'De speler liep vast. Probeer het opnieuw.',
    ],
  ] as const)
    test(`YouTube error ${providerError} reaches the member as ${code}`, async ({ context }) => {
      await routeProviders(context, { youtube: { files: {}, errors: { [id]: providerError } } });
      await recordPageMessages(context);
      const m = await member(context);
      await command(m, { type: 'play', media: { source: 'youtube', sourceId: id } });
      await expect
        .poll(() => errorsTold(m.page), { timeout: 15_000 })
        .toEqual([{ jabberden: 1, type: 'error', id, code }]);
      await shownFailure(m.page, title, message);
      // The page said it was ready before anything else, and never claimed to play.
      const told = await pageMessages(m.page);
      expect(told[0]).toEqual({ jabberden: 1, type: 'ready', provider: 'youtube' });
      expect(told.some((x) => x.type === 'state' && x.status === 'playing')).toBe(false);
    });

  test('a SoundCloud track that is gone is unavailable', async ({ context }) => {
    await routeProviders(context, { soundcloud: { files: {}, errors: { [TRACK]: 1 } } });
    await recordPageMessages(context);
    const m = await member(context);
    await command(m, { type: 'play', media: { source: 'soundcloud', sourceId: TRACK } });
    await expect
      .poll(() => errorsTold(m.page), { timeout: 15_000 })
      .toEqual([{ jabberden: 1, type: 'error', id: TRACK, code: 'unavailable' }]);
    await shownFailure(m.page, 'Dit speelt hier niet af', 'Dit nummer is weg of privé.');
  });

  test('a provider script that does not come in is a network failure', async ({ context }) => {
    await context.route(`${YOUTUBE_ORIGIN}/**`, (route) => route.abort('internetdisconnected'));
    await recordPageMessages(context);
    const m = await member(context);
    await command(m, { type: 'play', media: { source: 'youtube', sourceId: VIDEO } });
    await expect
      .poll(() => errorsTold(m.page), { timeout: 15_000 })
      .toEqual([{ jabberden: 1, type: 'error', id: VIDEO, code: 'network' }]);
    await shownFailure(
      m.page,
      'Hij komt niet binnen',
      'De speler krijgt geen verbinding. Probeer het opnieuw.',
    );
  });
});

for (const provider of ['youtube', 'soundcloud'] as const)
  test(`a ${provider} player that wants a click first asks for one, and after the click joins the shared timeline`, async ({
    context,
  }) => {
    test.setTimeout(90_000);
    const id = provider === 'youtube' ? VIDEO : TRACK;
    await recordPageMessages(context);
    await routeProviders(context, {
      [provider]: { files: { [id]: provider === 'youtube' ? clip : song }, gestureFirst: true },
    });
    const m = await member(context);
    const started = await command(m, { type: 'play', media: { source: provider, sourceId: id } });
    const anchorMs = started.playback.anchorMs as number;
    const frame = await providerFrame(
      m.page,
      provider === 'youtube' ? `${YOUTUBE_ORIGIN}/embed/` : `${SOUNDCLOUD_ORIGIN}/player/`,
    );
    await expect
      .poll(async () => (await pageMessages(m.page)).filter((x) => x.type === 'error'), {
        timeout: 15_000,
      })
      .toEqual([{ jabberden: 1, type: 'error', id, code: 'needs_gesture' }]);
    expect((await mediaState(frame)).paused).toBe(true);
    const prompt = m.page.getByText('Klik op de speler om mee te kijken');
    await expect(prompt).toBeVisible();

    // The stage moves on meanwhile; the click starts the player at 0, and the client takes it
    // from there to where everybody is.
    await expect.poll(() => Date.now() - anchorMs, { timeout: 10_000 }).toBeGreaterThan(3000);
    await frame.locator('video').click();
    await expect
      .poll(
        async () => {
          const s = await mediaState(frame);
          return !s.paused && Math.abs(s.time - (Date.now() - anchorMs) / 1000) < 0.5;
        },
        { timeout: 15_000 },
      )
      .toBe(true);
    await expect(prompt).toBeHidden();
  });

test('the page and the client ignore look-alike messages from any other frame', async ({
  context,
}) => {
  test.setTimeout(90_000);
  await routeProviders(context, { youtube: { files: { [VIDEO]: clip } } });
  // A stranger's frame on an address the client may frame, posting to everybody.
  await context.route('https://www.youtube-nocookie.com/**', (route) =>
    route.fulfill({
      contentType: 'text/html',
      body: `<!doctype html><script>
        const id = ${JSON.stringify(VIDEO)};
        setInterval(() => {
          const now = Date.now();
          for (const tag of ['jabberden', 'pellow']) {
            parent.postMessage({ [tag]: 1, type: 'ready', provider: 'youtube' }, '*');
            parent.postMessage({ [tag]: 1, type: 'state', id, status: 'ended', positionMs: 1000, durationMs: 1000, rate: 1, preview: false, at: now }, '*');
            parent.postMessage({ [tag]: 1, type: 'error', id, code: 'unavailable' }, '*');
            for (let i = 0; i < parent.frames.length; i++) {
              parent.frames[i].postMessage({ [tag]: 1, type: 'pause' }, '*');
              parent.frames[i].postMessage({ [tag]: 1, type: 'seek', positionMs: 0 }, '*');
            }
          }
        }, 100);
      </script>`,
    }),
  );
  const m = await member(context);
  const started = await command(m, { type: 'play', media: { source: 'youtube', sourceId: VIDEO } });
  const frame = await providerFrame(m.page, `${YOUTUBE_ORIGIN}/embed/`);
  await expect
    .poll(async () => (await mediaState(frame)).time, { timeout: 20_000 })
    .toBeGreaterThan(1);

  // The stranger, and a frame of the client's own origin that is not the player.
  await m.page.evaluate(() => {
    const stranger = document.createElement('iframe');
    stranger.src = 'https://www.youtube-nocookie.com/stranger';
    document.body.append(stranger);
    const sibling = document.createElement('iframe');
    sibling.name = 'sibling';
    document.body.append(sibling);
  });
  const sibling = await expect
    .poll(() => m.page.frames().some((f) => f.name() === 'sibling'))
    .toBe(true)
    .then(() => m.page.frames().find((f) => f.name() === 'sibling')!);
  await sibling.evaluate(() => {
    setInterval(() => {
      const embed = parent.document.querySelector<HTMLIFrameElement>(
        'iframe[title="YouTube-speler"]',
      );
      embed?.contentWindow?.postMessage({ jabberden: 1, type: 'pause' }, '*');
      parent.postMessage(
        { jabberden: 1, type: 'error', id: 'dQw4w9WgXcQ', code: 'unavailable' },
        '*',
      );
    }, 100);
  });

  // While they post, the item plays on: no pause, no jump back, no end, no failure.
  const from = (await mediaState(frame)).time;
  await expect
    .poll(
      async () => {
        const s = await mediaState(frame);
        expect(s.paused).toBe(false);
        expect(s.time).toBeGreaterThanOrEqual(from);
        return s.time;
      },
      { timeout: 15_000 },
    )
    .toBeGreaterThan(from + 3);
  expect((await stage(m)).current?.id).toBe(started.current.id);
  // The client still drives the player: a lag is still caught up.
  await nudgeMedia(frame, -0.5);
  await expect.poll(async () => (await mediaState(frame)).rate, { timeout: 10_000 }).toBe(1.05);
});

test('the player page runs only inside our client', async ({ context, page }) => {
  const providers = await routeProviders(context, { youtube: { files: { [VIDEO]: clip } } });
  let scripts = 0;
  await context.route(`${service.url}/embed/player.js`, (route) => {
    scripts++;
    return route.continue();
  });
  // A stranger's page on another origin of this machine frames the service.
  const server = createServer((_req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(`<!doctype html>
      <iframe name="control" src="${service.url}/api/meta"></iframe>
      <iframe name="player" src="${service.url}/embed/youtube" onload="document.title='geladen'"></iframe>`);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const stranger = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
  await page.goto(stranger);
  await expect(page).toHaveTitle('geladen');
  // Another address of the service loads in the stranger's frame; the player page does not.
  const control = page.frames().find((f) => f.name() === 'control')!;
  await expect
    .poll(() => control.evaluate(() => document.body.textContent ?? ''))
    .toContain('"protocol"');
  expect([scripts, providers.scriptLoads().youtube]).toEqual([0, 0]);
  await new Promise((resolve) => server.close(resolve));
});
