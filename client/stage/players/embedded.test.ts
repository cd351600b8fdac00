import type { MediaItem } from '@jabberden/contract';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerSnapshot } from '../player.ts';
import { EMBED_WAIT, EmbeddedPlayer } from './embedded.ts';
import type { EmbedProvider } from './messages.ts';
import { embedErrorMessage, PLAYER_TEXTS } from './texts.ts';

const ORIGIN = 'https://praat.example.nl';
const VIDEO = 'dQw4w9WgXcQ';
const youtube = { playback: { type: 'youtube', videoId: VIDEO } } as MediaItem;
const soundcloud = {
  playback: { type: 'soundcloud', trackUrl: 'https://api.soundcloud.com/tracks/123456' },
} as MediaItem;

function setup(provider: EmbedProvider = 'youtube') {
  const pageWindow = { postMessage: vi.fn() };
  const frame = {
    contentWindow: pageWindow,
    style: {},
    remove: vi.fn(),
  } as unknown as HTMLIFrameElement;
  const messages = new EventTarget();
  let wall = 50_000;
  const player = new EmbeddedPlayer({
    provider,
    pageUrl: `${ORIGIN}/embed/${provider}`,
    messages: messages as unknown as Window,
    createFrame: () => frame,
    now: () => 1000,
    wallNow: () => wall,
  });
  const snaps: PlayerSnapshot[] = [];
  player.subscribe((s) => snaps.push(s));
  const send = (data: unknown, from: { source?: unknown; origin?: string } = {}) =>
    messages.dispatchEvent(
      Object.assign(new Event('message'), {
        data,
        source: 'source' in from ? from.source : pageWindow,
        origin: from.origin ?? ORIGIN,
      }),
    );
  const sent = () =>
    (pageWindow.postMessage.mock.calls as [Record<string, unknown>, string][]).map(([m, o]) => {
      expect(o).toBe(ORIGIN);
      return m;
    });
  const state = (over: Record<string, unknown> = {}) => ({
    jabberden: 1,
    type: 'state',
    id: VIDEO,
    status: 'paused',
    positionMs: 0,
    durationMs: 200_000,
    rate: 1,
    preview: false,
    at: wall,
    ...over,
  });
  return { player, frame, send, sent, snaps, state, setWall: (w: number) => (wall = w) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('who the player listens to', () => {
  it.each([
    ['another frame', { source: {} }],
    ['no frame', { source: null }],
    ['another origin', { origin: 'https://elders.example' }],
  ])('ignores a message from %s', (_name, from) => {
    const t = setup();
    t.send({ jabberden: 1, type: 'ready', provider: 'youtube' }, from);
    t.player.setVolume(0.5, false);
    expect(t.sent()).toEqual([]);
  });

  it.each([
    ['a wrong tag value', { jabberden: 2, type: 'ready', provider: 'youtube' }],
    ['another provider', { jabberden: 1, type: 'ready', provider: 'soundcloud' }],
    ['not an object', 'ready'],
  ])('ignores %s', (_name, data) => {
    const t = setup();
    t.send(data);
    t.player.setVolume(0.5, false);
    expect(t.sent()).toEqual([]);
  });

  it('sends nothing before ready, then catches the page up', async () => {
    const t = setup();
    t.player.setVolume(1.5, true);
    t.player.setRate(3);
    void t.player.load(youtube, 4000, new AbortController().signal);
    expect(t.sent()).toEqual([]);
    t.send({ jabberden: 1, type: 'ready', provider: 'youtube' });
    expect(t.sent()).toEqual([
      { jabberden: 1, type: 'volume', volume: 1, muted: true },
      { jabberden: 1, type: 'rate', rate: 2 },
      { jabberden: 1, type: 'load', id: VIDEO, startMs: 4000, play: false },
    ]);
  });

  it('answers an older page in its own tag', () => {
    const t = setup();
    t.send({ pellow: 1, type: 'ready', provider: 'youtube' });
    t.player.pause();
    expect(t.sent()).toEqual([{ pellow: 1, type: 'pause' }]);
  });
});

describe('loading and playing', () => {
  it('completes the load on the first settled state of its own id, ignoring others', async () => {
    const t = setup();
    t.send({ jabberden: 1, type: 'ready', provider: 'youtube' });
    let done = false;
    void t.player.load(youtube, 0, new AbortController().signal).then(() => (done = true));
    t.send(t.state({ id: 'otherVideo1', status: 'playing' }));
    t.send(t.state({ status: 'loading' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(false);
    t.send(t.state({ status: 'paused', positionMs: 0 }));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
  });

  it('fails the load when the page never answers', async () => {
    const t = setup();
    const result = t.player.load(youtube, 0, new AbortController().signal).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(EMBED_WAIT.loadMs);
    expect(await result).toEqual({ code: 'network', message: PLAYER_TEXTS.embedSilent });
  });

  it.each([
    [
      'an error for it',
      (t: ReturnType<typeof setup>) =>
        t.send({ jabberden: 1, type: 'error', id: VIDEO, code: 'not_embeddable' }),
      { code: 'not_embeddable', message: embedErrorMessage('not_embeddable', 'youtube') },
    ],
    [
      'cancelling',
      (_t: ReturnType<typeof setup>, a: AbortController) => a.abort(),
      { code: 'unknown', message: PLAYER_TEXTS.aborted },
    ],
    [
      'destroying',
      (t: ReturnType<typeof setup>) => t.player.destroy(),
      { code: 'unknown', message: PLAYER_TEXTS.gone },
    ],
  ])('fails the load on %s', async (_name, end, error) => {
    const t = setup();
    t.send({ jabberden: 1, type: 'ready', provider: 'youtube' });
    const abort = new AbortController();
    const result = t.player.load(youtube, 0, abort.signal).catch((e: unknown) => e);
    end(t, abort);
    expect(await result).toEqual(error);
  });

  it('takes the track number from the SoundCloud address and never sends a rate', () => {
    const t = setup('soundcloud');
    t.send({ jabberden: 1, type: 'ready', provider: 'soundcloud' });
    t.player.setRate(1.5);
    void t.player.load(soundcloud, 0, new AbortController().signal);
    expect(t.sent()).toEqual([
      { jabberden: 1, type: 'load', id: '123456', startMs: 0, play: false },
    ]);
  });

  it('ages a state by its timestamp and completes play on playing', async () => {
    const t = setup();
    t.send({ jabberden: 1, type: 'ready', provider: 'youtube' });
    const loading = t.player.load(youtube, 0, new AbortController().signal);
    t.send(t.state());
    await loading;
    let played = false;
    void t.player.play().then(() => (played = true));
    t.send(t.state({ status: 'playing', positionMs: 10_000, at: 49_700 }));
    await vi.advanceTimersByTimeAsync(0);
    expect(played).toBe(true);
    expect(t.snaps.at(-1)).toMatchObject({ status: 'playing', positionMs: 10_000, at: 700 });
  });

  it('completes a play after at most 5 seconds', async () => {
    const t = setup();
    let played = false;
    void t.player.play().then(() => (played = true));
    await vi.advanceTimersByTimeAsync(EMBED_WAIT.playMs - 1);
    expect(played).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(played).toBe(true);
  });

  it('brings a reloaded page back to the last position, playing', async () => {
    const t = setup();
    t.send({ jabberden: 1, type: 'ready', provider: 'youtube' });
    const loading = t.player.load(youtube, 0, new AbortController().signal);
    t.send(t.state());
    await loading;
    void t.player.play();
    t.send(t.state({ status: 'paused', positionMs: 42_000 }));
    t.send({ jabberden: 1, type: 'ready', provider: 'youtube' });
    expect(t.sent().at(-1)).toEqual({
      jabberden: 1,
      type: 'load',
      id: VIDEO,
      startMs: 42_000,
      play: true,
    });
  });

  it('reports a later error as a failed snapshot with the provider text', async () => {
    const t = setup('soundcloud');
    t.send({ jabberden: 1, type: 'ready', provider: 'soundcloud' });
    const loading = t.player.load(soundcloud, 0, new AbortController().signal);
    t.send(t.state({ id: '123456' }));
    await loading;
    t.send({ jabberden: 1, type: 'error', id: '123456', code: 'unavailable' });
    expect(t.snaps.at(-1)).toMatchObject({
      status: 'failed',
      error: { code: 'unavailable', message: 'Dit nummer is weg of privé.' },
    });
  });

  it('removes its frame and stops listening when destroyed', () => {
    const t = setup();
    t.player.destroy();
    t.send({ jabberden: 1, type: 'ready', provider: 'youtube' });
    t.player.pause();
    expect(t.frame.remove).toHaveBeenCalled();
    expect(t.sent()).toEqual([]);
  });
});
