// The stages of all channels: every command, the timers that move a stage on by itself
// (the end of an item, nobody watching), the play log and the statistics. One change at
// a time for the whole service, so every change gets the next `rev` and is stored and
// broadcast in that order.
import {
  limits,
  stagePosition,
  stageTiming,
  type GatewayEvent,
  type MediaItem,
  type MediaRequest,
  type Play,
  type Playback,
  type QueueItem,
  type StageCommand,
  type StageState,
  type StatisticsAnswer,
} from '@jabberden/contract';
import { ApiFailure } from '../http/errors.ts';
import { randomId, TimeIdGenerator } from '../ids.ts';
import type { PlayEnd, PlayRow, StageStorage } from '../storage/stages.ts';
import type { DumpertLookup } from '../dumpert/lookup.ts';
import { mediaForRequest } from './media.ts';

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

// Node's timers hold at most about 24.8 days; a longer wait is re-planned when it fires.
const MAX_TIMER_MS = 2 ** 31 - 1;

export const realTimers: Timers = {
  set(fn, ms) {
    const t = setTimeout(fn, Math.min(Math.max(0, ms), MAX_TIMER_MS));
    t.unref();
    return t;
  },
  clear: (h) => clearTimeout(h as NodeJS.Timeout),
};

export interface StageDeps {
  store: StageStorage;
  publish(event: GatewayEvent): void;
  /** the members who have the channel's stage in view */
  watchers(channelId: string): string[];
  now: () => number;
  timers?: Timers;
  /** where Dumpert items are looked up; without it only Dumpert items played before play */
  dumpert?: DumpertLookup | null;
}

/** The channel of a stage as the engine needs it. */
interface ChannelRef {
  id: string;
  createdAt: number;
}

interface Entry {
  state: StageState;
  /** the play of the current item, while it lasts */
  play: PlayRow | null;
  /** play time is counted up to here */
  accountedAt: number;
  /** a watcher reported the end of this item at this time */
  endReported: { itemId: string; at: number } | null;
  endTimer: unknown;
  idleTimer: unknown;
}

/** What a command leaves: the same state, or new parts of it. */
type Next = Pick<StageState, 'current' | 'playback' | 'queue'>;

const DAY_MS = 86_400_000;
const RECENT_MS = 30 * DAY_MS;
const TOP_MAX = 5;
const MEMBERS_MAX = 20;
// A play is worth picking up from at least this far in and this far before its end.
const RESUME_MARGIN_MS = 1000;

const texts = {
  notQueued: 'Dat staat niet (meer) in de wachtrij.',
  playGone: 'Dat afspelen is er niet (meer).',
  queueFull: `De wachtrij zit vol (${limits.queueMax}). Haal er eerst wat af.`,
  mixed: 'Spotify mag niet in één wachtrij met video of andere muziek.',
  unavailable: 'Dit kan de server nu niet afspelen.',
} as const;

/** The empty stage of a channel (nothing queued, nothing playing). */
export function idleStage(channelId: string, at: number): StageState {
  return {
    channelId,
    rev: 0,
    current: null,
    playback: { status: 'paused', positionMs: 0, anchorMs: at, rate: 1 },
    queue: [],
    updatedBy: null,
    updatedAt: at,
  };
}

function samePlayback(a: Playback, b: Playback): boolean {
  return (
    a.status === b.status &&
    a.positionMs === b.positionMs &&
    a.anchorMs === b.anchorMs &&
    a.rate === b.rate
  );
}

const pausedAt = (positionMs: number, at: number): Playback => ({
  status: 'paused',
  positionMs,
  anchorMs: at,
  rate: 1,
});

export class StageEngine {
  private readonly entries = new Map<string, Entry>();
  /** since when nobody has watched a channel's stage (absent: somebody watches) */
  private readonly unwatchedSince = new Map<string, number>();
  private readonly playIds: TimeIdGenerator;
  private readonly timers: Timers;
  private chain: Promise<unknown> = Promise.resolve();
  /** plays ended by the change being made, written with its commit */
  private ending: PlayRow[] = [];
  private startedAt = 0;
  private closed = false;

  constructor(private readonly deps: StageDeps) {
    this.timers = deps.timers ?? realTimers;
    this.playIds = new TimeIdGenerator(deps.now);
  }

