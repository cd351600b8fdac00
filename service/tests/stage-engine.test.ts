// The stage engine on a real database with an injected clock and timers.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  limits,
  stageTiming,
  type GatewayEvent,
  type MediaRequest,
  type StageCommand,
  type StageState,
} from '@jabberden/contract';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ServiceCore } from '../src/core.ts';
import { InProcessBus } from '../src/events.ts';
import { StageEngine, type Timers } from '../src/stage/engine.ts';
import { startStages } from '../src/stage/index.ts';
import { openSqliteStorage } from '../src/storage/sqlite.ts';
import type { Storage } from '../src/storage/types.ts';

const T0 = 1_800_000_000_000;
const { startLeadMs, resumeLeadMs, seekLeadMs, endGraceMs, idlePauseMs, endedReportWindowMs } =
  stageTiming;

/** A clock and timers that move only when the test says so. */
class Clock {
  t = T0;
  private seq = 0;
  private readonly pending = new Map<number, { at: number; fn: () => void }>();
  readonly now = () => this.t;
  readonly timers: Timers = {
    set: (fn, ms) => {
      const id = ++this.seq;
      this.pending.set(id, { at: this.t + Math.max(0, ms), fn });
      return id;
    },
    clear: (h) => void this.pending.delete(h as number),
  };

  /** Moves on by `ms`, running every timer that comes due on the way, in order. */
  async advance(ms: number, engine: StageEngine): Promise<void> {
    const end = this.t + ms;
    for (;;) {
      const due = [...this.pending.entries()]
        .filter(([, p]) => p.at <= end)
        .sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      this.pending.delete(due[0]);
      this.t = Math.max(this.t, due[1].at);
      due[1].fn();
      await engine.settled();
    }
    this.t = end;
  }
}

const yt = (n: number, extra: Partial<MediaRequest> = {}): MediaRequest => ({
  source: 'youtube',
  sourceId: `video${String(n).padStart(6, '0')}`,
  ...extra,
});
const spotify = (n: number, durationMs = 180_000): MediaRequest => ({
  source: 'spotify',
  sourceId: `track${String(n).padStart(17, '0')}`,
  meta: { title: `Nummer ${n}`, subtitle: null, thumbnailUrl: null, durationMs },
});

let dir: string;
let storage: Storage & { db: unknown };
let clock: Clock;
let events: StageState[];
let watching: Map<string, string[]>;
let engine: StageEngine;
const channel = { id: 'kanaal1', createdAt: T0 - 1000 };

function newEngine(): StageEngine {
  return new StageEngine({
    store: storage,
    publish: (e: GatewayEvent) => {
      if (e.type === 'stage.updated') events.push(e.stage);
    },
    watchers: (id) => watching.get(id) ?? [],
    now: clock.now,
    timers: clock.timers,
  });
}

beforeEach(async () => {
  dir = mkdtempSync(join(tmpdir(), 'jabberden-stage-'));
  storage = openSqliteStorage(join(dir, 'db.sqlite'));
  await storage.createChannel(
    { id: channel.id, name: 'algemeen', topic: '', position: 0, createdBy: null, createdAt: T0 },
    10,
  );
  clock = new Clock();
  events = [];
  watching = new Map([[channel.id, ['anna']]]);
  engine = newEngine();
  await engine.start();
});

afterEach(() => {
  storage.close();
  rmSync(dir, { recursive: true, force: true });
});

const run = (cmd: StageCommand, by = 'anna') => engine.command(channel, by, cmd);
const failure = (p: Promise<unknown>) =>
  p.then(
    () => {
      throw new Error('expected a refusal');
    },
    (err: { code: string; message: string }) => err,
  );

/** A stage playing item 1 with items 2 and 3 queued. */
async function playingWithQueue(): Promise<StageState> {
  await run({ type: 'play', media: yt(1), clearQueue: false });
  return run({ type: 'add', items: [yt(2), yt(3)], mode: 'last' });
}

