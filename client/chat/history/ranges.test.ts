import { message } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import {
  closeLive,
  currentRange,
  mergeRanges,
  newestStored,
  pageRange,
  type PageRequest,
  type Range,
} from './ranges.ts';

const page = (ids: string[], hasMoreBefore: boolean, hasMoreAfter: boolean) => ({
  messages: ids.map((id) => message(id)),
  hasMoreBefore,
  hasMoreAfter,
});
const r = (from: string, to: string | null, atStart = false): Range => ({ from, to, atStart });

describe('the stretch a page proves complete', () => {
  const newest: PageRequest = { kind: 'newest' };
  const before: PageRequest = { kind: 'before', cursor: 'm50' };
  const after: PageRequest = { kind: 'after', cursor: 'm10' };
  const around: PageRequest = { kind: 'around', target: 'm30' };
  it.each([
    ['newest, more before', newest, page(['m20', 'm21'], true, false), r('m20', null)],
    ['newest, all of it', newest, page(['m20', 'm21'], false, false), r('m20', null, true)],
    ['newest, empty channel', newest, page([], false, false), r('', null, true)],
    ['before, more before', before, page(['m40', 'm49'], true, true), r('m40', 'm50')],
    [
      'before, reaching the start',
      before,
      page(['m40', 'm49'], false, true),
      r('m40', 'm50', true),
    ],
    ['before, nothing older', before, page([], false, true), r('m50', 'm50', true)],
    ['after, more after', after, page(['m11', 'm19'], true, true), r('m10', 'm19')],
    ['after, up to the live end', after, page(['m11', 'm19'], true, false), r('m10', null)],
    ['after, nothing newer but more claimed', after, page([], true, true), r('m10', 'm10')],
    ['around, in the middle', around, page(['m25', 'm35'], true, true), r('m25', 'm35')],
    ['around, at both ends', around, page(['m25', 'm35'], false, false), r('m25', null, true)],
    ['around, target gone', around, page([], true, true), r('m30', 'm30')],
  ])('%s', (_, request, p, expected) => {
    expect(pageRange(request, p)).toEqual(expected);
  });

  it('takes the bounds of a page that is not in order', () => {
    expect(
      pageRange({ kind: 'around', target: 'm5' }, page(['m7', 'm3', 'm5'], true, true)),
    ).toEqual(r('m3', 'm7'));
  });
});

describe('merging stretches', () => {
  it.each<[string, Range[], Range, Range[]]>([
    ['apart stays apart', [r('a', 'c')], r('e', 'g'), [r('a', 'c'), r('e', 'g')]],
    ['touching at an id joins', [r('a', 'c')], r('c', 'g'), [r('a', 'g')]],
    ['overlap joins, taking the greater end', [r('c', 'h')], r('a', 'e'), [r('a', 'h')]],
    ['inside one adds nothing', [r('a', 'h')], r('c', 'e'), [r('a', 'h')]],
    [
      'a live one swallows everything after it',
      [r('a', null), r('x', 'z')],
      r('m', 'n'),
      [r('a', null)],
    ],
    ['a live end joined from before stays live', [r('e', null)], r('a', 'e'), [r('a', null)]],
    ['a new stretch bridges two', [r('a', 'c'), r('f', 'h')], r('c', 'f'), [r('a', 'h')]],
    ['one id past the end stays apart', [r('a', 'c')], r('d', 'e'), [r('a', 'c'), r('d', 'e')]],
    [
      'the start is kept from the earlier one',
      [r('a', 'c', true)],
      r('b', 'e'),
      [r('a', 'e', true)],
    ],
    ['the start of a later one is not carried', [r('a', 'c')], r('b', 'e', true), [r('a', 'e')]],
    ['the start of one beginning alike is', [r('a', 'c')], r('a', 'e', true), [r('a', 'e', true)]],
    ['the empty start lies before every id', [r('', null, true)], r('a', 'b'), [r('', null, true)]],
  ])('%s', (_, held, added, expected) => {
    expect(mergeRanges(held, added)).toEqual(expected);
  });
});

describe('closing the live end at a reconnect', () => {
  it.each<[string, Range[], string | null, Range[]]>([
    ['ends at the newest held', [r('a', 'c'), r('m', null)], 'q', [r('a', 'c'), r('m', 'q')]],
    ['ends where it starts with nothing held', [r('m', null)], null, [r('m', 'm')]],
    ['never ends before it starts', [r('m', null)], 'c', [r('m', 'm')]],
  ])('%s', (_, ranges, last, expected) => {
    expect(closeLive(ranges, last)).toEqual(expected);
  });
});

describe('the stretch a timeline shows', () => {
  const ranges = [r('a', 'c'), r('m', 'p'), r('x', 'y')];
  it.each<[string, Range[], string | null, Range | null]>([
    ['the one holding the anchor', ranges, 'n', r('m', 'p')],
    ['none for an anchor outside', ranges, 'e', null],
    ['the furthest for the live end when none is live', ranges, null, r('x', 'y')],
    ['the live one for the live end', [r('x', 'y'), r('a', null)], null, r('a', null)],
    ['none when nothing is held', [], null, null],
  ])('%s', (_, list, anchor, expected) => {
    expect(currentRange(list, anchor)).toEqual(expected);
  });
});

describe('the newest stored message', () => {
  const held = [message('m1'), message('m2')];
  it.each<[string, Range[], string | null]>([
    ['while the live end is held', [r('m1', null)], 'm2'],
    ['none after a reconnect closed it', [r('m1', 'm2')], null],
    ['none when the newest lies outside the live stretch', [r('m3', null)], null],
  ])('%s', (_, ranges, expected) => {
    expect(newestStored(ranges, held)).toBe(expected);
  });
});
