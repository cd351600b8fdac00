import type { MediaItem } from '@jabberden/contract';
import {
  playerPosition,
  type PlayerCapabilities,
  type PlayerSnapshot,
  type StageError,
  type StagePlayer,
} from '../player.ts';
import {
  embedIdOf,
  readPageMessage,
  type ClientMessage,
  type EmbedProvider,
  type PageMessage,
  type Tag,
} from './messages.ts';
import { embedErrorMessage, PLAYER_TEXTS, stageError } from './texts.ts';

// The embedded player: the service's player page for YouTube or SoundCloud in a frame,
// driven only through window messages with that frame and the page's origin.

export const EMBED_CAPS: Record<EmbedProvider, PlayerCapabilities> = Object.freeze({
  youtube: Object.freeze({ rate: 'steps', toleranceMs: 150, seekThresholdMs: 1500, video: true }),
  soundcloud: Object.freeze({ rate: 'none', toleranceMs: 400, seekThresholdMs: 400, video: false }),
});

export const EMBED_WAIT = { loadMs: 20_000, playMs: 5_000 } as const;
const RATE = { min: 0.5, max: 2 } as const;

export interface EmbeddedPlayerDeps {
  provider: EmbedProvider;
  /** The player page's address (on the service's origin). */
  pageUrl: string;
  /** Where page messages arrive (the client's window). */
  messages?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  createFrame?: () => HTMLIFrameElement;
  /** Local monotonic time. */
  now?: () => number;
  /** Local wall-clock time, to age the page's timestamps. */
  wallNow?: () => number;
}

interface Pending {
  resolve(): void;
  reject(error: StageError): void;
  timer: ReturnType<typeof setTimeout>;
}

const idle = (at: number): PlayerSnapshot => ({
  status: 'idle',
  positionMs: 0,
  at,
  durationMs: null,
  rate: 1,
  preview: false,
  error: null,
});

export class EmbeddedPlayer implements StagePlayer {
  readonly capabilities: PlayerCapabilities;
  private readonly frame: HTMLIFrameElement;
  private readonly origin: string;
  private readonly now: () => number;
  private readonly wallNow: () => number;
  private readonly messages: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  private ready = false;
  private tag: Tag = 'jabberden';
  private id: string | null = null;
  private pastLoading = false;
  private requestedStart = 0;
  private wantsPlay = false;
  private rate = 1;
  private volume: { volume: number; muted: boolean } | null = null;
  private snap: PlayerSnapshot;
  private pendingLoad: Pending | null = null;
  private pendingPlay: Pending | null = null;
  private destroyed = false;
  private readonly listeners = new Set<(s: PlayerSnapshot) => void>();

  constructor(private readonly deps: EmbeddedPlayerDeps) {
    this.capabilities = EMBED_CAPS[deps.provider];
    this.now = deps.now ?? (() => performance.now());
    this.wallNow = deps.wallNow ?? (() => Date.now());
    this.origin = new URL(deps.pageUrl).origin;
    this.snap = idle(this.now());
    const frame = (deps.createFrame ?? (() => document.createElement('iframe')))();
    frame.title =
      deps.provider === 'youtube' ? PLAYER_TEXTS.youtubeFrame : PLAYER_TEXTS.soundcloudFrame;
    frame.allow = 'autoplay; encrypted-media; fullscreen';
    frame.allowFullscreen = true;
    frame.referrerPolicy = 'strict-origin-when-cross-origin';
    frame.style.width = '100%';
    frame.style.height = '100%';
    frame.style.border = '0';
    frame.src = deps.pageUrl;
    this.frame = frame;
    this.messages = deps.messages ?? window;
    this.messages.addEventListener('message', this.onMessage);
  }

  private readonly onMessage = (event: MessageEvent) => {
    if (this.destroyed) return;
    // Only our own frame, and only from the page's origin.
    if (event.source === null || event.source !== this.frame.contentWindow) return;
    if (event.origin !== this.origin) return;
    const read = readPageMessage(event.data);
    if (read === null) return;
    this.handle(read.message, read.tag);
  };

  private post(message: ClientMessage): void {
    if (!this.ready || this.destroyed) return;
    this.frame.contentWindow?.postMessage({ [this.tag]: 1, ...message }, this.origin);
  }

