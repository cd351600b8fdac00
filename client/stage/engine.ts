import {
  stagePosition,
  stageTiming,
  type HistoryReportBody,
  type QueueItem,
  type StageCommand,
  type StageState,
} from '@jabberden/contract';
import { createStore, type StoreApi } from 'zustand/vanilla';
import {
  playerPosition,
  toStageError,
  type PlayerCapabilities,
  type PlayerKind,
  type PlayerRegistry,
  type PlayerSnapshot,
  type StageError,
  type StagePlayer,
} from './player.ts';

// The playback engine: keeps the local player on the stage's shared timeline.
// The service decides what plays and when; the engine only follows, nudging
// the player's rate or seeking it, and reports what only a player can know
// (the end of an item, its real duration, the member's own progress).

export type EnginePhase =
  'idle' | 'loading' | 'countdown' | 'playing' | 'paused' | 'ended' | 'failed' | 'unsupported';

export interface EngineView {
  channelId: string | null;
  itemId: string | null;
  phase: EnginePhase;
  /** Service time of a scheduled start, during `countdown`. */
  startsAt: number | null;
  error: StageError | null;
  /** How far the player lags while catching up is suspended. */
  behindMs: number | null;
  stalled: 'buffering' | 'advert' | null;
  video: boolean;
  preview: boolean;
}

export const emptyView = (channelId: string | null = null): EngineView => ({
  channelId,
  itemId: null,
  phase: 'idle',
  startsAt: null,
  error: null,
  behindMs: null,
  stalled: null,
  video: false,
  preview: false,
});

type TimerId = ReturnType<typeof setTimeout>;

export interface EngineTimers {
  setTimeout(run: () => void, ms: number): TimerId;
  clearTimeout(id: TimerId): void;
  setInterval(run: () => void, ms: number): TimerId;
  clearInterval(id: TimerId): void;
}

export interface EngineDeps {
  /** The service clock in ms. */
  serverNow(): number;
  /** Local monotonic time in ms, the time base of player snapshots. */
  localNow(): number;
  timers?: EngineTimers;
  players: PlayerRegistry;
  /** Where players show their picture. */
  container(): HTMLElement;
  /** Sends an engine report (`ended`, `duration`) for a channel. */
  command(channelId: string, command: StageCommand): Promise<unknown>;
  /** Writes the member's own progress. */
  putHistory(body: HistoryReportBody): Promise<unknown>;
}

export const SYNC = Object.freeze({
  driftCheckMs: 1000,
  rateAhead: 0.95,
  rateBehind: 1.05,
  seekCostMs: 400,
  seekCostMaxMs: 4000,
  latencyMs: 30,
  latencyMaxMs: 500,
  hardWindowMs: 15_000,
  hardLimit: 2,
  catchUpPauseMs: 30_000,
  leadMinMs: 1000,
  leadMaxMs: 4000,
  settleMs: 500,
  uselessMarginMs: 250,
  /** Rate changes found useless this often make a kind of player one without rate. */
  uselessLimit: 2,
  progressEveryMs: 30_000,
  progressMoveMs: 5000,
  /** Drift below this (or the seek threshold) after a seek tells its cost. */
  learnWindowMs: 1000,
});

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

const defaultTimers: EngineTimers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (id) => clearTimeout(id),
  setInterval: (run, ms) => setInterval(run, ms),
  clearInterval: (id) => clearInterval(id),
};

/** Figures learned per kind of player; they last as long as the engine. */
interface Learned {
  seekCostMs: number;
  playLatencyMs: number;
  resumeLatencyMs: number;
  uselessRate: number;
}

interface Nudge {
  at: number;
  driftMs: number;
  rate: number;
}

function samePlayback(a: StageState['playback'], b: StageState['playback']): boolean {
  return (
    a.status === b.status &&
    a.positionMs === b.positionMs &&
    a.anchorMs === b.anchorMs &&
    a.rate === b.rate
  );
}

