import type { MediaItem, StageCommand, StageState } from '@jabberden/contract';
import { playingStage, queueItem, stage, T0, youtubeItem } from '@jabberden/contract/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { StageEngine } from './engine.ts';
import type { PlayerCapabilities } from './player.ts';
import { CAPS, fakeKind, type FakeOptions } from './testing/fakePlayer.ts';

const soundcloud = (over: Partial<MediaItem> = {}): MediaItem =>
  youtubeItem({
    source: 'soundcloud',
    sourceId: '123456',
    kind: 'audio',
    playback: { type: 'soundcloud', trackUrl: 'https://api.soundcloud.com/tracks/123456' },
    ...over,
  });

interface Setup {
  caps?: PlayerCapabilities;
  kindName?: string;
  skew?: number;
  player?: Partial<FakeOptions>;
}

function setup({ caps = CAPS.youtube, kindName = 'youtube', skew = 0, player = {} }: Setup = {}) {
  const now = () => Date.now();
  const kind = fakeKind(kindName, caps, { now, ...player });
  const commands: Array<[string, StageCommand]> = [];
  const history: unknown[] = [];
  const engine = new StageEngine({
    serverNow: () => Date.now() + skew,
    localNow: now,
    players: () => kind,
    container: () => document.createElement('div'),
    command: (channelId, command) => {
      commands.push([channelId, command]);
      return Promise.resolve();
    },
    putHistory: (body) => {
      history.push(body);
      return Promise.resolve();
    },
  });
  const server = () => Date.now() + skew;
  return { engine, kind, commands, history, server, player: () => kind.last() };
}

/** A stage playing `itemId` whose shared position is `positionMs` at service time `at`. */
function playing(
  rev: number,
  at: number,
  positionMs = 0,
  media: MediaItem = youtubeItem(),
  itemId = 'q1',
): StageState {
  return playingStage('c1', rev, itemId, {
    current: queueItem(itemId, { media }),
    playback: { status: 'playing', positionMs, anchorMs: at, rate: 1 },
  });
}

const paused = (
  rev: number,
  at: number,
  positionMs: number,
  media: MediaItem = youtubeItem(),
): StageState =>
  stage('c1', rev, {
    current: queueItem('q1', { media }),
    playback: { status: 'paused', positionMs, anchorMs: at, rate: 1 },
  });

const tick = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('applying stage states', () => {
  it('ignores the state already applied, keeps the load for a new state of the same item', async () => {
    const t = setup();
    const state = playing(1, T0 - 10_000, 5000);
    t.engine.setStage('c1', state);
    await tick(0);
    t.engine.setStage('c1', state);
    t.engine.setStage('c1', { ...state, rev: 2, queue: [] });
    await tick(0);
    expect(t.kind.made).toHaveLength(1);
    expect(t.player().calls.filter((c) => c === 'load')).toHaveLength(1);
    expect(t.engine.view.getState()).toMatchObject({
      channelId: 'c1',
      itemId: 'q1',
      phase: 'playing',
      video: true,
    });
  });

  it('loads at the shared position as of now and plays in step', async () => {
    const t = setup();
    t.engine.setStage('c1', playing(1, T0 - 10_000, 5000));
    await tick(0);
    expect(t.player().loadStarts).toEqual([15_000]);
    expect(t.player().calls).toContain('play');
  });

  it('a new item cancels a load still running; its late completion changes nothing', async () => {
    const t = setup({ player: { manualLoad: true } });
    t.engine.setStage('c1', playing(1, T0));
    const first = t.player();
    const signal = first.loadSignal;
    t.engine.setStage('c1', playing(2, T0, 0, youtubeItem(), 'q2'));
    expect(signal?.aborted).toBe(true);
    first.finishLoad(); // the first, replaced load
    await tick(0);
    expect(first.calls).not.toContain('play');
    expect(t.engine.view.getState()).toMatchObject({ itemId: 'q2', phase: 'loading' });
  });

  it('publishes unsupported when no player exists, and the empty view without an item', async () => {
    const engine = new StageEngine({
      serverNow: () => Date.now(),
      localNow: () => Date.now(),
      players: () => null,
      container: () => document.createElement('div'),
      command: () => Promise.resolve(),
      putHistory: () => Promise.resolve(),
    });
    engine.setStage('c1', playing(1, T0));
    expect(engine.view.getState()).toMatchObject({ phase: 'unsupported', itemId: 'q1' });
    engine.setStage('c1', stage('c1', 2));
    expect(engine.view.getState()).toMatchObject({ channelId: 'c1', itemId: null, phase: 'idle' });
  });

  it('without a watched stage destroys the player', async () => {
    const t = setup();
    t.engine.setStage('c1', playing(1, T0));
    await tick(0);
    t.engine.setStage(null, null);
    expect(t.player().destroyed).toBe(true);
    expect(t.engine.view.getState()).toMatchObject({ channelId: null, phase: 'idle' });
  });

  it('pauses at the shared position', async () => {
    const t = setup();
    t.engine.setStage('c1', playing(1, T0));
    await tick(3000);
    t.engine.setStage('c1', paused(2, Date.now(), 10_000));
    expect(t.engine.view.getState().phase).toBe('paused');
    expect(t.player().status).toBe('paused');
    expect(t.player().seeks.at(-1)).toBe(10_000);
  });
});

