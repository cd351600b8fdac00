import { limits } from '@jabberden/contract';
import { countOf } from '../core/ui/media.ts';

// How items go onto the stage and onto playlists, without a DOM: what fits, in which
// batches, and the words of the outcome.

/** At most this many items travel in one `add` or `playlists.addItems` call. */
export const BATCH_MAX = 50;

export type AddMode = 'next' | 'last';

export const QUEUE_FULL = `De wachtrij zit vol (${limits.queueMax}). Haal er eerst wat af.`;

export interface AddPlan<T> {
  /** In the order they are sent. */
  batches: T[][];
  dropped: number;
}

/**
 * Keeps what fits in the room left and cuts it into batches; for `next` the batches go
 * in reverse, so that together they land right after the current item in the given order.
 */
export function planAdd<T>(inputs: readonly T[], room: number, mode: AddMode): AddPlan<T> {
  const kept = inputs.slice(0, Math.max(0, room));
  const batches: T[][] = [];
  for (let i = 0; i < kept.length; i += BATCH_MAX) batches.push(kept.slice(i, i + BATCH_MAX));
  if (mode === 'next') batches.reverse();
  return { batches, dropped: inputs.length - kept.length };
}

/** The room left in a channel's queue. */
export const queueRoom = (queueLength: number): number => limits.queueMax - queueLength;

/** The success toast after adding: the place, ": " and what was added, then what did not fit. */
export function addedText(input: {
  started: boolean;
  mode: AddMode;
  added: number;
  dropped: number;
  title: string | null;
}): { title: string; description?: string } {
  const place = input.started
    ? 'Op het podium'
    : input.mode === 'next'
      ? 'Hierna'
      : 'Achteraan in de wachtrij';
  const what =
    input.added === 1 && input.title !== null ? input.title : countOf(input.added, 'item', 'items');
  const title = `${place}: ${what}`;
  if (input.dropped <= 0) return { title };
  return {
    title,
    description:
      input.dropped === 1
        ? '1 paste er niet meer bij.'
        : `${input.dropped.toLocaleString('nl-NL')} pasten er niet meer bij.`,
  };
}

/** The toast after loading a playlist. */
export function loadedText(mode: 'replace' | 'append', shuffle: boolean, dropped: number) {
  const title = `${mode === 'replace' ? 'Op het podium' : 'Achteraan in de wachtrij'}${shuffle ? ', gehusseld' : ''}`;
  if (dropped <= 0) return { title };
  return {
    title,
    description:
      dropped === 1
        ? `1 item past niet meer in de wachtrij (max ${limits.queueMax}).`
        : `${dropped.toLocaleString('nl-NL')} items pasten niet meer in de wachtrij (max ${limits.queueMax}).`,
  };
}

/** The text of a playlist that is full. */
export const playlistFullText = (name: string): string =>
  `‘${name}’ zit vol (max ${limits.playlistItemsMax}). Kies een andere lijst of maak een nieuwe.`;

/** The toast after putting items on a playlist. */
export function onListText(name: string, dropped: number) {
  const title = `Op ‘${name}’ gezet`;
  if (dropped <= 0) return { title };
  return {
    title,
    description:
      dropped === 1
        ? `1 item past er niet meer op (max ${limits.playlistItemsMax}).`
        : `${dropped.toLocaleString('nl-NL')} items pasten er niet meer op (max ${limits.playlistItemsMax}).`,
  };
}

/**
 * The order shown while a reorder is on its way: the items it names in its order, then
 * the items it does not name in their own order; ids it names that are gone are passed over.
 */
export function shownOrder<T extends { id: string }>(
  items: readonly T[],
  optimistic: readonly string[] | null,
): T[] {
  if (optimistic === null) return [...items];
  const byId = new Map(items.map((it) => [it.id, it]));
  const named = optimistic.map((id) => byId.get(id)).filter((it): it is T => it !== undefined);
  const seen = new Set(optimistic);
  return [...named, ...items.filter((it) => !seen.has(it.id))];
}

/** The ids after moving the item at `from` to `to`, or null when nothing changes. */
export function movedIds(ids: readonly string[], from: number, to: number): string[] | null {
  if (from === to || from < 0 || from >= ids.length || to < 0 || to >= ids.length) return null;
  const out = [...ids];
  const [id] = out.splice(from, 1);
  out.splice(to, 0, id!);
  return out;
}

/** A longer span: "{n} min" (at least 1), "{n} u" or "{n} u {m} min". */
export function spanText(ms: number): string {
  const minutes = Math.max(1, Math.round(ms / 60_000));
  if (minutes < 60) return `${minutes} min`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? `${h} u` : `${h} u ${m} min`;
}

/** A playlist's summary: items, total duration and creator, the empty parts left out. */
export function playlistSummary(
  p: { itemCount: number; totalDurationMs: number },
  creator: string | null,
): string {
  return [
    p.itemCount > 0 ? countOf(p.itemCount, 'item', 'items') : null,
    p.totalDurationMs > 0 ? spanText(p.totalDurationMs) : null,
    creator ? `van ${creator}` : null,
  ]
    .filter((x): x is string => x !== null)
    .join(' · ');
}

/** The new playlist's name as sent: trimmed and cut to the limit. */
export const newListName = (text: string): string =>
  text.trim().slice(0, limits.playlistNameMax).trim();