function sameView(a: EngineView, b: EngineView): boolean {
  return (
    a.channelId === b.channelId &&
    a.itemId === b.itemId &&
    a.phase === b.phase &&
    a.startsAt === b.startsAt &&
    a.error?.code === b.error?.code &&
    a.error?.message === b.error?.message &&
    a.behindMs === b.behindMs &&
    a.stalled === b.stalled &&
    a.video === b.video &&
    a.preview === b.preview
  );
}

export class StageEngine {
  readonly view: StoreApi<EngineView> = createStore<EngineView>(() => emptyView());

  private readonly timers: EngineTimers;
  private readonly learned = new Map<string, Learned>();
  private volume = { volume: 0.8, muted: false };

  private channelId: string | null = null;
  private stage: StageState | null = null;
  private item: QueueItem | null = null;

  private player: StagePlayer | null = null;
  private kind: PlayerKind | null = null;
  private offPlayer: (() => void) | null = null;
  private lastSnapshot: PlayerSnapshot | null = null;
  private rate = 1;

  private loadToken = 0;
  private loadAbort: AbortController | null = null;
  private timer: TimerId | null = null;
  private drift: TimerId | null = null;

  // Per item; cleared by resetItem.
  private loaded = false;
  private playedOnce = false;
  private nudge: Nudge | null = null;
  private hardTimes: number[] = [];
  private catchUpUntil: number | null = null;
  private progressPoint: { at: number; positionMs: number } | null = null;
  private resyncing = false;
  private resumedAt: number | null = null;
  private measureSeek = false;
  private startedAt: number | null = null;
  private durationReported = false;
  private endReported = false;

  constructor(private readonly deps: EngineDeps) {
    this.timers = deps.timers ?? defaultTimers;
  }

  // --- inputs -------------------------------------------------------------

  /** Plays a channel's stage state; null for either plays nothing. */
  setStage(channelId: string | null, state: StageState | null): void {
    const stage = channelId === null ? null : state;
    if (channelId === this.channelId && stage === this.stage) return;
    const prev = this.stage;
    const sameItem =
      channelId === this.channelId &&
      stage !== null &&
      stage.current !== null &&
      this.item !== null &&
      stage.current.id === this.item.id;
    if (sameItem && prev !== null) {
      this.stage = stage;
      this.item = stage.current;
      if (!samePlayback(prev.playback, stage.playback)) this.applyPlayback();
      return;
    }
    this.resetItem();
    this.channelId = channelId;
    this.stage = stage;
    this.item = stage?.current ?? null;
    if (stage === null) this.destroyPlayer();
    if (this.item !== null) this.load();
    else this.publish(emptyView(channelId), true);
  }

  setVolume(volume: number, muted: boolean): void {
    this.volume = { volume: clamp(volume, 0, 1), muted };
    this.player?.setVolume(this.volume.volume, muted);
  }

  /** The stage area's retry action. */
  retry(): void {
    const view = this.view.getState();
    if (view.phase !== 'failed' || this.item === null) return;
    if (view.error?.code === 'needs_gesture' && this.loaded) {
      this.publish({ phase: 'loading', error: null });
      this.applyPlayback();
      return;
    }
    this.resetItem();
    this.load();
  }

  /** "Inhalen": end a suspended catch-up and seek to the shared position at once. */
  catchUp(): void {
    if (this.view.getState().phase !== 'playing' || !this.loaded || this.stage === null) return;
    const now = this.deps.localNow();
    this.catchUpUntil = null;
    this.hardTimes = [now];
    this.hardSeek(this.shared() + this.figures().seekCostMs);
    this.publish({ behindMs: null });
  }

  destroy(): void {
    this.resetItem();
    this.destroyPlayer();
    this.channelId = null;
    this.stage = null;
    this.item = null;
    this.publish(emptyView(), true);
  }

  /** What the engine learned about a kind of player (for the stage area's diagnostics and tests). */
  learnedFor(kindName: string): Readonly<Learned> {
    return { ...this.figuresOf(kindName) };
  }