describe('scheduled start on the service clock', () => {
  it.each([0, 5000, -3000])(
    'with the service %i ms off, play is called the play latency before the anchor',
    async (skew) => {
      const t = setup({ skew });
      const anchor = T0 + skew + 2000;
      t.engine.setStage('c1', playing(1, anchor, 0));
      await tick(0);
      expect(t.engine.view.getState()).toMatchObject({ phase: 'countdown', startsAt: anchor });
      await tick(1969);
      expect(t.player().playCount).toBe(0);
      await tick(1);
      expect(t.player().playCount).toBe(1);
      expect(t.engine.view.getState()).toMatchObject({ phase: 'playing', startsAt: null });
    },
  );

  it('a new playback before the anchor replaces the countdown timer', async () => {
    const t = setup();
    t.engine.setStage('c1', playing(1, T0 + 2000));
    await tick(500);
    t.engine.setStage('c1', paused(2, T0 + 500, 0));
    await tick(5000);
    expect(t.player().playCount).toBe(0);
    expect(t.engine.view.getState().phase).toBe('paused');
  });
});

/** Starts a stage playing in step and lets it settle. */
async function inStep(s: Setup = {}, media: MediaItem = youtubeItem()) {
  const t = setup(s);
  t.engine.setStage('c1', playing(1, T0, 0, media));
  await tick(0);
  await tick(1000);
  t.player().seeks.length = 0;
  t.player().rates.length = 0;
  return t;
}