describe('starting things', () => {
  it('play makes the item current, starting after the start lead, as change 1', async () => {
    const s = await run({ type: 'play', media: yt(1, { startMs: 5000 }), clearQueue: false });
    expect(s.rev).toBe(1);
    expect(s.current?.media.playback).toEqual({ type: 'youtube', videoId: 'video000001' });
    expect(s.current?.startMs).toBe(5000);
    expect(s.playback).toEqual({
      status: 'playing',
      positionMs: 5000,
      anchorMs: T0 + startLeadMs,
      rate: 1,
    });
    expect(s.updatedBy).toBe('anna');
    expect(events).toEqual([s]);
    expect(engine.state(channel)).toEqual(s);
  });

  it('play keeps the queue unless asked to clear it, and logs the replaced item', async () => {
    await playingWithQueue();
    clock.t += 60_000;
    const kept = await run({ type: 'play', media: yt(4), clearQueue: false });
    expect(kept.queue.map((q) => q.media.sourceId)).toEqual(['video000002', 'video000003']);
    const cleared = await run({ type: 'play', media: yt(5), clearQueue: true });
    expect(cleared.queue).toEqual([]);
    const log = await engine.log(channel, null, 10);
    expect(log.plays.map((p) => [p.media.sourceId, p.end])).toEqual([
      ['video000005', null],
      ['video000004', 'replaced'],
      ['video000001', 'replaced'],
    ]);
    expect(log.plays[2]!.playedMs).toBe(60_000 - startLeadMs);
  });

  it.each([
    ['last', ['video000002', 'video000003', 'video000004', 'video000005']],
    ['next', ['video000004', 'video000005', 'video000002', 'video000003']],
  ] as const)('add %s puts the items in their order at that end', async (mode, order) => {
    await playingWithQueue();
    const s = await run({ type: 'add', items: [yt(4), yt(5)], mode });
    expect(s.current?.media.sourceId).toBe('video000001');
    expect(s.queue.map((q) => q.media.sourceId)).toEqual(order);
  });

  it('add to an empty stage starts the first item', async () => {
    const s = await run({ type: 'add', items: [yt(1), yt(2)], mode: 'last' });
    expect(s.current?.media.sourceId).toBe('video000001');
    expect(s.playback.anchorMs).toBe(T0 + startLeadMs);
    expect(s.queue.map((q) => q.media.sourceId)).toEqual(['video000002']);
  });

  it('takes the queue up to its limit and refuses one more, keeping what was there', async () => {
    await run({ type: 'play', media: yt(0), clearQueue: false });
    let n = 1;
    const batch = (size: number) => Array.from({ length: size }, () => yt(n++));
    for (let left = limits.queueMax - 1; left > 0; left -= Math.min(50, left))
      await run({ type: 'add', items: batch(Math.min(50, left)), mode: 'last' });
    expect(engine.state(channel).queue).toHaveLength(limits.queueMax - 1);
    const full = await run({ type: 'add', items: batch(1), mode: 'last' });
    expect(full.queue).toHaveLength(limits.queueMax);
    const err = await failure(run({ type: 'add', items: batch(1), mode: 'last' }));
    expect(err.code).toBe('queue_full');
    expect(engine.state(channel)).toEqual(full);
    // With nothing playing, the first of a full queue goes on and makes room for one more.
    await run({ type: 'stop' });
    const restarted = await run({ type: 'add', items: batch(1), mode: 'last' });
    expect(restarted.current?.id).toBe(full.queue[0]!.id);
    expect(restarted.queue).toHaveLength(limits.queueMax);
    expect((await failure(run({ type: 'add', items: batch(1), mode: 'last' }))).code).toBe(
      'queue_full',
    );
  });

  it.each([
    ['Spotify onto video', yt(1), spotify(2)],
    ['video onto Spotify', spotify(1), yt(2)],
  ])('refuses %s', async (_name, first, second) => {
    await run({ type: 'play', media: first, clearQueue: false });
    const before = engine.state(channel);
    const err = await failure(run({ type: 'add', items: [second], mode: 'last' }));
    expect(err.code).toBe('stage_mixed_spotify');
    expect(engine.state(channel)).toEqual(before);
    // Replacing everything is fine.
    const s = await run({ type: 'play', media: second, clearQueue: true });
    expect(s.current?.media.source).toBe(second.source);
  });

  it('builds a Spotify item from the details sent, and refuses a Dumpert item it cannot find', async () => {
    const s = await run({ type: 'play', media: spotify(1, 200_000), clearQueue: false });
    expect(s.current?.media).toMatchObject({
      title: 'Nummer 1',
      durationMs: 200_000,
      playback: { type: 'spotify', uri: 'spotify:track:track00000000000000001' },
    });
    const err = await failure(
      run({
        type: 'play',
        media: { source: 'dumpert', sourceId: '1234_0a1b2c3d' },
        clearQueue: true,
      }),
    );
    expect(err.code).toBe('media_unavailable');
  });
});