  // --- items --------------------------------------------------------------

  private load(): void {
    const item = this.item;
    if (item === null || this.channelId === null) return;
    const kind = this.deps.players(item.media.playback.type);
    const base = { ...emptyView(this.channelId), itemId: item.id };
    if (kind === null) {
      this.destroyPlayer();
      this.publish({ ...base, phase: 'unsupported' }, true);
      return;
    }
    if (this.player === null || this.kind?.name !== kind.name) {
      this.destroyPlayer();
      const player = kind.create();
      this.player = player;
      this.kind = kind;
      this.rate = 1;
      player.mount(this.deps.container());
      player.setVolume(this.volume.volume, this.volume.muted);
      this.offPlayer = player.subscribe((s) => this.onSnapshot(player, s));
    }
    const player = this.player;
    this.publish({ ...base, phase: 'loading', video: player.capabilities.video }, true);
    const token = ++this.loadToken;
    const abort = new AbortController();
    this.loadAbort = abort;
    let loading: Promise<void>;
    try {
      loading = player.load(item.media, this.shared(), abort.signal);
    } catch (error) {
      loading = Promise.reject(error);
    }
    loading.then(
      () => {
        if (token !== this.loadToken) return;
        this.loadAbort = null;
        this.loaded = true;
        this.applyPlayback();
      },
      (error: unknown) => {
        if (token !== this.loadToken) return;
        this.loadAbort = null;
        this.fail(toStageError(error));
      },
    );
  }

  private resetItem(): void {
    this.progress(true);
    this.loadToken++;
    this.loadAbort?.abort();
    this.loadAbort = null;
    this.clearTimer();
    this.stopDrift();
    this.loaded = false;
    this.playedOnce = false;
    this.nudge = null;
    this.hardTimes = [];
    this.catchUpUntil = null;
    this.progressPoint = null;
    this.measureSeek = false;
    this.resumedAt = null;
    this.startedAt = null;
    this.durationReported = false;
    this.endReported = false;
    if (this.player !== null) {
      this.call(() => this.player?.pause());
      this.setRate(1);
    }
  }

  private destroyPlayer(): void {
    const player = this.player;
    if (player === null) return;
    this.offPlayer?.();
    this.offPlayer = null;
    this.player = null;
    this.kind = null;
    this.lastSnapshot = null;
    this.call(() => player.destroy());
  }

  // --- playback -----------------------------------------------------------

  private applyPlayback(): void {
    const { item, player, stage } = this;
    if (item === null || player === null || stage === null || !this.loaded) return;
    if (this.view.getState().phase === 'failed') return;
    this.clearTimer();
    const pb = stage.playback;
    const now = this.deps.serverNow();
    const tolerance = player.capabilities.toleranceMs;
    if (pb.status === 'paused') {
      this.stopDrift();
      this.call(() => player.pause());
      this.setRate(1);
      const s = this.shared(now);
      if (Math.abs(this.position() - s) > tolerance) this.call(() => player.seek(s));
      this.progress(true);
      this.publish({ phase: 'paused', startsAt: null, behindMs: null });
      return;
    }
    if (pb.anchorMs > now) {
      this.stopDrift();
      this.call(() => player.pause());
      this.setRate(1);
      if (Math.abs(this.position() - pb.positionMs) > tolerance)
        this.call(() => player.seek(pb.positionMs));
      this.publish({ phase: 'countdown', startsAt: pb.anchorMs, behindMs: null });
      const wait = Math.max(0, pb.anchorMs - now - this.figures().playLatencyMs);
      this.timer = this.timers.setTimeout(() => {
        this.timer = null;
        this.startPlaying(false);
      }, wait);
      return;
    }
    this.startPlaying(true);
  }

  private startPlaying(align: boolean): void {
    const player = this.player;
    const item = this.item;
    if (player === null || item === null) return;
    if (align) {
      const s = this.shared();
      if (Math.abs(this.position() - s) > this.effective().toleranceMs)
        this.hardSeek(s + this.figures().seekCostMs);
    }
    this.publish({ phase: 'playing', startsAt: null });
    this.startedAt = this.deps.localNow();
    this.playOn(player, item.id);
    this.startDrift();
  }