describe('drift correction', () => {
  it.each([
    { name: 'YouTube 1 s ahead', caps: CAPS.youtube, shift: 1000, rate: 0.95, seek: false },
    { name: 'YouTube 1 s behind', caps: CAPS.youtube, shift: -1000, rate: 1.05, seek: false },
    { name: 'YouTube 100 ms off', caps: CAPS.youtube, shift: 100, rate: null, seek: false },
    { name: 'YouTube 2 s ahead', caps: CAPS.youtube, shift: 2000, rate: null, seek: true },
    { name: 'SoundCloud 300 ms off', caps: CAPS.soundcloud, shift: 300, rate: null, seek: false },
    { name: 'SoundCloud 500 ms off', caps: CAPS.soundcloud, shift: 500, rate: null, seek: true },
  ])('$name', async ({ caps, shift, rate, seek }) => {
    const t = await inStep({ caps });
    t.player().shift(shift);
    await tick(1000);
    expect(t.player().rates).toEqual(rate === null ? [] : [rate]);
    if (seek) expect(t.player().seeks).toEqual([t.server() - T0 + 400]);
    else expect(t.player().seeks).toEqual([]);
  });

  it('a player slowed by rate comes back into step and returns to rate 1', async () => {
    const t = await inStep({ caps: CAPS.element });
    t.player().shift(600);
    await tick(1000);
    expect(t.player().rates).toEqual([0.95]);
    await tick(15_000);
    expect(t.player().rates).toEqual([0.95, 1]);
    expect(t.player().seeks).toEqual([]);
    expect(Math.abs(t.player().position() - (t.server() - T0))).toBeLessThanOrEqual(150);
  });

  it('a player that ignores rate is found out after two nudges and resynced by pause, seek ahead and play', async () => {
    const t = await inStep({
      caps: CAPS.element,
      kindName: 'element',
      player: { speed: 0.7, honoursRate: false },
    });
    // Nudged at 1 s and 2 s; each time the player lost more than predicted.
    await tick(2000);
    expect(t.engine.learnedFor('element').uselessRate).toBe(2);
    // The same check makes a hard correction as a pause-seek-play with a lead of 1000 ms.
    const p = t.player();
    expect(p.seeks).toEqual([t.server() - T0 + 1000]);
    expect(p.calls.slice(-2)).toEqual(['pause', 'seek']);
  });

  it('a resync resumes when the shared timeline reaches the seek target', async () => {
    const t = await inStep({
      caps: CAPS.element,
      kindName: 'element',
      player: { speed: 0.7, honoursRate: false },
    });
    await tick(2000);
    const p = t.player();
    const plays = p.playCount;
    await tick(969);
    expect(p.playCount).toBe(plays);
    await tick(1);
    expect(p.playCount).toBe(plays + 1);
  });

  it('two hard corrections within 15 s suspend catching up for 30 s; catch up corrects at once', async () => {
    const t = await inStep({ caps: CAPS.soundcloud });
    t.player().shift(-2000);
    await tick(1000);
    expect(t.player().seeks).toHaveLength(1);
    await tick(4000);
    t.player().shift(-3000);
    await tick(1000);
    expect(t.player().seeks).toHaveLength(2);
    t.player().shift(-2500);
    await tick(1000);
    expect(t.player().seeks).toHaveLength(2);
    expect(t.engine.view.getState().behindMs).toBeGreaterThanOrEqual(2000);
    t.engine.catchUp();
    expect(t.player().seeks).toHaveLength(3);
    expect(t.engine.view.getState().behindMs).toBeNull();
  });

  it('corrections come back once the 30 s catch-up pause is over', async () => {
    const t = await inStep({ caps: CAPS.soundcloud });
    t.player().shift(-2000);
    await tick(1000);
    t.player().shift(-2000);
    await tick(1000);
    t.player().shift(-2000);
    await tick(29_000);
    expect(t.player().seeks).toHaveLength(2);
    await tick(1000);
    expect(t.player().seeks).toHaveLength(3);
  });

  it('makes no correction within the tolerance of the end', async () => {
    const media = youtubeItem({ durationMs: 10_000 });
    const t = setup();
    t.engine.setStage('c1', playing(1, T0 - 9_900, 0, media));
    await tick(0);
    t.player().seeks.length = 0;
    t.player().shift(-1000);
    await tick(1000);
    expect(t.player().seeks).toEqual([]);
    expect(t.player().rates).toEqual([]);
  });

  it('a paused embedded player is played again while the stage plays', async () => {
    const t = await inStep();
    const plays = t.player().playCount;
    t.player().setStatus('paused');
    await tick(1000);
    expect(t.player().playCount).toBe(plays + 1);
  });
});

