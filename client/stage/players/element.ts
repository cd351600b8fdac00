import type { MediaItem } from '@jabberden/contract';
import type {
  PlayerCapabilities,
  PlayerSnapshot,
  PlayerStatus,
  StageError,
  StagePlayer,
} from '../player.ts';
import type { HlsInstance, HlsLibrary } from './hls.ts';
import { candidatesFor, HLS_TYPE, type Candidate, type SourceEnv } from './sources.ts';
import { PLAYER_TEXTS, stageError } from './texts.ts';

// The element player: HLS streams and files in one video element. A load tries the
// sources one after the other; the picture is fitted into the stage.

export const ELEMENT_CAPS: PlayerCapabilities = Object.freeze({
  rate: 'fine',
  toleranceMs: 150,
  seekThresholdMs: 1500,
  video: true,
});

const WAIT = { metadataMs: 15_000, seekMs: 15_000, canPlayMs: 5_000, tickMs: 250 } as const;
/** Closer than this to the requested start the element is left where it is. */
const START_SLACK_S = 0.05;
const HAVE_METADATA = 1;
const HAVE_FUTURE_DATA = 3;

const STATE_EVENTS = [
  'loadedmetadata',
  'durationchange',
  'canplay',
  'canplaythrough',
  'play',
  'playing',
  'pause',
  'waiting',
  'seeking',
  'seeked',
  'ratechange',
  'ended',
  'emptied',
] as const;

export interface ElementFacts {
  error: boolean;
  loading: boolean;
  hasSource: boolean;
  ended: boolean;
  paused: boolean;
  seeking: boolean;
  readyState: number;
}

export function elementStatus(f: ElementFacts): PlayerStatus {
  if (f.error) return 'failed';
  if (f.loading) return 'loading';
  if (!f.hasSource) return 'idle';
  if (f.ended) return 'ended';
  if (f.paused) return 'paused';
  if (f.seeking || f.readyState < HAVE_FUTURE_DATA) return 'buffering';
  return 'playing';
}

export interface ElementPlayerDeps {
  /** Mode and platform of this client (fixed by the bridge). */
  env: () => Omit<SourceEnv, 'nativeHls'>;
  hls: () => Promise<HlsLibrary>;
  createElement?: () => HTMLVideoElement;
  now?: () => number;
}

/** Why an attempt stopped: this source did not work, or the load as a whole ended. */
const NEXT = Symbol('next source');
type Stop = typeof NEXT | 'aborted' | 'gone';

export class ElementPlayer implements StagePlayer {
  readonly capabilities = ELEMENT_CAPS;
  private readonly el: HTMLVideoElement;
  private readonly now: () => number;
  private hlsInstance: HlsInstance | null = null;
  private hasSource = false;
  private loading = false;
  private error: StageError | null = null;
  private muted = false;
  private destroyed = false;
  private loadToken = 0;
  private loadAbort: AbortController | null = null;
  /** Ends the wait of the running attempt when the source fails. */
  private failAttempt: (() => void) | null = null;
  private attemptBroken = false;
  private tick: ReturnType<typeof setInterval> | null = null;
  private readonly listeners = new Set<(s: PlayerSnapshot) => void>();

  constructor(private readonly deps: ElementPlayerDeps) {
    this.now = deps.now ?? (() => performance.now());
    const el = (deps.createElement ?? (() => document.createElement('video')))();
    el.playsInline = true;
    el.preload = 'auto';
    el.disablePictureInPicture = true;
    el.style.width = '100%';
    el.style.height = '100%';
    el.style.objectFit = 'contain';
    // Marks the stage's picture among other media elements (diagnostics and browser tests).
    el.dataset.stagePlayer = 'element';
    for (const type of STATE_EVENTS) el.addEventListener(type, this.onState);
    el.addEventListener('error', this.onError);
    this.el = el;
  }

  private readonly onState = () => this.emit();

  private readonly onError = () => this.sourceFailed();

  /** The element or the HLS library gave up on the source. */
  private sourceFailed(): void {
    if (this.loading) {
      if (this.failAttempt) this.failAttempt();
      else this.attemptBroken = true;
    } else if (this.hasSource && this.error === null) {
      this.error = stageError('network', PLAYER_TEXTS.elementStutter);
      this.emit();
    }
  }

  mount(container: HTMLElement): void {
    container.appendChild(this.el);
  }

  async load(media: MediaItem, startMs: number, signal: AbortSignal): Promise<void> {
    if (this.destroyed) throw stageError('unknown', PLAYER_TEXTS.gone);
    this.loadAbort?.abort('aborted');
    const token = ++this.loadToken;
    const inner = new AbortController();
    this.loadAbort = inner;
    const onAbort = () => inner.abort('aborted');
    if (signal.aborted) onAbort();
    else signal.addEventListener('abort', onAbort, { once: true });
    this.loading = true;
    this.error = null;
    this.emit();
    const current = () => token === this.loadToken && !this.destroyed;
    try {
      const candidates = candidatesFor(media.playback, {
        ...this.deps.env(),
        nativeHls: this.el.canPlayType(HLS_TYPE) !== '',
      });
      for (const candidate of candidates) {
        this.teardown();
        try {
          await this.attempt(candidate, Math.max(0, startMs) / 1000, inner.signal);
          this.loading = false;
          this.emit();
          return;
        } catch (stop) {
          if (stop !== NEXT) throw stop;
        }
      }
      if (current()) this.teardown();
      throw stageError('network', PLAYER_TEXTS.elementUnreachable);
    } catch (stop) {
      const error =
        stop === 'gone' || (this.destroyed && stop !== 'aborted')
          ? stageError('unknown', PLAYER_TEXTS.gone)
          : stop === 'aborted'
            ? stageError('unknown', PLAYER_TEXTS.aborted)
            : (stop as StageError);
      if (current()) {
        this.loading = false;
        if (stop === 'aborted') this.teardown();
        else this.error = error;
        this.emit();
      }
      throw error;
    } finally {
      signal.removeEventListener('abort', onAbort);
      if (this.loadAbort === inner) this.loadAbort = null;
    }
  }

