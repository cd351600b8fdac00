import { describe, expect, it } from 'vitest';
import { insertAtSelection } from './insert.ts';
import { placePopup } from './place.ts';
import { notePick, RECENT_EMOJI, RECENT_MAX, shownOrder, type RecentEmoji } from './recent.ts';
import { resultCount } from './texts.ts';

describe('recently used', () => {
  const list = (...pairs: [string, number][]): RecentEmoji[] =>
    pairs.map(([emoji, count]) => ({ emoji, count }));

  it('moves a pick to the front with one more pick', () => {
    expect(notePick(list(['👍', 1], ['🔥', 3]), '🔥')).toEqual(list(['🔥', 4], ['👍', 1]));
    expect(notePick([], '😮')).toEqual(list(['😮', 1]));
  });

  it('keeps the most recent picks only, even over frequent older ones', () => {
    const full = Array.from({ length: RECENT_MAX }, (_, i) => ({
      emoji: `e${i}`,
      count: i === RECENT_MAX - 1 ? 50 : 1,
    }));
    const next = notePick(full, 'new');
    expect(next).toHaveLength(RECENT_MAX);
    expect(next[0]).toEqual({ emoji: 'new', count: 1 });
    expect(next.map((e) => e.emoji)).not.toContain(`e${RECENT_MAX - 1}`);
  });

  it('shows the most picked first, the more recent first among equals', () => {
    expect(shownOrder(list(['a', 1], ['b', 5], ['c', 1], ['d', 5]))).toEqual(['b', 'd', 'a', 'c']);
  });

  it.each([
    [list(['👍', 2]), true],
    [list(['👍', 0]), false],
    [list(['', 1]), false],
    [[{ emoji: '👍' }], false],
    [Array.from({ length: RECENT_MAX + 1 }, () => ({ emoji: '👍', count: 1 })), false],
    ['👍', false],
  ])('reads %j as stored: %s', (value, ok) => {
    expect(RECENT_EMOJI.read(value) !== null).toBe(ok);
  });
});

describe('placing the pop-up', () => {
  const size = { width: 320, height: 380 };
  const win = { width: 1200, height: 800 };
  const at = (left: number, top: number, width = 30, height = 30) => ({
    left,
    top,
    right: left + width,
    bottom: top + height,
  });

  it('sits above its button, ends aligned, 6 px away', () => {
    expect(placePopup(at(600, 500), size, win)).toEqual({ left: 630 - 320, top: 500 - 6 - 380 });
  });

  it.each([
    ['near the left edge', at(20, 500), { left: 12, top: 114 }],
    ['near the top', at(600, 100), { left: 310, top: 12 }],
    ['past the right edge', at(1190, 500, 30), { left: 1200 - 12 - 320, top: 114 }],
  ])('stays 12 px inside the window %s', (_, anchor, place) => {
    expect(placePopup(anchor, size, win)).toEqual(place);
  });
});

describe('inserting into the composer', () => {
  it.each([
    ['at the caret', 'ab', { start: 1, end: 1 }, { text: 'a😀b', caret: 3 }],
    [
      'in place of the selection',
      'hallo daar',
      { start: 0, end: 5 },
      { text: '😀 daar', caret: 2 },
    ],
    ['a selection made backwards', 'abc', { start: 3, end: 1 }, { text: 'a😀', caret: 3 }],
    ['a caret past the end', 'ab', { start: 9, end: 9 }, { text: 'ab😀', caret: 4 }],
  ])('%s', (_, text, selection, expected) => {
    expect(insertAtSelection(text, selection, '😀')).toEqual(expected);
  });
});

describe('search result count', () => {
  it.each([
    [0, 'Geen emoji gevonden'],
    [1, 'Eén emoji gevonden'],
    [2, '2 emoji gevonden'],
  ])('%i', (n, text) => expect(resultCount(n)).toBe(text));
});