  /**
   * Loads the stored stages. A stage that was still playing lost its service (it was
   * killed): it is paused where it had got to and its play ends as interrupted.
   */
  async start(): Promise<void> {
    const now = this.deps.now();
    this.startedAt = now;
    this.playIds.seed(await this.deps.store.highestPlayId());
    for (const row of await this.deps.store.listStages()) {
      const play = row.playId ? await this.deps.store.getPlay(row.playId) : null;
      const e: Entry = {
        state: row.state,
        play: play && play.end === null ? play : null,
        accountedAt: row.accountedAt,
        endReported: null,
        endTimer: null,
        idleTimer: null,
      };
      this.entries.set(row.state.channelId, e);
      if (e.state.current && e.state.playback.status === 'playing') await this.interrupt(e, now);
    }
  }

  /** Pauses every playing stage (its play ends as interrupted) and stops the timers. */
  async close(): Promise<void> {
    await this.serial(async () => {
      if (this.closed) return;
      this.closed = true;
      const now = this.deps.now();
      for (const e of this.entries.values()) {
        this.clearTimers(e);
        if (e.state.current && e.state.playback.status === 'playing') await this.interrupt(e, now);
        this.clearTimers(e);
      }
    });
  }

  /** Resolves once every change asked for so far is done (tests). */
  settled(): Promise<void> {
    return this.chain.then(
      () => undefined,
      () => undefined,
    );
  }

  state(channel: ChannelRef): StageState {
    return this.entries.get(channel.id)?.state ?? idleStage(channel.id, channel.createdAt);
  }

  async command(channel: ChannelRef, by: string, cmd: StageCommand): Promise<StageState> {
    await this.lookUpFirst(cmd);
    return this.serial(() => this.guarded(this.entry(channel), () => this.apply(channel, by, cmd)));
  }

  /**
   * Dumpert items are looked up before the command waits its turn, so that a slow Dumpert
   * holds up only this command and not every stage of the service; the change itself then
   * finds them looked up.
   */
  private async lookUpFirst(cmd: StageCommand): Promise<void> {
    const dumpert = this.deps.dumpert;
    if (!dumpert) return;
    const reqs = cmd.type === 'play' ? [cmd.media] : cmd.type === 'add' ? cmd.items : [];
    await Promise.all(
      reqs
        .filter((r) => r.source === 'dumpert')
        .map((r) => dumpert.item(r.sourceId).catch(() => null)),
    );
  }

  /** Puts a play of the log back on the stage, from where it stopped. */
  resume(channel: ChannelRef, by: string, playId: string): Promise<StageState> {
    const e = this.entry(channel);
    return this.serial(() =>
      this.guarded(e, async () => {
        if (e.play?.id === playId) return this.apply(channel, by, { type: 'resume' });
        const play = await this.deps.store.getPlay(playId);
        if (!play || play.channelId !== channel.id)
          throw new ApiFailure('not_found', texts.playGone);
        const now = this.deps.now();
        const d = play.media.durationMs;
        const from =
          play.end !== 'finished' && (d === null || play.positionMs < d - RESUME_MARGIN_MS)
            ? play.positionMs
            : 0;
        const item: QueueItem = {
          id: randomId(),
          media: play.media,
          addedBy: by,
          addedAt: now,
          startMs: from,
        };
        this.checkMix([item.media, ...e.state.queue.map((q) => q.media)]);
        this.account(e, now);
        return this.startItem(e, by, item, e.state.queue, 'replaced', now);
      }),
    );
  }

  /**
   * Puts a playlist's media on the stage: `replace` starts the first and queues the rest
   * instead of what was there; `append` adds them after the queue (the first starts when
   * nothing plays). What does not fit in the queue is dropped and counted.
   */
  loadMedia(
    channel: ChannelRef,
    by: string,
    media: MediaItem[],
    mode: 'replace' | 'append',
  ): Promise<{ stage: StageState; dropped: number }> {
    const e = this.entry(channel);
    return this.serial(() =>
      this.guarded(e, async () => {
        const s = e.state;
        const now = this.deps.now();
        if (media.length === 0) return { stage: s, dropped: 0 };
        const items: QueueItem[] = media.map((m) => ({
          id: randomId(),
          media: m,
          addedBy: by,
          addedAt: now,
          startMs: 0,
        }));
        this.account(e, now);
        if (mode === 'replace') {
          this.checkMix(items.map((q) => q.media));
          const [first, ...rest] = items;
          const kept = rest.slice(0, limits.queueMax);
          const stage = await this.startItem(e, by, first!, kept, 'replaced', now);
          return { stage, dropped: rest.length - kept.length };
        }
        const cur = s.current;
        const room = limits.queueMax - s.queue.length + (cur ? 0 : 1);
        const kept = items.slice(0, Math.max(0, room));
        const dropped = items.length - kept.length;
        if (kept.length === 0) return { stage: s, dropped };
        this.checkMix([...(cur ? [cur] : []), ...s.queue, ...kept].map((q) => q.media));
        const queue = [...s.queue, ...kept];
        if (cur) return { stage: await this.commit(e, by, { ...s, queue }, now), dropped };
        const stage = await this.startItem(e, by, queue[0]!, queue.slice(1), null, now);
        return { stage, dropped };
      }),
    );
  }

