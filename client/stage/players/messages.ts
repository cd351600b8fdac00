import type { PlayerStatus } from '../player.ts';

// The window messages between the client and an embedded player page: every message is
// a JSON object tagged `jabberden: 1` (older pages tag it `pellow`) with a `type`.

export type EmbedProvider = 'youtube' | 'soundcloud';
export type Tag = 'jabberden' | 'pellow';

export const EMBED_ERROR_CODES = [
  'unavailable',
  'not_embeddable',
  'needs_gesture',
  'network',
  'invalid',
  'unknown',
] as const;
export type EmbedErrorCode = (typeof EMBED_ERROR_CODES)[number];

const PAGE_STATUSES = [
  'idle',
  'loading',
  'buffering',
  'playing',
  'paused',
  'ended',
  'advert',
] as const;

export type PageMessage =
  | { type: 'ready'; provider: EmbedProvider }
  | {
      type: 'state';
      id: string;
      status: Exclude<PlayerStatus, 'failed'>;
      positionMs: number;
      durationMs: number | null;
      rate: number;
      preview: boolean;
      at: number;
    }
  | { type: 'error'; id: string; code: EmbedErrorCode };

export type ClientMessage =
  | { type: 'load'; id: string; startMs: number; play: boolean }
  | { type: 'play' }
  | { type: 'pause' }
  | { type: 'seek'; positionMs: number }
  | { type: 'rate'; rate: number }
  | { type: 'volume'; volume: number; muted: boolean };

const isId = (v: unknown): v is string => typeof v === 'string' && v.length >= 1 && v.length <= 64;
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const oneOf = <T extends string>(list: readonly T[], v: unknown): v is T =>
  typeof v === 'string' && (list as readonly string[]).includes(v);

/** A page message and the tag it came with, or null for anything else. */
export function readPageMessage(data: unknown): { tag: Tag; message: PageMessage } | null {
  if (typeof data !== 'object' || data === null || Array.isArray(data)) return null;
  const m = data as Record<string, unknown>;
  const tag: Tag = 'jabberden' in m ? 'jabberden' : 'pellow';
  if (m[tag] !== 1) return null;
  switch (m.type) {
    case 'ready':
      return oneOf(['youtube', 'soundcloud'] as const, m.provider)
        ? { tag, message: { type: 'ready', provider: m.provider } }
        : null;
    case 'state': {
      const { id, status, positionMs, durationMs, rate, preview, at } = m;
      if (
        !isId(id) ||
        !oneOf(PAGE_STATUSES, status) ||
        !isNumber(positionMs) ||
        positionMs < 0 ||
        !(durationMs === null || (isNumber(durationMs) && durationMs > 0)) ||
        !isNumber(rate) ||
        rate <= 0 ||
        typeof preview !== 'boolean' ||
        !isNumber(at)
      )
        return null;
      return {
        tag,
        message: { type: 'state', id, status, positionMs, durationMs, rate, preview, at },
      };
    }
    case 'error':
      return isId(m.id) && oneOf(EMBED_ERROR_CODES, m.code)
        ? { tag, message: { type: 'error', id: m.id, code: m.code } }
        : null;
    default:
      return null;
  }
}

/** The id a page loads: the YouTube video id, or the track number at the end of the SoundCloud address. */
export function embedIdOf(playback: {
  type: string;
  videoId?: string;
  trackUrl?: string;
}): string | null {
  if (playback.type === 'youtube') return playback.videoId ?? null;
  if (playback.type === 'soundcloud')
    return /(\d{1,20})$/.exec(playback.trackUrl ?? '')?.[1] ?? null;
  return null;
}
