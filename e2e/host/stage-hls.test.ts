// A Dumpert stream on the stage inside the real host (test build carrying the real client):
// this engine plays no HLS itself, so the client's HLS library loads the playlist and its
// segments through the host's `dumpert://` proxy, which fetches them from a stand-in media host
// (local HTTPS, trusted only through the test build's certificate setting).
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import {
  makeHlsStream,
  startDumpertStandIn,
  type DumpertStandIn,
} from '../fixtures/dumpert/standin.ts';
import { haveClient, realHostBinary, withRealHostAndService, signInScript } from './realClient.ts';
import { FAKE_MEDIA, loginToken } from './voiceKit.ts';
const { Driver, World, waitFor, hostBinary } = await import('./harness');
if (hostBinary !== realHostBinary)
  throw new Error(`the harness drives ${hostBinary}, not the build with the real client`);

type DriverT = InstanceType<typeof Driver>;
type WorldT = InstanceType<typeof World>;

const ITEM = '4343_0c0ffee0';
const STREAM_SECONDS = 60;
const STREAM_PATH = 'dmp/stream/hostclip';
// Generous: joining the room opens the microphone, and the HLS library loads lazily.
const PLAY_MS = 45_000;
/** Where the seek goes: far from the start, with room left to play on. */
const SEEK_MS = 40_000;

let dumpert: DumpertStandIn;
let world: WorldT | undefined;
let driver: DriverT | undefined;

beforeAll(async () => {
  dumpert = await startDumpertStandIn();
  const stream = makeHlsStream(dumpert, { seconds: STREAM_SECONDS, path: STREAM_PATH });
  dumpert.addItem({ id: ITEM, title: 'Testbeeld', duration: STREAM_SECONDS, stream });
}, 120_000);

afterAll(async () => {
  await dumpert?.stop();
});

afterEach(async ({ task }) => {
  // What the page and the engine said (a refused policy, a player error) explains a failure.
  if (task.result?.state === 'fail' && driver) console.error(driver.log().slice(-4000));
  await driver?.stop();
  await world?.stop();
  driver = undefined;
  world = undefined;
});

/** Polls a page script until it gives something other than null or undefined. */
const untilPage = <T>(d: DriverT, what: string, body: string, ms = 20_000) =>
  waitFor(what, () => d.run<T | null>(body).then((v) => v ?? undefined), ms);

/**
 * Keeps every video element the page makes from now on (the stage's need not be in the
 * document); `__stageVideo()` is the element player's latest.
 */
const VIDEO_PROBE = `(() => {
  if (window.__videos) return;
  window.__videos = [];
  const create = Document.prototype.createElement;
  Document.prototype.createElement = function (tag, opts) {
    const el = create.call(this, tag, opts);
    if (String(tag).toLowerCase() === 'video') window.__videos.push(el);
    return el;
  };
  window.__stageVideo = () =>
    window.__videos.filter((v) => v.dataset.stagePlayer === 'element').slice(-1)[0] || null;
})()`;

const videoFacts = (d: DriverT) =>
  d.run<{ status: string | null; error: string | null; pos: number; src: string } | null>(`
    const v = window.__stageVideo();
    return v && { status: v.dataset.status || null, error: v.dataset.error || null,
                  pos: v.currentTime * 1000, src: v.currentSrc || v.src };`);