  /** Somebody started or stopped watching the channel's stage. */
  watchersChanged(channelId: string): void {
    if (this.deps.watchers(channelId).length === 0) {
      if (!this.unwatchedSince.has(channelId)) this.unwatchedSince.set(channelId, this.deps.now());
    } else this.unwatchedSince.delete(channelId);
    const e = this.entries.get(channelId);
    if (e) this.plan(e);
  }

  /** The channel is gone; its stored stage and plays went with it. */
  forget(channelId: string): void {
    const e = this.entries.get(channelId);
    if (e) this.clearTimers(e);
    this.entries.delete(channelId);
    this.unwatchedSince.delete(channelId);
  }

  async log(
    channel: ChannelRef,
    cursor: string | null,
    limit: number,
  ): Promise<{ plays: Play[]; nextCursor: string | null }> {
    const rows = await this.deps.store.listPlays(channel.id, cursor, limit + 1);
    const more = rows.length > limit;
    const page = rows.slice(0, limit).map((r) => this.playView(r));
    return { plays: page, nextCursor: more ? page[page.length - 1]!.id : null };
  }

  async leftOff(channel: ChannelRef): Promise<Play | null> {
    const row = await this.deps.store.lastResumablePlay(channel.id, RESUME_MARGIN_MS);
    return row ? this.playView(row) : null;
  }

  async stats(channel: ChannelRef): Promise<StatisticsAnswer> {
    const now = this.deps.now();
    const since = Math.max(0, now - RECENT_MS);
    const [recent, allTime] = await Promise.all([
      this.deps.store.stageStats(channel.id, since, TOP_MAX, MEMBERS_MAX),
      this.deps.store.stageStats(channel.id, 0, TOP_MAX, MEMBERS_MAX),
    ]);
    return { since, recent, allTime };
  }

  // -------------------------------------------------------------------------------------

  /** Runs a change; when it fails (nothing was stored), the play counts are as before. */
  private async guarded<T>(e: Entry, fn: () => Promise<T>): Promise<T> {
    const { play, accountedAt } = e;
    try {
      return await fn();
    } catch (err) {
      e.play = play;
      e.accountedAt = accountedAt;
      this.ending = [];
      throw err;
    }
  }

  private serial<T>(fn: () => Promise<T>): Promise<T> {
    const run = this.chain.then(fn, fn);
    this.chain = run.catch(() => undefined);
    return run;
  }

  private entry(channel: ChannelRef): Entry {
    let e = this.entries.get(channel.id);
    if (!e) {
      e = {
        state: idleStage(channel.id, channel.createdAt),
        play: null,
        accountedAt: this.deps.now(),
        endReported: null,
        endTimer: null,
        idleTimer: null,
      };
      this.entries.set(channel.id, e);
    }
    return e;
  }

