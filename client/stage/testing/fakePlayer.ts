import type { MediaItem } from '@jabberden/contract';
import type {
  PlayerCapabilities,
  PlayerKind,
  PlayerSnapshot,
  PlayerStatus,
  StagePlayer,
} from '../player.ts';

// A player on a model timeline: a seek takes `seekDelayMs` before the picture
// moves on, a start takes `startDelayMs`, and `speed` scales how fast it really
// plays (a slow machine), with or without honouring rate changes.

export const CAPS = {
  youtube: { rate: 'steps', toleranceMs: 150, seekThresholdMs: 1500, video: true },
  soundcloud: { rate: 'none', toleranceMs: 400, seekThresholdMs: 400, video: false },
  element: { rate: 'fine', toleranceMs: 150, seekThresholdMs: 1500, video: true },
} satisfies Record<string, PlayerCapabilities>;

interface Deferred {
  resolve(): void;
  reject(error: unknown): void;
}

export interface FakeOptions {
  now: () => number;
  seekDelayMs?: number;
  startDelayMs?: number;
  speed?: number;
  honoursRate?: boolean;
  /** Loads wait for `finishLoad` instead of completing at once. */
  manualLoad?: boolean;
  durationMs?: number | null;
}

export class FakePlayer implements StagePlayer {
  status: PlayerStatus = 'idle';
  private base = 0;
  private at = 0;
  requestedRate = 1;
  durationMs: number | null;
  preview = false;
  readonly calls: string[] = [];
  readonly seeks: number[] = [];
  readonly rates: number[] = [];
  loadStarts: number[] = [];
  loadSignal: AbortSignal | null = null;
  playCount = 0;
  destroyed = false;
  volume: [number, boolean] | null = null;
  container: HTMLElement | null = null;
  private pendingLoads: Deferred[] = [];
  playResult: (() => Promise<void>) | null = null;
  private listeners = new Set<(s: PlayerSnapshot) => void>();

  constructor(
    readonly capabilities: PlayerCapabilities,
    readonly options: FakeOptions,
  ) {
    this.durationMs = options.durationMs ?? null;
  }

  private get speed(): number {
    const own = this.options.speed ?? 1;
    return (this.options.honoursRate ?? true) ? own * this.requestedRate : own;
  }

  /** The true position now. */
  position(): number {
    const now = this.options.now();
    if (this.status !== 'playing') return this.base;
    return this.base + Math.max(0, now - this.at) * this.speed;
  }

  /** Moves the picture by `ms` at once (drift injected by a test). */
  shift(ms: number): void {
    this.base = this.position() + ms;
    this.at = Math.max(this.at, this.options.now());
  }

  private freeze(): void {
    this.base = this.position();
    this.at = Math.max(this.at, this.options.now());
  }

  mount(container: HTMLElement): void {
    this.container = container;
  }

  load(_media: MediaItem, startMs: number, signal: AbortSignal): Promise<void> {
    this.calls.push('load');
    this.loadStarts.push(startMs);
    this.loadSignal = signal;
    this.status = 'loading';
    this.base = startMs;
    this.at = this.options.now();
    return new Promise<void>((resolve, reject) => {
      const ready = () => {
        this.status = 'paused';
        resolve();
      };
      if (this.options.manualLoad) this.pendingLoads.push({ resolve: ready, reject });
      else ready();
    });
  }

  /** Completes the oldest load still waiting. */
  finishLoad(error?: unknown): void {
    const pending = this.pendingLoads.shift();
    if (error === undefined) pending?.resolve();
    else pending?.reject(error);
  }

  play(): Promise<void> {
    this.calls.push('play');
    this.playCount++;
    if (this.playResult) return this.playResult();
    if (this.status !== 'playing') {
      this.freeze();
      this.status = 'playing';
      this.at = this.options.now() + (this.options.startDelayMs ?? 0);
      this.emit();
    }
    return Promise.resolve();
  }

  pause(): void {
    this.calls.push('pause');
    if (this.status === 'playing') {
      this.freeze();
      this.status = 'paused';
    }
  }

  seek(positionMs: number): void {
    this.calls.push('seek');
    this.seeks.push(positionMs);
    this.base = positionMs;
    this.at = this.options.now() + (this.options.seekDelayMs ?? 0);
  }

  setRate(rate: number): void {
    if (rate === this.requestedRate) return;
    this.freeze();
    this.rates.push(rate);
    this.requestedRate = rate;
  }

  setVolume(volume: number, muted: boolean): void {
    this.volume = [volume, muted];
  }

  snapshot(): PlayerSnapshot {
    const now = this.options.now();
    return {
      status: this.status,
      positionMs: this.position(),
      at: this.status === 'playing' ? Math.max(now, this.at) : now,
      durationMs: this.durationMs,
      rate: this.speed,
      preview: this.preview,
      error: null,
    };
  }

  /** Tells the engine a snapshot, optionally with a status of the test's choosing. */
  emit(over: Partial<PlayerSnapshot> = {}): void {
    const snap = { ...this.snapshot(), ...over };
    for (const l of [...this.listeners]) l(snap);
  }

  setStatus(status: PlayerStatus): void {
    this.freeze();
    this.status = status;
    this.emit();
  }

  subscribe(listener: (s: PlayerSnapshot) => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  destroy(): void {
    this.destroyed = true;
    while (this.pendingLoads.length > 0)
      this.finishLoad({ code: 'unknown', message: 'De speler is weg.' });
  }
}

/** A kind that keeps the players it made. */
export function fakeKind(
  name: string,
  caps: PlayerCapabilities,
  options: FakeOptions,
): PlayerKind & { made: FakePlayer[]; last(): FakePlayer } {
  const made: FakePlayer[] = [];
  return {
    name,
    made,
    create() {
      const p = new FakePlayer(caps, options);
      made.push(p);
      return p;
    },
    last() {
      const p = made[made.length - 1];
      if (!p) throw new Error('no player made');
      return p;
    },
  };
}