describe.skipIf(!haveClient)('a Dumpert stream on the stage inside the host', () => {
  const running = withRealHostAndService(() => ({ seedDemo: true, dumpertApi: dumpert.apiUrl }));

  it('plays through the host’s proxy: the position advances and the media host saw plain requests', async () => {
    const service = running();
    const w = (world = new World({
      JABBERDEN_TEST_SERVICE_ORIGIN: service.url,
      JABBERDEN_TEST_DUMPERT_MEDIA_HOST: `https://127.0.0.1:${dumpert.httpsPort}`,
      JABBERDEN_TEST_DUMPERT_CA_FILE: dumpert.certFile,
    }));
    await w.startDisplay();
    await w.startBus(true);
    const d = (driver = new Driver(w, { engineFlags: FAKE_MEDIA }));
    await d.start();
    await untilPage(d, 'the sign-in screen', `return document.querySelector('h1') ? true : null`);
    await d.run(VIDEO_PROBE);
    const anna = await loginToken(service, 'anna');
    await d.run(signInScript('anna', anna.password));
    // Into #algemeen's room, whose stage she then watches.
    await untilPage(
      d,
      'the channel link',
      `const link = [...document.querySelectorAll('nav[aria-label="Kanalen"] a')].find((a) => a.textContent.includes('algemeen'));
       if (!link) return null;
       link.click();
       return true;`,
    );
    await untilPage(
      d,
      'the voice room',
      `return document.querySelector('section[aria-label="Spraakkamer"] button[aria-label="Microfoon uit"]') ? true : null`,
      PLAY_MS,
    );

    const channels = (await (
      await fetch(`${service.url}/api/channels`, {
        headers: { authorization: `Bearer ${anna.token}` },
      })
    ).json()) as { channels: { id: string; name: string }[] };
    const channel = channels.channels.find((c) => c.name === 'algemeen')!;
    const res = await fetch(`${service.url}/api/channels/${channel.id}/stage`, {
      method: 'POST',
      headers: { authorization: `Bearer ${anna.token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ type: 'play', media: { source: 'dumpert', sourceId: ITEM } }),
    });
    const state = (await res.json()) as { current: { id: string; media: { playback: unknown } } };
    expect(res.status, JSON.stringify(state)).toBe(200);
    expect(state.current.media.playback).toEqual({
      type: 'hls',
      url: `${dumpert.mediaOrigin}/${STREAM_PATH}/index.m3u8`,
      mp4Url: null,
    });

    // Playing, and really moving on: two seconds of picture later than a first reading.
    const first = await waitFor(
      'the stage video playing',
      async () => {
        const f = await videoFacts(d);
        if (f?.error) throw new Error(`the stage player failed: ${f.error}`);
        return f?.status === 'playing' ? f : undefined;
      },
      PLAY_MS,
    );
    await waitFor(
      'the position to advance',
      async () => {
        const f = await videoFacts(d);
        return f && f.pos > first.pos + 2000 ? f : undefined;
      },
      PLAY_MS,
    );
    // The HLS library fed the element (a media source), not the element the stream itself.
    expect((await videoFacts(d))!.src).toMatch(/^blob:/);

    // A seek far ahead: the library's media source takes the new place and plays on from there.
    const seek = await fetch(`${service.url}/api/channels/${channel.id}/stage`, {
      method: 'POST',
      headers: { authorization: `Bearer ${anna.token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ type: 'seek', itemId: state.current.id, positionMs: SEEK_MS }),
    });
    expect(seek.status, await seek.text()).toBe(200);
    await waitFor(
      'the position to advance past the seek',
      async () => {
        const f = await videoFacts(d);
        return f && f.status === 'playing' && f.pos > SEEK_MS + 2000 ? f : undefined;
      },
      PLAY_MS,
    );

    // Everything came through the host's proxy: the playlist and segments reached the stand-in
    // from the host itself (its own agent, not the engine's), carrying no cookies, credentials or
    // referrer.
    const media = dumpert.seen.filter((s) => s.path.startsWith(`/${STREAM_PATH}/`));
    expect(media.map((s) => s.path)).toContain(`/${STREAM_PATH}/index.m3u8`);
    expect(media.some((s) => s.path.endsWith('.ts'))).toBe(true);
    for (const { headers } of media) {
      expect(headers.cookie).toBeUndefined();
      expect(headers.authorization).toBeUndefined();
      expect(headers.referer).toBeUndefined();
      expect(headers['user-agent']).toMatch(/^Jabberden\/\S+$/);
    }
  }, 180_000);
});