  private async apply(channel: ChannelRef, by: string, cmd: StageCommand): Promise<StageState> {
    const e = this.entry(channel);
    const s = e.state;
    const now = this.deps.now();
    const cur = s.current;
    const pos = stagePosition(s, now);
    this.account(e, now);
    const isCurrent = (id: string | undefined) =>
      cur !== null && (id === undefined || id === cur.id);
    switch (cmd.type) {
      case 'play': {
        const item = await this.queueItem(cmd.media, by, now);
        const queue = cmd.clearQueue ? [] : s.queue;
        this.checkMix([item.media, ...queue.map((q) => q.media)]);
        return this.startItem(e, by, item, queue, 'replaced', now);
      }
      case 'add': {
        // On an empty stage the first item goes on at once rather than into the queue.
        const room = limits.queueMax - s.queue.length + (cur ? 0 : 1);
        if (cmd.items.length > room)
          throw new ApiFailure('queue_full', texts.queueFull, { room: Math.max(0, room) });
        const items: QueueItem[] = [];
        for (const m of cmd.items) items.push(await this.queueItem(m, by, now));
        this.checkMix([...(cur ? [cur] : []), ...s.queue, ...items].map((q) => q.media));
        const queue = cmd.mode === 'next' ? [...items, ...s.queue] : [...s.queue, ...items];
        if (cur) return this.commit(e, by, { ...s, queue }, now);
        // Nothing plays: the first of the queue starts.
        return this.startItem(e, by, queue[0]!, queue.slice(1), null, now);
      }
      case 'pause': {
        if (!isCurrent(cmd.itemId) || s.playback.status === 'paused') return s;
        return this.commit(e, by, { ...s, playback: pausedAt(pos, now) }, now);
      }
      case 'resume': {
        if (!cur) {
          if (cmd.itemId !== undefined || s.queue.length === 0) return s;
          return this.startItem(e, by, s.queue[0]!, s.queue.slice(1), null, now);
        }
        if (!isCurrent(cmd.itemId) || s.playback.status === 'playing') return s;
        const d = cur.media.durationMs;
        // At the very end, resuming starts the item again.
        const from = d !== null && pos >= d ? 0 : pos;
        const playback: Playback = {
          status: 'playing',
          positionMs: from,
          anchorMs: now + stageTiming.resumeLeadMs,
          rate: 1,
        };
        if (!e.play) e.play = this.newPlay(channel.id, cur, from, now);
        return this.commit(e, by, { ...s, playback }, now);
      }
      case 'seek': {
        if (!isCurrent(cmd.itemId)) return s;
        const d = cur!.media.durationMs;
        const to = d === null ? cmd.positionMs : Math.min(cmd.positionMs, d);
        const playback: Playback =
          s.playback.status === 'playing'
            ? { status: 'playing', positionMs: to, anchorMs: now + stageTiming.seekLeadMs, rate: 1 }
            : pausedAt(to, now);
        return this.commit(e, by, { ...s, playback }, now);
      }
      case 'skip': {
        if (!isCurrent(cmd.itemId)) return s;
        return this.advance(e, by, 'skipped', now);
      }
      case 'stop': {
        if (!cur) return s;
        this.endPlay(e, 'stopped', now);
        return this.commit(e, by, { ...s, current: null, playback: pausedAt(0, now) }, now);
      }
      case 'jump': {
        const i = s.queue.findIndex((q) => q.id === cmd.itemId);
        if (i < 0) {
          if (cur?.id === cmd.itemId) return s;
          throw new ApiFailure('not_found', texts.notQueued);
        }
        const queue = s.queue.filter((_, j) => j !== i);
        return this.startItem(e, by, s.queue[i]!, queue, 'replaced', now);
      }
      case 'remove': {
        if (cur?.id === cmd.itemId) return this.advance(e, by, 'skipped', now);
        const i = s.queue.findIndex((q) => q.id === cmd.itemId);
        if (i < 0) throw new ApiFailure('not_found', texts.notQueued);
        return this.commit(e, by, { ...s, queue: s.queue.filter((_, j) => j !== i) }, now);
      }
      case 'move': {
        const i = s.queue.findIndex((q) => q.id === cmd.itemId);
        if (i < 0) throw new ApiFailure('not_found', texts.notQueued);
        const to = Math.min(cmd.toIndex, s.queue.length - 1);
        if (to === i) return s;
        const queue = s.queue.filter((_, j) => j !== i);
        queue.splice(to, 0, s.queue[i]!);
        return this.commit(e, by, { ...s, queue }, now);
      }
      case 'clear': {
        if (s.queue.length === 0) return s;
        return this.commit(e, by, { ...s, queue: [] }, now);
      }
      case 'ended': {
        // Only a report about the item that plays, once it has begun, counts; and with a
        // known duration only near its end, so that one member's broken or shortened
        // player does not cut the item short for everybody.
        if (!isCurrent(cmd.itemId) || s.playback.status !== 'playing' || now < s.playback.anchorMs)
          return s;
        const d = cur!.media.durationMs;
        if (d !== null && pos < d - stageTiming.endedReportWindowMs) return s;
        if (e.endReported?.itemId !== cur!.id) {
          e.endReported = { itemId: cur!.id, at: now };
          this.plan(e);
        }
        return s;
      }
      case 'duration': {
        if (!isCurrent(cmd.itemId)) return s;
        const known = cur!.media.durationMs;
        if (known !== null && cmd.durationMs <= known + stageTiming.endedReportWindowMs) return s;
        const media: MediaItem = { ...cur!.media, durationMs: cmd.durationMs };
        if (e.play) e.play = { ...e.play, media };
        // A correction by a watcher's player, not a member's action: the stage keeps its author.
        return this.commit(e, s.updatedBy, { ...s, current: { ...cur!, media } }, now);
      }
    }
  }