describe('transport', () => {
  it('pause holds the position of that moment; a second pause changes nothing', async () => {
    await run({ type: 'play', media: yt(1), clearQueue: false });
    clock.t += startLeadMs + 10_000;
    const s = await run({ type: 'pause' });
    expect(s.rev).toBe(2);
    expect(s.playback).toEqual({
      status: 'paused',
      positionMs: 10_000,
      anchorMs: clock.t,
      rate: 1,
    });
    clock.t += 5000;
    expect(await run({ type: 'pause' })).toEqual(s);
    expect(events).toHaveLength(2);
  });

  it('resume starts after the resume lead from where it was paused', async () => {
    await run({ type: 'play', media: yt(1), clearQueue: false });
    clock.t += startLeadMs + 4000;
    await run({ type: 'pause' });
    clock.t += 60_000;
    const s = await run({ type: 'resume' });
    expect(s.playback).toEqual({
      status: 'playing',
      positionMs: 4000,
      anchorMs: clock.t + resumeLeadMs,
      rate: 1,
    });
  });

  it('resume without a current item starts the waiting queue', async () => {
    const queued = await playingWithQueue();
    await run({ type: 'stop' });
    const s = await run({ type: 'resume' });
    expect(s.current?.id).toBe(queued.queue[0]!.id);
    expect(s.queue.map((q) => q.id)).toEqual([queued.queue[1]!.id]);
  });

  it('seek while playing starts at the new position after the seek lead; paused it just moves', async () => {
    const s0 = await run({ type: 'play', media: spotify(1, 100_000), clearQueue: false });
    const id = s0.current!.id;
    const s1 = await run({ type: 'seek', itemId: id, positionMs: 30_000 });
    expect(s1.playback).toMatchObject({
      status: 'playing',
      positionMs: 30_000,
      anchorMs: T0 + seekLeadMs,
    });
    await run({ type: 'pause' });
    const s2 = await run({ type: 'seek', itemId: id, positionMs: 500_000 });
    // Never beyond the known duration.
    expect(s2.playback).toMatchObject({ status: 'paused', positionMs: 100_000, anchorMs: T0 });
  });

  it('skip moves to the next item and logs the skipped one where it was', async () => {
    const s0 = await playingWithQueue();
    clock.t += startLeadMs + 7000;
    const s = await run({ type: 'skip', itemId: s0.current!.id });
    expect(s.current?.id).toBe(s0.queue[0]!.id);
    expect(s.playback.anchorMs).toBe(clock.t + startLeadMs);
    const [, skipped] = (await engine.log(channel, null, 10)).plays;
    expect(skipped).toMatchObject({ end: 'skipped', positionMs: 7000, playedMs: 7000 });
  });

  it('skip of the last item leaves the stage empty', async () => {
    const s0 = await run({ type: 'play', media: yt(1), clearQueue: false });
    const s = await run({ type: 'skip', itemId: s0.current!.id });
    expect(s.current).toBeNull();
    expect(s.playback.status).toBe('paused');
  });

  it('stop ends what plays and keeps the queue', async () => {
    const s0 = await playingWithQueue();
    const s = await run({ type: 'stop' });
    expect(s.current).toBeNull();
    expect(s.queue).toEqual(s0.queue);
    expect((await engine.log(channel, null, 1)).plays[0]!.end).toBe('stopped');
  });

  it('a command about an item that no longer plays changes nothing (two skips at once skip one)', async () => {
    const s0 = await playingWithQueue();
    const oldId = s0.current!.id;
    const [a, b] = await Promise.all([
      run({ type: 'skip', itemId: oldId }, 'anna'),
      run({ type: 'skip', itemId: oldId }, 'bram'),
    ]);
    expect(a.rev).toBe(3);
    expect(b).toEqual(a);
    for (const cmd of [
      { type: 'pause', itemId: oldId },
      { type: 'seek', itemId: oldId, positionMs: 1 },
      { type: 'ended', itemId: oldId },
      { type: 'duration', itemId: oldId, durationMs: 60_000 },
    ] as StageCommand[])
      expect(await run(cmd)).toEqual(a);
    expect(events.map((e) => e.rev)).toEqual([1, 2, 3]);
  });

  it('gives every change the next rev and broadcasts them in that order, also when they race', async () => {
    await playingWithQueue();
    const answers = await Promise.all(
      Array.from({ length: 10 }, (_, i) =>
        run(i % 2 === 0 ? { type: 'pause' } : { type: 'resume' }),
      ),
    );
    expect(answers.map((s) => s.rev)).toEqual([3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    expect(events.map((e) => e.rev)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  });
});

describe('the queue', () => {
  it('jump plays a queued item now; the ones around it stay queued', async () => {
    const s0 = await run({ type: 'add', items: [yt(1), yt(2), yt(3), yt(4)], mode: 'last' });
    const s = await run({ type: 'jump', itemId: s0.queue[1]!.id });
    expect(s.current?.media.sourceId).toBe('video000003');
    expect(s.queue.map((q) => q.media.sourceId)).toEqual(['video000002', 'video000004']);
  });

  it.each([
    [0, ['video000004', 'video000002', 'video000003']],
    [1, ['video000002', 'video000004', 'video000003']],
    [99, ['video000002', 'video000003', 'video000004']],
  ])('move to %i', async (toIndex, order) => {
    const s0 = await run({ type: 'add', items: [yt(1), yt(2), yt(3), yt(4)], mode: 'last' });
    const s = await run({ type: 'move', itemId: s0.queue[2]!.id, toIndex });
    expect(s.queue.map((q) => q.media.sourceId)).toEqual(order);
    // Moving to where it already is is no change.
    expect(s.rev).toBe(toIndex === 99 ? s0.rev : s0.rev + 1);
  });

  it('remove takes an item out; clear empties the queue and what plays goes on', async () => {
    const s0 = await playingWithQueue();
    const s1 = await run({ type: 'remove', itemId: s0.queue[0]!.id });
    expect(s1.queue.map((q) => q.id)).toEqual([s0.queue[1]!.id]);
    const s2 = await run({ type: 'clear' });
    expect(s2.queue).toEqual([]);
    expect(s2.current).toEqual(s0.current);
    expect(s2.playback).toEqual(s0.playback);
  });

  it.each(['jump', 'remove', 'move'] as const)('%s of an unknown item is refused', async (type) => {
    await playingWithQueue();
    const err = await failure(run({ type, itemId: 'weg', toIndex: 0 } as StageCommand));
    expect(err.code).toBe('not_found');
    expect(err.message).toBe('Dat staat niet (meer) in de wachtrij.');
  });
});

describe('the end of an item', () => {
  it('moves on at the known end plus the grace, and logs it as finished', async () => {
    const s0 = await run({ type: 'play', media: spotify(1, 60_000), clearQueue: false });
    await run({ type: 'add', items: [spotify(2)], mode: 'last' });
    await clock.advance(startLeadMs + 60_000 + endGraceMs - 1, engine);
    expect(engine.state(channel).current?.id).toBe(s0.current!.id);
    await clock.advance(1, engine);
    const s = engine.state(channel);
    expect(s.current?.media.sourceId).toBe('track00000000000000002');
    expect(s.updatedBy).toBeNull();
    const [, done] = (await engine.log(channel, null, 10)).plays;
    expect(done).toMatchObject({ end: 'finished', positionMs: 60_000, playedMs: 60_000 });
  });

  it('an ended report moves an item of unknown length on after the grace', async () => {
    const s0 = await playingWithQueue();
    const id = s0.current!.id;
    clock.t += startLeadMs + 90_000;
    expect(await run({ type: 'ended', itemId: id })).toEqual(s0);
    await clock.advance(endGraceMs - 1, engine);
    expect(engine.state(channel).current?.id).toBe(id);
    // A second report does not push the move further out.
    await run({ type: 'ended', itemId: id }, 'bram');
    await clock.advance(1, engine);
    expect(engine.state(channel).current?.id).toBe(s0.queue[0]!.id);
    expect(engine.state(channel).rev).toBe(s0.rev + 1);
  });

  it.each([
    ['before the start', -1, false],
    ['far from the known end', 60_000 - endedReportWindowMs - 1, false],
    ['within the window of the known end', 60_000 - endedReportWindowMs, true],
  ])('an ended report %s (at %i ms) counts: %s', async (_name, at, counts) => {
    const s0 = await run({ type: 'play', media: spotify(1, 60_000), clearQueue: false });
    clock.t += startLeadMs + at;
    await run({ type: 'ended', itemId: s0.current!.id });
    await clock.advance(endGraceMs, engine);
    expect(engine.state(channel).current === null).toBe(counts);
  });

  it('an ended report while paused is ignored', async () => {
    const s0 = await run({ type: 'play', media: yt(1), clearQueue: false });
    clock.t += startLeadMs + 1000;
    await run({ type: 'pause' });
    await run({ type: 'ended', itemId: s0.current!.id });
    await clock.advance(endGraceMs * 10, engine);
    expect(engine.state(channel).current?.id).toBe(s0.current!.id);
  });

  it.each([
    ['unknown', yt(1), 200_000, 200_000],
    ['far longer than known', spotify(1, 60_000), 60_000 + endedReportWindowMs + 1, 70_001],
    ['close to the known', spotify(1, 60_000), 60_000 + endedReportWindowMs, 60_000],
  ])('a duration report of a length %s', async (_name, media, reported, kept) => {
    const s0 = await run({ type: 'play', media, clearQueue: false });
    const s = await run({ type: 'duration', itemId: s0.current!.id, durationMs: reported });
    expect(s.current?.media.durationMs).toBe(kept);
    expect(s.rev).toBe(kept === reported ? 2 : 1);
    expect(s.updatedBy).toBe('anna');
  });

  it('a learnt duration ends the item by itself', async () => {
    const s0 = await run({ type: 'play', media: yt(1), clearQueue: false });
    await run({ type: 'duration', itemId: s0.current!.id, durationMs: 20_000 });
    await clock.advance(startLeadMs + 20_000 + endGraceMs, engine);
    expect(engine.state(channel).current).toBeNull();
  });
});

describe('nobody watching', () => {
  it('pauses a playing stage the idle time after the last watcher left', async () => {
    await run({ type: 'play', media: yt(1), clearQueue: false });
    await clock.advance(startLeadMs + 10_000, engine);
    watching.set(channel.id, []);
    engine.watchersChanged(channel.id);
    await clock.advance(idlePauseMs - 1, engine);
    expect(engine.state(channel).playback.status).toBe('playing');
    await clock.advance(1, engine);
    const s = engine.state(channel);
    expect(s.playback).toEqual({
      status: 'paused',
      positionMs: 10_000 + idlePauseMs,
      anchorMs: clock.t,
      rate: 1,
    });
    expect(s.updatedBy).toBeNull();
    expect((await engine.log(channel, null, 1)).plays[0]).toMatchObject({
      end: 'idle',
      positionMs: 10_000 + idlePauseMs,
    });
    // Resuming opens a new play from there.
    await run({ type: 'resume' });
    expect((await engine.log(channel, null, 1)).plays[0]).toMatchObject({
      end: null,
      startMs: 10_000 + idlePauseMs,
    });
  });

  it('keeps playing when somebody comes back in time', async () => {
    await run({ type: 'play', media: yt(1), clearQueue: false });
    watching.set(channel.id, []);
    engine.watchersChanged(channel.id);
    await clock.advance(idlePauseMs - 1000, engine);
    watching.set(channel.id, ['bram']);
    engine.watchersChanged(channel.id);
    await clock.advance(idlePauseMs * 3, engine);
    expect(engine.state(channel).playback.status).toBe('playing');
  });

  it('gives a start with nobody watching the idle time from that start', async () => {
    watching.set(channel.id, []);
    engine.watchersChanged(channel.id);
    clock.t += 5 * idlePauseMs;
    await run({ type: 'play', media: yt(1), clearQueue: false });
    await clock.advance(idlePauseMs - 1, engine);
    expect(engine.state(channel).playback.status).toBe('playing');
    await clock.advance(1, engine);
    expect(engine.state(channel).playback.status).toBe('paused');
  });
});

describe('the play log', () => {
  it('pages newest first, tells where a play left off and counts the statistics', async () => {
    const first = await run({ type: 'play', media: yt(1), clearQueue: false }, 'anna');
    clock.t += startLeadMs + 600_000;
    await run({ type: 'play', media: yt(2), clearQueue: false }, 'bram');
    clock.t += startLeadMs + 500;
    await run({ type: 'play', media: yt(1), clearQueue: false }, 'bram');
    clock.t += startLeadMs + 30_000;
    await run({ type: 'stop' });

    const page1 = await engine.log(channel, null, 2);
    expect(page1.plays.map((p) => p.media.sourceId)).toEqual(['video000001', 'video000002']);
    const page2 = await engine.log(channel, page1.nextCursor, 2);
    expect(page2).toMatchObject({
      nextCursor: null,
      plays: [{ media: { sourceId: 'video000001' } }],
    });
    expect(page2.plays[0]!.id).toBe((await engine.log(channel, null, 9)).plays[2]!.id);

    // The newest play worth picking up: the one stopped at 30 s (the one of 500 ms is not).
    const left = await engine.leftOff(channel);
    expect(left).toMatchObject({ end: 'stopped', positionMs: 30_000 });

    const stats = await engine.stats(channel);
    expect(stats.allTime).toEqual({
      playedMs: 630_500,
      items: 3,
      top: [
        {
          media: expect.objectContaining({ sourceId: 'video000001' }),
          plays: 2,
          playedMs: 630_000,
        },
        { media: expect.objectContaining({ sourceId: 'video000002' }), plays: 1, playedMs: 500 },
      ],
      members: [
        { userId: 'bram', items: 2, playedMs: 30_500 },
        { userId: 'anna', items: 1, playedMs: 600_000 },
      ],
      sources: [{ source: 'youtube', items: 3, playedMs: 630_500 }],
    });
    expect(first.rev).toBe(1);
  });

  it('resumes a play of the log from where it stopped', async () => {
    await run({ type: 'play', media: yt(1), clearQueue: false });
    clock.t += startLeadMs + 42_000;
    await run({ type: 'stop' });
    const play = (await engine.leftOff(channel))!;
    const s = await engine.resume(channel, 'bram', play.id);
    expect(s.current).toMatchObject({ startMs: 42_000, addedBy: 'bram' });
    expect(s.playback).toMatchObject({ status: 'playing', positionMs: 42_000 });
    const err = await failure(engine.resume(channel, 'bram', 'bestaat-niet'));
    expect(err.code).toBe('not_found');
  });

  it('knows the statistics only of the last 30 days as recent', async () => {
    await run({ type: 'play', media: yt(1), clearQueue: false });
    clock.t += startLeadMs + 1000;
    await run({ type: 'stop' });
    clock.t += 31 * 86_400_000;
    const stats = await engine.stats(channel);
    expect(stats.since).toBe(clock.t - 30 * 86_400_000);
    expect(stats.recent).toMatchObject({
      items: 0,
      playedMs: 0,
      top: [],
      members: [],
      sources: [],
    });
    expect(stats.allTime.items).toBe(1);
  });
});

describe('a restart', () => {
  async function reopen(): Promise<void> {
    storage = openSqliteStorage(join(dir, 'db.sqlite'));
    events = [];
    engine = newEngine();
    await engine.start();
  }

  it('keeps the stage; what played is paused where it was, and its play was interrupted', async () => {
    const s0 = await playingWithQueue();
    clock.t += startLeadMs + 12_000;
    await engine.close();
    storage.close();
    clock.t += 60_000;
    await reopen();
    const s = engine.state(channel);
    expect(s.rev).toBe(s0.rev + 1);
    expect(s.current).toEqual(s0.current);
    expect(s.queue).toEqual(s0.queue);
    expect(s.playback).toMatchObject({ status: 'paused', positionMs: 12_000 });
    expect((await engine.log(channel, null, 1)).plays[0]).toMatchObject({
      end: 'interrupted',
      positionMs: 12_000,
      playedMs: 12_000,
    });
    // Changes go on from the stored rev.
    expect((await run({ type: 'resume' })).rev).toBe(s0.rev + 2);
  });

  it('after a kill pauses a stage that was left playing at the start', async () => {
    const s0 = await run({ type: 'play', media: spotify(1, 600_000), clearQueue: false });
    clock.t += startLeadMs + 5000;
    storage.close(); // no close of the engine: the process died
    clock.t += 20_000;
    await reopen();
    const s = engine.state(channel);
    expect(s.current?.id).toBe(s0.current!.id);
    expect(s.playback).toMatchObject({ status: 'paused', positionMs: 25_000, anchorMs: clock.t });
    expect((await engine.leftOff(channel))?.end).toBe('interrupted');
  });

  it('a paused stage comes back as it was, without a change', async () => {
    await run({ type: 'play', media: yt(1), clearQueue: false });
    clock.t += startLeadMs + 3000;
    const paused = await run({ type: 'pause' });
    await engine.close();
    storage.close();
    await reopen();
    expect(engine.state(channel)).toEqual(paused);
    expect(events).toEqual([]);
  });
});

describe('wired to a service core', () => {
  it('follows the watchers the gateway publishes, and forgets a deleted channel', async () => {
    const core = new ServiceCore(
      storage,
      new InProcessBus<GatewayEvent>(),
      { name: 'Test', publicUrl: '', minClientVersion: '0.0.0', dataDir: dir, uploadQuotaBytes: 0 },
      clock.now,
    );
    const { engine: wired, close } = await startStages(core, clock.timers);
    const watch = (channelId: string | null) => {
      for (const ch of core.watchers.set('verbinding', 'anna', channelId))
        core.publishAll({
          type: 'stage.watchers',
          watchers: { channelId: ch, userIds: core.watchers.userIds(ch) },
        });
    };
    watch(channel.id);
    await wired.command(channel, 'anna', { type: 'play', media: yt(1), clearQueue: false });
    await clock.advance(idlePauseMs * 2, wired);
    expect(wired.state(channel).playback.status).toBe('playing');
    watch(null);
    await clock.advance(idlePauseMs, wired);
    expect(wired.state(channel).playback.status).toBe('paused');

    core.publishAll({ type: 'channel.deleted', channelId: channel.id });
    expect(wired.state(channel).rev).toBe(0);
    await close();
  });
});