describe('learned delays', () => {
  it('the seek cost converges to the player real seek delay', async () => {
    const t = await inStep({ caps: CAPS.soundcloud, player: { seekDelayMs: 700 } });
    t.player().shift(-2000);
    await tick(1000); // hard seek with the initial cost
    await tick(1000); // measures it
    expect(t.engine.learnedFor('youtube').seekCostMs).toBeCloseTo(700, 0);
    t.player().shift(-1000);
    await tick(1000);
    const target = t.player().seeks.at(-1) ?? 0;
    expect(target).toBeCloseTo(t.server() - T0 + 700, 0);
  });

  it('the resume latency after a pause-seek-play is learned from the drift once settled', async () => {
    const t = await inStep({
      caps: CAPS.element,
      kindName: 'element',
      player: { speed: 0.7, honoursRate: false },
    });
    await tick(2000); // found useless; the resync pauses and seeks ahead
    const options = t.player().options;
    options.speed = 1;
    options.startDelayMs = 200;
    await tick(1000); // resumed 30 ms early; the check right after waits for the player to settle
    expect(t.engine.learnedFor('element').resumeLatencyMs).toBe(30);
    await tick(1000);
    expect(t.engine.learnedFor('element').resumeLatencyMs).toBeCloseTo(200, 0);
  });

  it('the play latency moves toward the player real start delay, within 500 ms', async () => {
    const t = setup({ player: { startDelayMs: 130 } });
    let rev = 1;
    const latencies: number[] = [];
    for (let i = 0; i < 6; i++) {
      t.engine.setStage('c1', playing(rev++, Date.now() - 100, 0));
      await tick(0);
      latencies.push(t.engine.learnedFor('youtube').playLatencyMs);
      t.engine.setStage('c1', paused(rev++, Date.now(), 0));
      await tick(0);
    }
    expect(latencies[0]).toBe(80);
    expect(latencies.at(-1)).toBeGreaterThan(128);
    expect(latencies.at(-1)).toBeLessThanOrEqual(130);
  });
});

describe('stalls and player states', () => {
  it.each([
    ['buffering', 'buffering'],
    ['advert', 'advert'],
    ['playing', null],
  ] as const)('a %s snapshot shows stalled %s', async (status, stalled) => {
    const t = await inStep();
    t.player().emit({ status: 'buffering' });
    t.player().emit({ status });
    expect(t.engine.view.getState().stalled).toBe(stalled);
  });

  it('a stalled player is not corrected, and is again once it plays', async () => {
    const t = await inStep({ caps: CAPS.soundcloud });
    t.player().setStatus('buffering');
    await tick(3000);
    expect(t.player().seeks).toEqual([]);
    t.player().setStatus('playing');
    await tick(1000);
    expect(t.player().seeks).toHaveLength(1);
    expect(t.engine.view.getState().stalled).toBeNull();
  });

  it.each([
    [
      { code: 'network', message: 'De speler krijgt geen verbinding.' },
      'network',
      'De speler krijgt geen verbinding.',
    ],
    [new Error('boom'), 'unknown', 'Dit wil hier niet afspelen.'],
    [{ code: 'weird', message: 'x' }, 'unknown', 'Dit wil hier niet afspelen.'],
  ])('a load failure %o fails with %s', async (failure, code, message) => {
    const t = setup({ player: { manualLoad: true } });
    t.engine.setStage('c1', playing(1, T0));
    t.player().finishLoad(failure);
    await tick(0);
    expect(t.engine.view.getState()).toMatchObject({ phase: 'failed', error: { code, message } });
  });

  it('a play refused for a gesture recovers when the member clicks the player', async () => {
    const t = setup();
    const gesture = {
      code: 'needs_gesture',
      message: 'Klik op de speler om te starten: je computer wil eerst een klik.',
    };
    t.engine.setStage('c1', playing(1, T0));
    t.kind.last().playResult = () => Promise.reject(gesture);
    await tick(0);
    await tick(0);
    expect(t.engine.view.getState()).toMatchObject({ phase: 'failed', error: gesture });
    t.player().playResult = null;
    t.player().setStatus('playing');
    expect(t.engine.view.getState()).toMatchObject({ phase: 'playing', error: null });
  });

  it('retry after another failure loads the item again', async () => {
    const t = setup({ player: { manualLoad: true } });
    t.engine.setStage('c1', playing(1, T0));
    t.player().finishLoad({ code: 'network', message: 'weg' });
    await tick(0);
    t.engine.retry();
    expect(t.engine.view.getState().phase).toBe('loading');
    t.player().finishLoad();
    await tick(0);
    expect(t.engine.view.getState().phase).toBe('playing');
    expect(t.player().calls.filter((c) => c === 'load')).toHaveLength(2);
  });
});