  private async queueItem(req: MediaRequest, by: string, now: number): Promise<QueueItem> {
    const known = await this.deps.store.knownMedia(req.source, req.sourceId);
    const media = await mediaForRequest(req, known, this.deps.dumpert ?? null);
    if (!media)
      throw new ApiFailure('media_unavailable', texts.unavailable, { source: req.source });
    const start = req.startMs ?? 0;
    const d = media.durationMs;
    return {
      id: randomId(),
      media,
      addedBy: by,
      addedAt: now,
      startMs: d !== null && start >= d ? 0 : start,
    };
  }

  /** The stage holds Spotify tracks or other media, never both. */
  private checkMix(media: MediaItem[]): void {
    const spotify = media.filter((m) => m.source === 'spotify').length;
    if (spotify > 0 && spotify < media.length)
      throw new ApiFailure('stage_mixed_spotify', texts.mixed);
  }

  /** Makes the item current, starting after the start lead; the play before it ends with `reason`. */
  private async startItem(
    e: Entry,
    by: string | null,
    item: QueueItem,
    queue: QueueItem[],
    reason: PlayEnd | null,
    now: number,
  ): Promise<StageState> {
    if (reason) this.endPlay(e, reason, now);
    e.play = this.newPlay(e.state.channelId, item, item.startMs, now);
    const playback: Playback = {
      status: 'playing',
      positionMs: item.startMs,
      anchorMs: now + stageTiming.startLeadMs,
      rate: 1,
    };
    return this.commit(e, by, { current: item, playback, queue }, now);
  }

  /** The current play ends with `reason`; the first of the queue follows, or nothing. */
  private advance(e: Entry, by: string | null, reason: PlayEnd, now: number): Promise<StageState> {
    this.endPlay(e, reason, now);
    const [next, ...rest] = e.state.queue;
    if (next) return this.startItem(e, by, next, rest, null, now);
    return this.commit(e, by, { current: null, playback: pausedAt(0, now), queue: [] }, now);
  }

  private newPlay(channelId: string, item: QueueItem, from: number, now: number): PlayRow {
    return {
      id: this.playIds.next(now),
      channelId,
      media: item.media,
      addedBy: item.addedBy,
      startedAt: now,
      startMs: Math.round(from),
      positionMs: Math.round(from),
      playedMs: 0,
      endedAt: null,
      end: null,
    };
  }

  /** Counts the time played since the last count into the current play. */
  private account(e: Entry, now: number): void {
    const s = e.state;
    if (e.play && s.current && s.playback.status === 'playing' && now > e.accountedAt) {
      const from = stagePosition(s, e.accountedAt);
      const to = stagePosition(s, now);
      const played = Math.max(0, (to - from) / s.playback.rate);
      e.play = { ...e.play, playedMs: e.play.playedMs + played, positionMs: to };
    } else if (e.play && s.current) {
      e.play = { ...e.play, positionMs: stagePosition(s, now) };
    }
    e.accountedAt = Math.max(e.accountedAt, now);
  }

  /** Ends the current play (counted up to now); it is written with the next commit. */
  private endPlay(e: Entry, reason: PlayEnd, now: number): void {
    if (!e.play) return;
    const d = e.play.media.durationMs;
    const positionMs = reason === 'finished' && d !== null ? d : e.play.positionMs;
    this.ending.push({ ...e.play, positionMs, endedAt: now, end: reason });
    e.play = null;
  }

  /** Stores and broadcasts the next state; the state held changes only once it is stored. */
  private async commit(e: Entry, by: string | null, next: Next, now: number): Promise<StageState> {
    const before = e.state;
    const state: StageState = {
      channelId: before.channelId,
      rev: before.rev + 1,
      current: next.current,
      playback: next.playback,
      queue: next.queue,
      updatedBy: by,
      updatedAt: now,
    };
    const plays = [...this.ending, ...(e.play ? [e.play] : [])];
    this.ending = [];
    await this.deps.store.saveStage(
      { state, playId: e.play?.id ?? null, accountedAt: e.accountedAt },
      plays,
    );
    e.state = state;
    if (
      e.endReported &&
      (state.current?.id !== e.endReported.itemId || !samePlayback(before.playback, state.playback))
    )
      e.endReported = null;
    this.deps.publish({ type: 'stage.updated', stage: state });
    this.plan(e);
    return state;
  }

