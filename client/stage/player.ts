import type { MediaItem } from '@jabberden/contract';

// What the engine needs from a local player. Every kind of player (media
// element, embedded player page, remote Spotify device) offers this shape.

export type PlaybackType = MediaItem['playback']['type'];

export interface PlayerCapabilities {
  /** How the player follows a rate change. */
  rate: 'none' | 'steps' | 'fine';
  /** Drift within this many ms is left alone. */
  toleranceMs: number;
  /** Drift from this many ms on is corrected by seeking rather than by rate. */
  seekThresholdMs: number;
  /** Whether the player shows a picture. */
  video: boolean;
}

export type PlayerStatus =
  'idle' | 'loading' | 'buffering' | 'playing' | 'paused' | 'ended' | 'advert' | 'failed';

export const STAGE_ERROR_CODES = [
  'unavailable',
  'not_embeddable',
  'needs_gesture',
  'network',
  'invalid',
  'not_linked',
  'no_device',
  'unknown',
] as const;
export type StageErrorCode = (typeof STAGE_ERROR_CODES)[number];

export interface StageError {
  code: StageErrorCode;
  message: string;
}

export interface PlayerSnapshot {
  status: PlayerStatus;
  positionMs: number;
  /** Local monotonic time at which `positionMs` held. */
  at: number;
  durationMs: number | null;
  rate: number;
  preview: boolean;
  error: StageError | null;
}

export interface StagePlayer {
  readonly capabilities: PlayerCapabilities;
  mount(container: HTMLElement): void;
  /** Completes when the player is ready at `startMs`; rejects with a stage error. */
  load(media: MediaItem, startMs: number, signal: AbortSignal): Promise<void>;
  /** Completes when playing starts; rejects with a stage error. */
  play(): Promise<void>;
  pause(): void;
  seek(positionMs: number): void;
  setRate(rate: number): void;
  setVolume(volume: number, muted: boolean): void;
  snapshot(): PlayerSnapshot;
  subscribe(listener: (snapshot: PlayerSnapshot) => void): () => void;
  destroy(): void;
}

/** A kind of player: one name for every player it makes (learned figures belong to the kind). */
export interface PlayerKind {
  readonly name: string;
  create(): StagePlayer;
}

/** The player kind for a playback type, or null when this client has none. */
export type PlayerRegistry = (type: PlaybackType) => PlayerKind | null;

export const UNKNOWN_FAILURE = 'Dit wil hier niet afspelen.';

/** Any failure as a stage error: only a known code with a message text passes as it is. */
export function toStageError(failure: unknown): StageError {
  if (typeof failure === 'object' && failure !== null) {
    const { code, message } = failure as { code?: unknown; message?: unknown };
    if (
      typeof code === 'string' &&
      (STAGE_ERROR_CODES as readonly string[]).includes(code) &&
      typeof message === 'string'
    )
      return { code: code as StageErrorCode, message };
  }
  return { code: 'unknown', message: UNKNOWN_FAILURE };
}

/** The player's position at local monotonic time `now`. */
export function playerPosition(snapshot: PlayerSnapshot, now: number): number {
  if (snapshot.status !== 'playing') return snapshot.positionMs;
  const pos = snapshot.positionMs + Math.max(0, now - snapshot.at) * snapshot.rate;
  return snapshot.durationMs !== null && pos > snapshot.durationMs ? snapshot.durationMs : pos;
}

/** A small registry: the stage host registers the kinds it has. */
export function createPlayerRegistry(): {
  register(type: PlaybackType, kind: PlayerKind): () => void;
  lookup: PlayerRegistry;
} {
  const kinds = new Map<PlaybackType, PlayerKind>();
  return {
    register(type, kind) {
      kinds.set(type, kind);
      return () => {
        if (kinds.get(type) === kind) kinds.delete(type);
      };
    },
    lookup: (type) => kinds.get(type) ?? null,
  };
}
