import { hostSettings, type MediaItem } from '@jabberden/contract';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerSnapshot } from '../player.ts';
import { ElementPlayer, elementStatus, type ElementFacts } from './element.ts';
import type { HlsLibrary } from './hls.ts';
import { PLAYER_TEXTS } from './texts.ts';
import { asVideo, FakeMedia } from './testing/fakeMedia.ts';

const host = hostSettings().dumpertMediaHost;
const stream = `https://${host}/v/a/index.m3u8`;
const file = `https://${host}/v/a/720.mp4`;

const item = (playback: MediaItem['playback']) => ({ playback }) as MediaItem;

function setup(
  env: { isHost: boolean; platform: 'windows' | 'macos' | 'other' } = {
    isHost: false,
    platform: 'other',
  },
) {
  const media = new FakeMedia();
  const hlsLog: string[] = [];
  let fatal: (() => void) | null = null;
  let supported = true;
  const lib: HlsLibrary = {
    isSupported: () => supported,
    create(start) {
      hlsLog.push(`create ${start}`);
      return {
        loadSource: (url) => hlsLog.push(`source ${url}`),
        attachMedia: () => hlsLog.push('attach'),
        onFatal: (l) => (fatal = l),
        destroy: () => hlsLog.push('destroy'),
      };
    },
  };
  const player = new ElementPlayer({
    env: () => env,
    hls: () => Promise.resolve(lib),
    createElement: () => asVideo(media),
    now: () => 1000,
  });
  const snaps: PlayerSnapshot[] = [];
  player.subscribe((s) => snaps.push(s));
  return {
    media,
    player,
    snaps,
    hlsLog,
    fatal: () => fatal?.(),
    unsupported: () => (supported = false),
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('elementStatus', () => {
  const base: ElementFacts = {
    error: false,
    loading: false,
    hasSource: true,
    ended: false,
    paused: false,
    seeking: false,
    readyState: 4,
  };
  it.each<[Partial<ElementFacts>, string]>([
    [{ error: true, loading: true }, 'failed'],
    [{ loading: true, hasSource: false }, 'loading'],
    [{ hasSource: false }, 'idle'],
    [{ ended: true, paused: true }, 'ended'],
    [{ paused: true, seeking: true }, 'paused'],
    [{ seeking: true }, 'buffering'],
    [{ readyState: 2 }, 'buffering'],
    [{ readyState: 3 }, 'playing'],
  ])('%j → %s', (over, status) => {
    expect(elementStatus({ ...base, ...over })).toBe(status);
  });
});

describe('loading', () => {
  it('plays a file from the requested start once the seek is done', async () => {
    const t = setup();
    const done = t.player.load(
      item({ type: 'file', url: file }),
      12_000,
      new AbortController().signal,
    );
    expect(t.player.snapshot().status).toBe('loading');
    expect(t.media.src).toBe(file);
    await vi.advanceTimersByTimeAsync(0);
    t.media.meta(60);
    await vi.advanceTimersByTimeAsync(0);
    expect(t.media.currentTime).toBe(12);
    t.media.fire('seeked');
    await done;
    expect(t.player.snapshot()).toMatchObject({
      status: 'paused',
      positionMs: 12_000,
      durationMs: 60_000,
    });
  });

  it('moves on to the file when the stream fails, tearing the first source down', async () => {
    const t = setup({ isHost: true, platform: 'windows' });
    const done = t.player.load(
      item({ type: 'hls', url: stream, mp4Url: file }),
      0,
      new AbortController().signal,
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(t.hlsLog).toEqual([
      'create 0',
      'attach',
      'source http://dumpert.localhost/v/a/index.m3u8',
    ]);
    t.fatal();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.hlsLog).toContain('destroy');
    expect(t.media.src).toBe(file);
    t.media.meta(30);
    await done;
    expect(t.player.snapshot().status).toBe('paused');
  });

  it('fails with the network text when every source fails, one by one', async () => {
    const t = setup({ isHost: true, platform: 'windows' });
    t.unsupported();
    const done = t.player.load(
      item({ type: 'hls', url: stream, mp4Url: file }),
      0,
      new AbortController().signal,
    );
    const result = done.catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(0);
    expect(t.media.src).toBe(file);
    t.media.fire('error');
    expect(await result).toEqual({ code: 'network', message: PLAYER_TEXTS.elementUnreachable });
    expect(t.player.snapshot().status).toBe('failed');
  });

  it('gives up on metadata after 15 seconds, not before', async () => {
    const t = setup();
    const result = t.player
      .load(item({ type: 'file', url: file }), 0, new AbortController().signal)
      .catch((e: unknown) => e);
    let settled = false;
    void result.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(14_999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toMatchObject({ code: 'network' });
  });

  it('goes on without canplay after 5 seconds', async () => {
    const t = setup();
    const done = t.player.load(item({ type: 'file', url: file }), 0, new AbortController().signal);
    await vi.advanceTimersByTimeAsync(0);
    t.media.meta(30, 1);
    await vi.advanceTimersByTimeAsync(5000);
    await expect(done).resolves.toBeUndefined();
  });

  it.each([
    [
      'cancelled',
      (t: ReturnType<typeof setup>, abort: AbortController) => abort.abort(),
      PLAYER_TEXTS.aborted,
    ],
    ['destroyed', (t: ReturnType<typeof setup>) => t.player.destroy(), PLAYER_TEXTS.gone],
  ])('a load that is %s fails with its own text', async (_name, end, message) => {
    const t = setup();
    const abort = new AbortController();
    const result = t.player
      .load(item({ type: 'file', url: file }), 0, abort.signal)
      .catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(0);
    end(t, abort);
    expect(await result).toEqual({ code: 'unknown', message });
  });

  it('turns to failed when the stream breaks after loading', async () => {
    const t = setup({ isHost: true, platform: 'other' });
    const done = t.player.load(
      item({ type: 'hls', url: stream, mp4Url: null }),
      0,
      new AbortController().signal,
    );
    await vi.advanceTimersByTimeAsync(0);
    t.media.meta(30);
    await done;
    expect(t.media.dataset).toMatchObject({ stagePlayer: 'element', status: 'paused' });
    expect(t.media.dataset.error).toBeUndefined();
    t.fatal();
    expect(t.snaps.at(-1)).toMatchObject({
      status: 'failed',
      error: { code: 'network', message: PLAYER_TEXTS.elementStutter },
    });
    // The picture itself tells its state, for diagnostics.
    expect(t.media.dataset).toMatchObject({
      status: 'failed',
      error: PLAYER_TEXTS.elementStutter,
    });
  });
});

describe('playing', () => {
  async function loaded() {
    const t = setup();
    const done = t.player.load(item({ type: 'file', url: file }), 0, new AbortController().signal);
    await vi.advanceTimersByTimeAsync(0);
    t.media.meta(30);
    await done;
    return t;
  }

  it('reports playing, then every 250 ms, and follows seek and rate', async () => {
    const t = await loaded();
    await t.player.play();
    t.media.fire('playing');
    expect(t.snaps.at(-1)?.status).toBe('playing');
    const before = t.snaps.length;
    await vi.advanceTimersByTimeAsync(500);
    expect(t.snaps.length - before).toBe(2);
    t.player.seek(5000);
    t.player.setRate(1.05);
    expect([t.media.currentTime, t.media.playbackRate]).toEqual([5, 1.05]);
    t.media.seeking = true;
    t.media.fire('seeking');
    expect(t.snaps.at(-1)).toMatchObject({ status: 'buffering', positionMs: 5000, rate: 1.05 });
    t.media.paused = true;
    t.media.ended = true;
    t.media.fire('ended');
    const count = t.snaps.length;
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.snaps.at(-1)?.status).toBe('ended');
    expect(t.snaps.length).toBe(count);
  });

  const refuse = () => Promise.reject(new DOMException('no', 'NotAllowedError'));

  it('starts muted when sound needs a gesture and gives the mute back', async () => {
    const t = await loaded();
    t.player.setVolume(2, false);
    expect(t.media.volume).toBe(1);
    t.media.playResult = (m) => {
      if (!m.muted) return refuse();
      m.paused = false;
      return Promise.resolve();
    };
    await t.player.play();
    expect([t.media.muted, t.media.paused]).toEqual([false, false]);
  });

  it.each([
    [
      'refused even muted',
      () => refuse(),
      { code: 'needs_gesture', message: PLAYER_TEXTS.elementGesture },
    ],
    [
      'another failure',
      () => Promise.reject(new DOMException('x', 'NotSupportedError')),
      { code: 'network', message: PLAYER_TEXTS.elementStutter },
    ],
  ])('play fails when %s', async (_name, result, error) => {
    const t = await loaded();
    t.media.playResult = result;
    await expect(t.player.play()).rejects.toEqual(error);
  });

  it('ignores an interrupted play', async () => {
    const t = await loaded();
    t.media.playResult = () => Promise.reject(new DOMException('x', 'AbortError'));
    await expect(t.player.play()).resolves.toBeUndefined();
  });
});