  private async interrupt(e: Entry, now: number): Promise<void> {
    const pos = stagePosition(e.state, now);
    this.account(e, now);
    this.endPlay(e, 'interrupted', now);
    await this.commit(e, null, { ...e.state, playback: pausedAt(pos, now) }, now);
  }

  private clearTimers(e: Entry): void {
    if (e.endTimer !== null) this.timers.clear(e.endTimer);
    if (e.idleTimer !== null) this.timers.clear(e.idleTimer);
    e.endTimer = null;
    e.idleTimer = null;
  }

  /**
   * Sets the timers of a stage: the move to the next item once the current one has ended
   * (by its known duration, or by a watcher's report) and the grace has passed, and the
   * pause once nobody has watched a playing stage for the idle time.
   */
  private plan(e: Entry): void {
    this.clearTimers(e);
    const s = e.state;
    if (this.closed || !s.current || s.playback.status !== 'playing') return;
    const now = this.deps.now();
    const rev = s.rev;
    const endAt = this.endAt(e);
    if (endAt < Infinity) {
      e.endTimer = this.timers.set(
        () => void this.onTimer(e, rev, 'end'),
        endAt + stageTiming.endGraceMs - now,
      );
    }
    if (this.deps.watchers(s.channelId).length === 0) {
      const since = Math.max(this.unwatchedSince.get(s.channelId) ?? this.startedAt, s.updatedAt);
      e.idleTimer = this.timers.set(
        () => void this.onTimer(e, rev, 'idle'),
        since + stageTiming.idlePauseMs - now,
      );
    }
  }

  private onTimer(e: Entry, rev: number, kind: 'end' | 'idle'): Promise<void> {
    return this.serial(async () => {
      if (this.closed || this.entries.get(e.state.channelId) !== e || e.state.rev !== rev) return;
      const s = e.state;
      if (!s.current || s.playback.status !== 'playing') return;
      const now = this.deps.now();
      this.account(e, now);
      if (kind === 'end') {
        if (now < this.endAt(e) + stageTiming.endGraceMs) return this.plan(e);
        await this.advance(e, null, 'finished', now);
        return;
      }
      if (this.deps.watchers(s.channelId).length > 0) return;
      const since = Math.max(this.unwatchedSince.get(s.channelId) ?? this.startedAt, s.updatedAt);
      if (now < since + stageTiming.idlePauseMs) return this.plan(e);
      const pos = stagePosition(s, now);
      this.endPlay(e, 'idle', now);
      await this.commit(e, null, { ...s, playback: pausedAt(pos, now) }, now);
    });
  }

  /** When the current item ends: by its known duration, or when a watcher reported it. */
  private endAt(e: Entry): number {
    const s = e.state;
    const d = s.current?.media.durationMs ?? null;
    let at = Infinity;
    if (d !== null)
      at = s.playback.anchorMs + Math.max(0, d - s.playback.positionMs) / s.playback.rate;
    if (e.endReported && e.endReported.itemId === s.current?.id)
      at = Math.min(at, e.endReported.at);
    return at;
  }

  /** A play as the log shows it; the one still going with its position and time up to now. */
  private playView(r: PlayRow): Play {
    let row = r;
    const e = this.entries.get(r.channelId);
    if (e?.play?.id === r.id) {
      const s = e.state;
      const now = this.deps.now();
      row = e.play;
      if (s.current && s.playback.status === 'playing' && now > e.accountedAt) {
        const from = stagePosition(s, e.accountedAt);
        const to = stagePosition(s, now);
        row = {
          ...row,
          positionMs: to,
          playedMs: row.playedMs + Math.max(0, (to - from) / s.playback.rate),
        };
      }
    }
    return {
      id: row.id,
      media: row.media,
      addedBy: row.addedBy,
      startedAt: row.startedAt,
      startMs: row.startMs,
      positionMs: Math.max(0, Math.round(row.positionMs)),
      playedMs: Math.max(0, Math.round(row.playedMs)),
      endedAt: row.endedAt,
      end: row.end,
    };
  }
}
