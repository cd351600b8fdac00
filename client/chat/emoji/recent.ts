import { defineSetting } from '../../core/settings/index.ts';

// Recently used emoji on this device: the 14 most recently picked, each with how often it
// was picked, shown most frequent first.

export const RECENT_MAX = 14;

export interface RecentEmoji {
  emoji: string;
  count: number;
}

const isRecentList = (v: unknown): v is RecentEmoji[] =>
  Array.isArray(v) &&
  v.length <= RECENT_MAX &&
  v.every(
    (e) =>
      typeof e === 'object' &&
      e !== null &&
      typeof (e as RecentEmoji).emoji === 'string' &&
      (e as RecentEmoji).emoji.length > 0 &&
      Number.isInteger((e as RecentEmoji).count) &&
      (e as RecentEmoji).count > 0,
  );

/** Most recent pick first. */
export const RECENT_EMOJI = defineSetting('emoji.recent', isRecentList);

/** The list after a pick: the emoji moves to the front with one more pick; the oldest falls off. */
export function notePick(list: readonly RecentEmoji[], emoji: string): RecentEmoji[] {
  const before = list.find((e) => e.emoji === emoji);
  const rest = list.filter((e) => e.emoji !== emoji);
  return [{ emoji, count: (before?.count ?? 0) + 1 }, ...rest].slice(0, RECENT_MAX);
}

/** Most picked first; among equals the more recent first. */
export function shownOrder(list: readonly RecentEmoji[]): string[] {
  return list
    .map((e, i) => ({ ...e, i }))
    .sort((a, b) => b.count - a.count || a.i - b.i)
    .map((e) => e.emoji);
}
