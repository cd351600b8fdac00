import { message } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import {
  firstPage,
  highlight,
  isSearchKey,
  nextPage,
  noResultsText,
  resultTime,
  searchTerm,
} from './rules.ts';
import { search, searchStore } from './store.ts';

const marked = (text: string, term: string) =>
  highlight(text, term)
    .filter((p) => p.marked)
    .map((p) => p.text);

describe('the search term', () => {
  it.each([
    ['', null],
    [' a ', null],
    ['ab', 'ab'],
    ['  a b ', 'a b'],
    ['x'.repeat(101), 'x'.repeat(101)],
  ])('%j searches for %j', (text, term) => expect(searchTerm(text)).toBe(term));
});

describe('pages', () => {
  it('names the channel only for the channel scope and sends no limit', () => {
    expect(firstPage('hoi', 'channel', 'c1')).toEqual({ query: { q: 'hoi', channelId: 'c1' } });
    expect(firstPage('hoi', 'all', 'c1')).toEqual({ query: { q: 'hoi' } });
  });

  it('goes on before the last result while the service has more', () => {
    const input = firstPage('hoi', 'channel', 'c1');
    const page = { results: [message('m9'), message('m5')], hasMore: true };
    expect(nextPage(page, input)).toEqual({ query: { q: 'hoi', channelId: 'c1', before: 'm5' } });
    expect(nextPage({ ...page, hasMore: false }, input)).toBeNull();
    expect(nextPage({ results: [], hasMore: true }, input)).toBeNull();
  });
});

describe('highlighting', () => {
  it.each([
    [
      'every occurrence of every word, case ignored',
      'Pizza en PIZZA en bier',
      'pizza bier',
      ['Pizza', 'PIZZA', 'bier'],
    ],
    ['words of one character are not marked', 'a b c', 'a b', []],
    ['a word inside a longer one gives way to it', 'koffiekop', 'kop koffiekop', ['koffiekop']],
    ['words are matched literally', 'kost 3.50 of 3x50', '3.50', ['3.50']],
    ['pattern characters stay literal', 'a (b) [c]', '(b) [c]', ['(b)', '[c]']],
  ])('%s', (_, text, term, expected) => expect(marked(text, term)).toEqual(expected));

  it('keeps the whole text, in order', () => {
    const pieces = highlight('Hallo wereld, hallo', 'hallo');
    expect(pieces.map((p) => p.text).join('')).toBe('Hallo wereld, hallo');
    expect(pieces.map((p) => p.marked)).toEqual([true, false, true]);
  });
});

describe('a result time', () => {
  const now = new Date(2026, 5, 15, 18, 0).getTime();
  it.each([
    ['today', new Date(2026, 5, 15, 9, 5), '09:05'],
    ['yesterday', new Date(2026, 5, 14, 23, 59), 'gisteren 23:59'],
    ['earlier this year', new Date(2026, 2, 3, 14, 5), '3 mrt. 14:05'],
    ['an earlier year', new Date(2025, 11, 31, 14, 5), '31 dec. 2025 14:05'],
  ])('%s', (_, at, text) => expect(resultTime(at.getTime(), now)).toBe(text));

  it('counts yesterday across a month', () => {
    const first = new Date(2026, 6, 1, 8, 0).getTime();
    expect(resultTime(new Date(2026, 5, 30, 22, 10).getTime(), first)).toBe('gisteren 22:10');
  });
});

describe('no results', () => {
  it.each([
    ['all', 'Geen berichten met ‘taart’.'],
    ['channel', 'Geen berichten met ‘taart’ in #algemeen.'],
  ] as const)('%s', (scope, text) => expect(noResultsText('taart', scope, 'algemeen')).toBe(text));
});

describe('the search key', () => {
  const key = (over: Partial<KeyboardEventInit>) => ({
    key: 'f',
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    altKey: false,
    ...over,
  });
  it.each([
    [key({ ctrlKey: true }), false, true],
    [key({ ctrlKey: true, key: 'F' }), false, true],
    [key({ metaKey: true }), true, true],
    [key({ ctrlKey: true }), true, false],
    [key({ metaKey: true }), false, false],
    [key({ ctrlKey: true, shiftKey: true }), false, false],
    [key({ ctrlKey: true, altKey: true }), false, false],
    [key({ ctrlKey: true, key: 'g' }), false, false],
  ])('%j on macOS %s: %s', (e, mac, yes) => expect(isSearchKey(e as never, mac)).toBe(yes));
});

describe('the search state', () => {
  it('opens with a focus request, closes, and resets to its first values', () => {
    search.setQuery('taart');
    search.setScope('all');
    search.open(1234);
    expect(searchStore.getState()).toMatchObject({
      open: true,
      focusAt: 1234,
      query: 'taart',
      scope: 'all',
    });
    search.close();
    expect(searchStore.getState()).toMatchObject({ open: false, query: 'taart' });
    search.reset();
    expect(searchStore.getState()).toEqual({
      open: false,
      query: '',
      scope: 'channel',
      focusAt: 0,
      covering: false,
    });
  });
});
