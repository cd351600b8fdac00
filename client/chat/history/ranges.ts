import type { MessagePage } from '@jabberden/contract';

// The stretches of a channel's history that are held completely. Message ids
// grow with time and compare as text, so a stretch is a pair of ids.

export interface Range {
  /** The oldest id of the stretch; the empty text lies before every id. */
  readonly from: string;
  /** The newest id, or null for a stretch that reaches the live end. */
  readonly to: string | null;
  /** Nothing older exists in the channel. */
  readonly atStart: boolean;
}

export type PageRequest =
  | { readonly kind: 'newest' }
  | { readonly kind: 'before'; readonly cursor: string }
  | { readonly kind: 'after'; readonly cursor: string }
  | { readonly kind: 'around'; readonly target: string };

export type PageShape = Pick<MessagePage, 'messages' | 'hasMoreBefore' | 'hasMoreAfter'>;

export function inRange(range: Range, id: string): boolean {
  return id >= range.from && (range.to === null || id <= range.to);
}

/** The oldest and newest id of a page, whatever order it came in; null when empty. */
export function pageBounds(page: PageShape): { first: string; last: string } | null {
  const [head, ...rest] = page.messages;
  if (!head) return null;
  let first = head.id;
  let last = head.id;
  for (const { id } of rest) {
    if (id < first) first = id;
    if (id > last) last = id;
  }
  return { first, last };
}

/** The stretch a page proves complete. */
export function pageRange(request: PageRequest, page: PageShape): Range {
  const bounds = pageBounds(page);
  const atStart = !page.hasMoreBefore;
  switch (request.kind) {
    case 'newest':
      return { from: bounds?.first ?? '', to: null, atStart };
    case 'before':
      return { from: bounds?.first ?? request.cursor, to: request.cursor, atStart };
    case 'after':
      return {
        from: request.cursor,
        to: page.hasMoreAfter ? (bounds?.last ?? request.cursor) : null,
        atStart: false,
      };
    case 'around':
      return {
        from: bounds?.first ?? request.target,
        to: page.hasMoreAfter ? (bounds?.last ?? request.target) : null,
        atStart,
      };
  }
}

/** Adds a stretch to a list of them; stretches that touch or overlap become one. */
export function mergeRanges(ranges: readonly Range[], added: Range): Range[] {
  // A stable sort keeps the held stretch ahead of the new one when both start alike.
  const all = [...ranges, added].sort((a, b) => (a.from < b.from ? -1 : a.from > b.from ? 1 : 0));
  const out: Range[] = [];
  for (const range of all) {
    const prev = out[out.length - 1];
    if (prev && (prev.to === null || range.from <= prev.to)) {
      out[out.length - 1] = {
        from: prev.from,
        to: prev.to === null || range.to === null ? null : range.to > prev.to ? range.to : prev.to,
        atStart: prev.atStart || (range.atStart && range.from === prev.from),
      };
    } else {
      out.push(range);
    }
  }
  return out;
}

/**
 * After a reconnect nothing reaches the live end any more: the live stretch ends
 * at the newest message held (or where it starts, with nothing held).
 */
export function closeLive(ranges: readonly Range[], lastHeldId: string | null): Range[] {
  return ranges.map((r) =>
    r.to !== null
      ? r
      : { ...r, to: lastHeldId !== null && lastHeldId >= r.from ? lastHeldId : r.from },
  );
}

export const isLiveIn = (ranges: readonly Range[]): boolean => ranges.some((r) => r.to === null);

/**
 * The stretch a timeline shows: the one holding the anchor; for the live end the
 * live one, or else the one that reaches furthest.
 */
export function currentRange(ranges: readonly Range[], anchor: string | null): Range | null {
  if (anchor !== null) return ranges.find((r) => inRange(r, anchor)) ?? null;
  let best: Range | null = null;
  for (const r of ranges) {
    if (r.to === null) return r;
    if (best === null || (best.to !== null && r.to > best.to)) best = r;
  }
  return best;
}

/** The id of the newest stored message when the live end is held, else null. */
export function newestStored(
  ranges: readonly Range[],
  messages: readonly { readonly id: string }[],
): string | null {
  const last = messages[messages.length - 1];
  if (!last) return null;
  const live = ranges.find((r) => r.to === null);
  return live && inRange(live, last.id) ? last.id : null;
}
