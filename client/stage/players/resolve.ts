import {
  LinkResolutionBody,
  recogniseLink,
  type LinkResolutionResult,
  type MediaItem,
  type MediaRequest,
} from '@jabberden/contract';
import { RESOLVE_TEXTS } from './texts.ts';

// What a pasted text is before anything is asked: nothing, not ours, a Spotify track
// (looked up with the member's own Spotify link), a YouTube playlist, or a link the
// service resolves.

export type PasteClass =
  | { kind: 'empty' }
  | { kind: 'unrecognised'; message: string }
  | { kind: 'spotify'; sourceId: string; url: string }
  | { kind: 'playlist'; listId: string }
  | { kind: 'resolve'; url: string; listId: string | null };

export function classifyPaste(input: string): PasteClass {
  const text = input.trim();
  if (text === '') return { kind: 'empty' };
  const link = recogniseLink(text);
  if (link === null) return { kind: 'unrecognised', message: RESOLVE_TEXTS.unrecognised };
  switch (link.provider) {
    case 'spotify':
      return { kind: 'spotify', sourceId: link.sourceId, url: link.url };
    case 'youtube-list':
      return { kind: 'playlist', listId: link.listId };
    default:
      return {
        kind: 'resolve',
        // As pasted, so that a start time and a short link reach the service; the
        // canonical address when the text is longer than the service takes.
        url: LinkResolutionBody.safeParse({ url: text }).success ? text : link.url,
        listId: link.provider === 'youtube' ? link.listId : null,
      };
  }
}

/** Results count as fresh this long and are not retried by themselves. */
export const RESOLVE_FRESH_MS = 10 * 60_000;

/** The media request that queues or stores a resolved item. */
export function mediaRequestOf(media: MediaItem, startMs: number | null = null): MediaRequest {
  return {
    source: media.source,
    sourceId: media.sourceId,
    ...(startMs !== null && startMs > 0 ? { startMs } : {}),
  };
}

/** The media request of an `ok` answer, or null for the answers that queue nothing. */
export function requestOfResolution(result: LinkResolutionResult): MediaRequest | null {
  return result.status === 'ok' ? mediaRequestOf(result.media, result.startMs) : null;
}