describe('reports', () => {
  it('reports the end once per item, and only while the stage plays', async () => {
    const t = await inStep();
    t.player().setStatus('ended');
    t.player().emit({ status: 'ended' });
    expect(t.commands.filter(([, c]) => c.type === 'ended')).toEqual([
      ['c1', { type: 'ended', itemId: 'q1' }],
    ]);
    expect(t.engine.view.getState().phase).toBe('ended');
  });

  it('sends no end report during a countdown', async () => {
    const t = setup();
    t.engine.setStage('c1', playing(1, T0 + 2000, 0));
    await tick(0);
    t.player().setStatus('ended');
    expect(t.commands.filter(([, c]) => c.type === 'ended')).toEqual([]);
    expect(t.engine.view.getState().phase).toBe('countdown');
  });

  it('sends no end report while the stage is paused', async () => {
    const t = setup();
    t.engine.setStage('c1', paused(1, T0, 5000));
    await tick(0);
    t.player().setStatus('ended');
    expect(t.commands.filter(([, c]) => c.type === 'ended')).toEqual([]);
  });

  it.each([
    { known: null, player: 100_000, sent: 100_000 },
    { known: 200_000, player: 215_000, sent: 215_000 },
    { known: 200_000, player: 210_000, sent: null },
    { known: 200_000, player: 209_000, sent: null },
    { known: null, player: 999.4, sent: null },
    { known: null, player: 999.6, sent: 1000 },
    { known: null, player: 43_200_000, sent: 43_200_000 },
    { known: null, player: 43_200_001, sent: null },
  ])('known $known, player $player: duration report $sent', async ({ known, player, sent }) => {
    const t = await inStep({}, youtubeItem({ durationMs: known }));
    t.player().emit({ durationMs: player });
    t.player().emit({ durationMs: player });
    const reports = t.commands.filter(([, c]) => c.type === 'duration');
    expect(reports).toEqual(
      sent === null ? [] : [['c1', { type: 'duration', itemId: 'q1', durationMs: sent }]],
    );
  });

  it.each([
    { moved: 6000, reported: true },
    { moved: 4000, reported: false },
  ])(
    'pausing after moving $moved ms since the last report writes one: $reported',
    async ({ moved, reported }) => {
      const t = await inStep({}, youtubeItem({ durationMs: null }));
      // The first check remembers a point at 1 s; the report 30 s later is the last one.
      await tick(30_000);
      expect(t.history).toHaveLength(1);
      t.history.length = 0;
      await tick(moved);
      t.engine.setStage(
        'c1',
        paused(2, Date.now(), 31_000 + moved, youtubeItem({ durationMs: null })),
      );
      expect(t.history).toEqual(
        reported
          ? [
              {
                source: 'youtube',
                sourceId: 'dQw4w9WgXcQ',
                positionMs: 31_000 + moved,
                durationMs: null,
              },
            ]
          : [],
      );
    },
  );

  it('writes an unforced report every 30 s while playing', async () => {
    const t = await inStep();
    // The first check (at 1 s) only remembers a point.
    await tick(29_000);
    expect(t.history).toEqual([]);
    await tick(1000);
    expect(t.history).toEqual([
      { source: 'youtube', sourceId: 'dQw4w9WgXcQ', positionMs: 31_000, durationMs: 213_000 },
    ]);
    await tick(29_000);
    expect(t.history).toHaveLength(1);
    await tick(1000);
    expect(t.history).toHaveLength(2);
  });

  it('a failing report changes nothing', async () => {
    const engine = new StageEngine({
      serverNow: () => Date.now(),
      localNow: () => Date.now(),
      players: () => fakeKind('youtube', CAPS.youtube, { now: () => Date.now() }),
      container: () => document.createElement('div'),
      command: () => Promise.reject(new Error('offline')),
      putHistory: () => Promise.reject(new Error('offline')),
    });
    engine.setStage('c1', playing(1, T0, 0, youtubeItem({ durationMs: null })));
    await tick(0);
    await tick(0);
    expect(engine.view.getState().phase).toBe('playing');
  });
});

it('SoundCloud media uses the same engine rules (no rate control)', async () => {
  const t = await inStep({ caps: CAPS.soundcloud }, soundcloud());
  t.player().shift(350);
  await tick(1000);
  expect(t.player().rates).toEqual([]);
  expect(t.engine.view.getState()).toMatchObject({ phase: 'playing', video: false });
});