  private handle(message: PageMessage, tag: Tag): void {
    if (message.type === 'ready') {
      if (message.provider !== this.deps.provider) return;
      this.ready = true;
      this.tag = tag;
      // A page that (re)starts is brought back to where this player is.
      if (this.volume !== null) this.post({ type: 'volume', ...this.volume });
      if (this.rate !== 1) this.post({ type: 'rate', rate: this.rate });
      if (this.id !== null) {
        const startMs = this.pastLoading
          ? Math.max(0, Math.round(playerPosition(this.snap, this.now())))
          : this.requestedStart;
        this.post({ type: 'load', id: this.id, startMs, play: this.wantsPlay });
      }
      return;
    }
    if (message.id !== this.id) return;
    if (message.type === 'error') {
      const error = stageError(message.code, embedErrorMessage(message.code, this.deps.provider));
      this.snap = { ...this.snap, status: 'failed', at: this.now(), error };
      const load = this.pendingLoad;
      const play = this.pendingPlay;
      this.pendingLoad = this.pendingPlay = null;
      if (load) clearTimeout(load.timer);
      if (play) clearTimeout(play.timer);
      load?.reject(error);
      play?.reject(error);
      // A failed load is told by its answer; a failure later by the snapshot.
      if (!load) this.emit();
      return;
    }
    const age = Math.max(0, this.wallNow() - message.at);
    this.snap = {
      status: message.status,
      positionMs: message.positionMs,
      at: this.now() - age,
      durationMs: message.durationMs,
      rate: message.rate,
      preview: message.preview,
      error: null,
    };
    if (message.status === 'paused' || message.status === 'playing' || message.status === 'ended') {
      this.pastLoading = true;
      this.settle('pendingLoad');
    }
    if (message.status === 'playing') this.settle('pendingPlay');
    this.emit();
  }

  private settle(which: 'pendingLoad' | 'pendingPlay'): void {
    const pending = this[which];
    if (!pending) return;
    this[which] = null;
    clearTimeout(pending.timer);
    pending.resolve();
  }

  private failLoad(error: StageError): void {
    const pending = this.pendingLoad;
    if (!pending) return;
    this.pendingLoad = null;
    clearTimeout(pending.timer);
    pending.reject(error);
  }

  mount(container: HTMLElement): void {
    container.appendChild(this.frame);
  }

  load(media: MediaItem, startMs: number, signal: AbortSignal): Promise<void> {
    if (this.destroyed) return Promise.reject(stageError('unknown', PLAYER_TEXTS.gone));
    this.failLoad(stageError('unknown', PLAYER_TEXTS.aborted));
    const id = embedIdOf(media.playback);
    if (id === null)
      return Promise.reject(
        stageError('unknown', embedErrorMessage('unknown', this.deps.provider)),
      );
    this.id = id;
    this.pastLoading = false;
    this.requestedStart = Math.max(0, Math.round(startMs));
    this.wantsPlay = false;
    this.snap = { ...idle(this.now()), status: 'loading', positionMs: this.requestedStart };
    this.emit();
    return new Promise<void>((resolve, reject) => {
      const onAbort = () => {
        if (this.pendingLoad === pending)
          this.failLoad(stageError('unknown', PLAYER_TEXTS.aborted));
      };
      const pending: Pending = {
        resolve: () => {
          signal.removeEventListener('abort', onAbort);
          resolve();
        },
        reject: (error) => {
          signal.removeEventListener('abort', onAbort);
          reject(error);
        },
        timer: setTimeout(() => {
          if (this.pendingLoad === pending)
            this.failLoad(stageError('network', PLAYER_TEXTS.embedSilent));
        }, EMBED_WAIT.loadMs),
      };
      this.pendingLoad = pending;
      if (signal.aborted) return onAbort();
      signal.addEventListener('abort', onAbort, { once: true });
      this.post({ type: 'load', id, startMs: this.requestedStart, play: false });
    });
  }

  play(): Promise<void> {
    if (this.destroyed) return Promise.resolve();
    this.wantsPlay = true;
    this.post({ type: 'play' });
    if (this.snap.status === 'playing') return Promise.resolve();
    this.settle('pendingPlay');
    return new Promise<void>((resolve, reject) => {
      const pending: Pending = {
        resolve,
        reject,
        timer: setTimeout(() => {
          if (this.pendingPlay === pending) this.settle('pendingPlay');
        }, EMBED_WAIT.playMs),
      };
      this.pendingPlay = pending;
    });
  }

  pause(): void {
    this.wantsPlay = false;
    this.post({ type: 'pause' });
  }

  seek(positionMs: number): void {
    if (!Number.isFinite(positionMs)) return;
    this.post({ type: 'seek', positionMs: Math.max(0, Math.round(positionMs)) });
  }

  setRate(rate: number): void {
    if (this.capabilities.rate === 'none' || !Number.isFinite(rate)) return;
    this.rate = Math.min(RATE.max, Math.max(RATE.min, rate));
    this.post({ type: 'rate', rate: this.rate });
  }

  setVolume(volume: number, muted: boolean): void {
    const v = Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
    this.volume = { volume: v, muted };
    this.post({ type: 'volume', volume: v, muted });
  }

  snapshot(): PlayerSnapshot {
    return this.snap;
  }

  subscribe(listener: (s: PlayerSnapshot) => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  private emit(): void {
    const snap = this.snap;
    for (const l of [...this.listeners]) l(snap);
  }

  destroy(): void {
    if (this.destroyed) return;
    this.failLoad(stageError('unknown', PLAYER_TEXTS.gone));
    this.settle('pendingPlay');
    this.destroyed = true;
    this.listeners.clear();
    this.messages.removeEventListener('message', this.onMessage);
    this.frame.remove();
  }
}