  /** Calls play; a refusal fails the engine if the item and player are still the same. */
  private playOn(player: StagePlayer, itemId: string): void {
    let playing: Promise<void>;
    try {
      playing = player.play();
    } catch (error) {
      playing = Promise.reject(error);
    }
    playing.catch((error: unknown) => {
      if (this.player === player && this.item?.id === itemId) this.fail(toStageError(error));
    });
  }

  private hardSeek(target: number): void {
    const player = this.player;
    if (player === null) return;
    const duration = this.duration();
    let p = Math.max(0, target);
    if (duration !== null) p = Math.min(p, duration);
    this.setRate(1);
    this.nudge = null;
    this.call(() => player.seek(p));
    this.measureSeek = true;
  }

  /** Pause, seek ahead by a lead and play again when the shared timeline gets there. */
  private resync(s: number): boolean {
    const player = this.player;
    const stage = this.stage;
    const item = this.item;
    if (player === null || stage === null || item === null) return false;
    const figures = this.figures();
    const lead = clamp(2 * figures.seekCostMs, SYNC.leadMinMs, SYNC.leadMaxMs);
    const duration = this.duration();
    if (duration !== null && s + lead >= duration) return false;
    this.setRate(1);
    this.nudge = null;
    this.call(() => player.pause());
    this.call(() => player.seek(s + lead));
    this.resyncing = true;
    const rate = stage.playback.rate > 0 ? stage.playback.rate : 1;
    const wait = Math.max(0, lead / rate - figures.resumeLatencyMs);
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      this.resyncing = false;
      this.resumedAt = this.deps.localNow();
      this.playOn(player, item.id);
    }, wait);
    return true;
  }

  private fail(error: StageError): void {
    this.clearTimer();
    this.stopDrift();
    this.startedAt = null;
    this.publish({ phase: 'failed', error, startsAt: null, behindMs: null, stalled: null });
  }

  // --- drift --------------------------------------------------------------

  private startDrift(): void {
    if (this.drift !== null) return;
    this.drift = this.timers.setInterval(() => this.checkDrift(), SYNC.driftCheckMs);
  }

  private stopDrift(): void {
    if (this.drift === null) return;
    this.timers.clearInterval(this.drift);
    this.drift = null;
  }

  private checkDrift(): void {
    const { player, stage, kind } = this;
    const phase = this.view.getState().phase;
    if (player === null || stage === null || kind === null) return;
    if (!this.loaded || this.resyncing || (phase !== 'playing' && phase !== 'ended')) return;
    const pb = stage.playback;
    const serverNow = this.deps.serverNow();
    if (pb.status !== 'playing' || serverNow < pb.anchorMs) return;

    this.progress(false);
    const snap = this.snap();
    if (snap.status !== 'playing') {
      this.nudge = null;
      // The member paused the embedded player itself: the stage still plays.
      if (snap.status === 'paused' && this.item !== null) this.playOn(player, this.item.id);
      return;
    }
    const effective = this.effective();
    const s = this.shared(serverNow);
    const duration = this.duration();
    if (duration !== null && s >= duration - effective.toleranceMs) return;

    const now = this.deps.localNow();
    const d = playerPosition(snap, now) - s;
    const figures = this.figuresOf(kind.name);

    if (this.measureSeek) {
      this.measureSeek = false;
      if (Math.abs(d) < Math.max(player.capabilities.seekThresholdMs, SYNC.learnWindowMs))
        figures.seekCostMs = clamp(figures.seekCostMs - d, 0, SYNC.seekCostMaxMs);
    }
    if (this.resumedAt !== null) {
      if (now - this.resumedAt < SYNC.settleMs) return;
      if (Math.abs(d) < SYNC.learnWindowMs)
        figures.resumeLatencyMs = clamp(figures.resumeLatencyMs - d, 0, SYNC.latencyMaxMs);
      this.resumedAt = null;
    }
    if (this.nudge !== null) {
      const expected = this.nudge.driftMs + (this.nudge.rate - 1) * (now - this.nudge.at);
      if (expected - d > SYNC.uselessMarginMs) figures.uselessRate++;
      this.nudge = null;
    }
    this.correct(d, s, now);
  }

  private correct(d: number, s: number, now: number): void {
    const effective = this.effective();
    const abs = Math.abs(d);
    if (abs <= effective.toleranceMs) {
      if (this.rate !== 1) {
        this.setRate(1);
        this.nudge = { at: now, driftMs: d, rate: 1 };
      }
      this.publish({ behindMs: null });
      return;
    }
    if (effective.rate !== 'none' && abs < effective.seekThresholdMs) {
      const rate = d > 0 ? SYNC.rateAhead : SYNC.rateBehind;
      this.setRate(rate);
      this.nudge = { at: now, driftMs: d, rate };
      this.publish({ behindMs: null });
      return;
    }
    if (this.catchUpUntil !== null && now < this.catchUpUntil) {
      if (this.rate !== 1) this.setRate(1);
      this.publish({ behindMs: Math.round(-d) });
      return;
    }
    this.catchUpUntil = null;
    this.hardTimes = this.hardTimes.filter((t) => now - t < SYNC.hardWindowMs);
    this.hardTimes.push(now);
    if (this.hardTimes.length >= SYNC.hardLimit) {
      this.catchUpUntil = now + SYNC.catchUpPauseMs;
      this.hardTimes = [];
    }
    const resynced = this.rateUseless() && this.resync(s);
    if (!resynced) this.hardSeek(s + this.figures().seekCostMs);
    this.publish({ behindMs: null });
  }

  // --- player snapshots ---------------------------------------------------

  private onSnapshot(player: StagePlayer, snap: PlayerSnapshot): void {
    if (player !== this.player) return;
    this.lastSnapshot = snap;
    if (snap.status === 'failed' && snap.error !== null) {
      this.fail(toStageError(snap.error));
      return;
    }
    if (!this.loaded || this.item === null || this.channelId === null) return;
    const item = this.item;
    const channelId = this.channelId;

    if (snap.status === 'playing') {
      this.playedOnce = true;
      if (this.startedAt !== null && this.kind !== null) {
        const took = snap.at - this.startedAt;
        if (took >= 0) {
          const figures = this.figuresOf(this.kind.name);
          figures.playLatencyMs = clamp((figures.playLatencyMs + took) / 2, 0, SYNC.latencyMaxMs);
        }
        this.startedAt = null;
      }
      const view = this.view.getState();
      if (view.phase === 'failed' && view.error?.code === 'needs_gesture') {
        // The member clicked inside the embedded player: that click allows playing.
        this.publish({ phase: 'loading', error: null });
        this.applyPlayback();
      }
    }

    if (snap.durationMs !== null && !this.durationReported) {
      const ms = Math.round(snap.durationMs);
      const known = item.media.durationMs;
      if (
        ms >= 1000 &&
        ms <= stageTiming.maxDurationMs &&
        (known === null || ms > known + stageTiming.endedReportWindowMs)
      ) {
        this.durationReported = true;
        this.report(channelId, { type: 'duration', itemId: item.id, durationMs: ms });
      }
    }

    if (
      snap.status === 'ended' &&
      !this.endReported &&
      this.stage?.playback.status === 'playing' &&
      this.view.getState().phase === 'playing'
    ) {
      this.progress(true);
      this.endReported = true;
      this.report(channelId, { type: 'ended', itemId: item.id });
      this.publish({ phase: 'ended' });
    }

    const stalled = snap.status === 'buffering' || snap.status === 'advert' ? snap.status : null;
    if (stalled !== null) this.nudge = null;
    if (this.view.getState().phase !== 'failed') this.publish({ stalled, preview: snap.preview });
    else this.publish({ preview: snap.preview });
  }

  // --- progress -----------------------------------------------------------

  private progress(forced: boolean): void {
    const { item, player } = this;
    if (item === null || player === null || !this.loaded || !this.playedOnce) return;
    const snap = this.snap();
    const duration = snap.durationMs ?? item.media.durationMs;
    const ended = snap.status === 'ended';
    const positionMs = Math.round(
      ended && duration !== null ? duration : playerPosition(snap, this.deps.localNow()),
    );
    const now = this.deps.localNow();
    const point = this.progressPoint;
    if (!forced && point === null) {
      this.progressPoint = { at: now, positionMs };
      return;
    }
    if (!forced && point !== null && now - point.at < SYNC.progressEveryMs) return;
    if (point !== null) {
      const moved = Math.abs(positionMs - point.positionMs);
      if (moved === 0 || (moved < SYNC.progressMoveMs && !ended)) return;
    } else if (positionMs < SYNC.progressMoveMs) return;
    this.progressPoint = { at: now, positionMs };
    const body: HistoryReportBody = {
      source: item.media.source,
      sourceId: item.media.sourceId,
      positionMs: Math.max(0, positionMs),
      durationMs: duration === null ? null : Math.max(1, Math.round(duration)),
    };
    this.deps.putHistory(body).catch(() => {});
  }

  // --- helpers ------------------------------------------------------------

  private report(channelId: string, command: StageCommand): void {
    // Fire and forget: the service moves the stage on, or the next member reports it.
    this.deps.command(channelId, command).catch(() => {});
  }

  private shared(serverNow: number = this.deps.serverNow()): number {
    return this.stage === null ? 0 : stagePosition(this.stage, serverNow);
  }

  private snap(): PlayerSnapshot {
    return (
      this.player?.snapshot() ??
      this.lastSnapshot ?? {
        status: 'idle',
        positionMs: 0,
        at: this.deps.localNow(),
        durationMs: null,
        rate: 1,
        preview: false,
        error: null,
      }
    );
  }

  private position(): number {
    return playerPosition(this.snap(), this.deps.localNow());
  }

  /** The media's duration, else the player's, else null. */
  private duration(): number | null {
    return this.item?.media.durationMs ?? this.snap().durationMs ?? null;
  }

  private figuresOf(kindName: string): Learned {
    let figures = this.learned.get(kindName);
    if (figures === undefined) {
      figures = {
        seekCostMs: SYNC.seekCostMs,
        playLatencyMs: SYNC.latencyMs,
        resumeLatencyMs: SYNC.latencyMs,
        uselessRate: 0,
      };
      this.learned.set(kindName, figures);
    }
    return figures;
  }

  private figures(): Learned {
    return this.figuresOf(this.kind?.name ?? '');
  }

  private rateUseless(): boolean {
    return this.kind !== null && this.figuresOf(this.kind.name).uselessRate >= SYNC.uselessLimit;
  }

  private effective(): PlayerCapabilities {
    const caps = this.player?.capabilities ?? {
      rate: 'none',
      toleranceMs: 0,
      seekThresholdMs: 0,
      video: false,
    };
    if (!this.rateUseless()) return caps;
    return { ...caps, rate: 'none', seekThresholdMs: caps.toleranceMs };
  }

  private setRate(rate: number): void {
    const player = this.player;
    if (player === null) return;
    this.rate = rate;
    this.call(() => player.setRate(rate));
  }

  private clearTimer(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
    this.resyncing = false;
  }

  /** A player method that throws must not take the engine down with it. */
  private call(run: () => void): void {
    try {
      run();
    } catch {
      // The player reports its own failure through a snapshot.
    }
  }

  private publish(fields: Partial<EngineView>, replace = false): void {
    const current = this.view.getState();
    const next = replace ? { ...emptyView(), ...fields } : { ...current, ...fields };
    if (!sameView(current, next)) this.view.setState(next, true);
  }
}