  private async attempt(candidate: Candidate, start: number, signal: AbortSignal): Promise<void> {
    const el = this.el;
    if (candidate.via === 'hls') {
      let lib: HlsLibrary;
      try {
        lib = await this.deps.hls();
      } catch {
        throw NEXT;
      }
      if (signal.aborted) throw signal.reason as Stop;
      if (!lib.isSupported()) throw NEXT;
      const hls = lib.create(start);
      this.hlsInstance = hls;
      hls.onFatal(() => {
        if (this.hlsInstance === hls) this.sourceFailed();
      });
      hls.attachMedia(el);
      hls.loadSource(candidate.url);
    } else {
      el.src = candidate.url;
      el.load();
    }
    this.hasSource = true;
    if (el.readyState < HAVE_METADATA) await this.wait('loadedmetadata', WAIT.metadataMs, signal);
    if (Math.abs(el.currentTime - start) > START_SLACK_S) {
      el.currentTime = start;
      await this.wait('seeked', WAIT.seekMs, signal);
    }
    // Not yet able to play ahead: give it a moment, then go on regardless.
    if (el.readyState < HAVE_FUTURE_DATA) await this.wait('canplay', WAIT.canPlayMs, signal, true);
  }

  private wait(
    event: string,
    ms: number,
    signal: AbortSignal,
    timeoutIsFine = false,
  ): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      const el = this.el;
      let timer: ReturnType<typeof setTimeout> | null = null;
      const finish = (then: () => void) => {
        if (timer !== null) clearTimeout(timer);
        el.removeEventListener(event, ok);
        signal.removeEventListener('abort', aborted);
        this.failAttempt = null;
        then();
      };
      const ok = () => finish(resolve);
      const failed = () => finish(() => reject(NEXT));
      const aborted = () => finish(() => reject(signal.reason as Stop));
      if (signal.aborted) return aborted();
      if (this.attemptBroken) return failed();
      el.addEventListener(event, ok);
      signal.addEventListener('abort', aborted);
      this.failAttempt = failed;
      timer = setTimeout(() => (timeoutIsFine ? ok() : failed()), ms);
    });
  }

  /** Drops the source and the HLS instance so that the next attempt starts clean. */
  private teardown(): void {
    this.failAttempt = null;
    this.attemptBroken = false;
    const hls = this.hlsInstance;
    this.hlsInstance = null;
    hls?.destroy();
    if (this.hasSource || this.el.getAttribute('src') !== null) {
      this.hasSource = false;
      this.el.removeAttribute('src');
      this.el.load();
    }
  }

  async play(): Promise<void> {
    if (this.destroyed) return;
    const el = this.el;
    try {
      await el.play();
      return;
    } catch (failure) {
      const name = (failure as { name?: unknown } | null)?.name;
      // Interrupted by a pause or a new source: nothing went wrong.
      if (name === 'AbortError') return;
      if (name !== 'NotAllowedError') throw stageError('network', PLAYER_TEXTS.elementStutter);
    }
    // No sound without a gesture: start muted, then give the member's mute back.
    let started = true;
    el.muted = true;
    try {
      await el.play();
    } catch {
      started = false;
    }
    el.muted = this.muted;
    if (started && !el.paused) return;
    throw stageError('needs_gesture', PLAYER_TEXTS.elementGesture);
  }

  pause(): void {
    this.el.pause();
  }

  seek(positionMs: number): void {
    if (!this.hasSource) return;
    this.el.currentTime = Math.max(0, positionMs) / 1000;
  }

  setRate(rate: number): void {
    if (Number.isFinite(rate) && rate > 0) this.el.playbackRate = rate;
  }

  setVolume(volume: number, muted: boolean): void {
    this.muted = muted;
    this.el.volume = Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
    this.el.muted = muted;
  }

  snapshot(): PlayerSnapshot {
    const el = this.el;
    const d = el.duration;
    return {
      status: elementStatus({
        error: this.error !== null,
        loading: this.loading,
        hasSource: this.hasSource,
        ended: el.ended,
        paused: el.paused,
        seeking: el.seeking,
        readyState: el.readyState,
      }),
      positionMs: (Number.isFinite(el.currentTime) ? el.currentTime : 0) * 1000,
      at: this.now(),
      durationMs: Number.isFinite(d) && d > 0 ? d * 1000 : null,
      rate: el.playbackRate,
      preview: false,
      error: this.error,
    };
  }

  subscribe(listener: (s: PlayerSnapshot) => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  private emit(): void {
    if (this.destroyed) return;
    const snap = this.snapshot();
    this.el.dataset.status = snap.status;
    if (snap.error) this.el.dataset.error = snap.error.message;
    else delete this.el.dataset.error;
    if (snap.status === 'playing') {
      this.tick ??= setInterval(() => this.emit(), WAIT.tickMs);
    } else if (this.tick !== null) {
      clearInterval(this.tick);
      this.tick = null;
    }
    for (const l of [...this.listeners]) l(snap);
  }

  destroy(): void {
    if (this.destroyed) return;
    this.loadAbort?.abort('gone');
    this.destroyed = true;
    if (this.tick !== null) clearInterval(this.tick);
    this.tick = null;
    this.listeners.clear();
    for (const type of STATE_EVENTS) this.el.removeEventListener(type, this.onState);
    this.el.removeEventListener('error', this.onError);
    this.teardown();
    this.el.remove();
  }
}
