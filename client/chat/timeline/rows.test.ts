import { message, readState, T0 } from '@jabberden/contract/testing';
import type { Message } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import type { PendingSend } from '../history/index.ts';
import {
  buildRows,
  FIRST_INDEX,
  freshIndex,
  newerCount,
  nextIndex,
  planJump,
  startPosition,
  unreadPointOf,
  type RowInput,
} from './rows.ts';

const ME = 'me';
const at = (id: string, author: string | null, createdAt: number, over: Partial<Message> = {}) =>
  message(id, 'c1', author, { createdAt, ...over });

const input = (over: Partial<RowInput>): RowInput => ({
  messages: [],
  pending: [],
  meId: ME,
  unreadPoint: null,
  atStart: true,
  ...over,
});

const pendingSend = (nonce: string, createdAt: number): PendingSend => ({
  nonce,
  channelId: 'c1',
  content: 'onderweg',
  replyTo: null,
  uploads: [],
  status: 'sending',
  error: null,
  offline: false,
  createdAt,
  stored: null,
});

const dividers = (i: RowInput) => buildRows(i).filter((r) => r.divider).map((r) => r.key);

describe('the unread point', () => {
  it.each([
    [null, null],
    [readState('c1', { lastReadMessageId: 'm5' }), null],
    [readState('c1', { lastReadMessageId: 'm5', unreadCount: 2 }), 'm5'],
    [readState('c1', { lastReadMessageId: 'm5', mentionCount: 1 }), 'm5'],
    [readState('c1', { lastReadMessageId: null, unreadCount: 3 }), ''],
  ])('of %j is %j', (state, point) => {
    expect(unreadPointOf(state)).toBe(point);
  });
});

describe('the unread divider', () => {
  const shown = [at('m3', 'u2', T0), at('m4', ME, T0 + 1), at('m5', 'u2', T0 + 2), at('m6', 'u3', T0 + 3)];

  it('goes before the first message from somebody else after the point', () => {
    expect(dividers(input({ messages: shown, unreadPoint: 'm3', atStart: false }))).toEqual(['m5']);
  });

  it('is not placed when the point lies before the shown stretch and older history is not held', () => {
    expect(dividers(input({ messages: shown, unreadPoint: 'm1', atStart: false }))).toEqual([]);
  });

  it('is placed from the very start when the stretch starts the channel', () => {
    expect(dividers(input({ messages: shown, unreadPoint: '', atStart: true }))).toEqual(['m3']);
  });

  it('skips own, system and pending rows, and is never placed twice', () => {
    const rows = input({
      messages: [at('m1', 'u2', T0), at('m2', ME, T0), at('m3', null, T0, { kind: 'system' })],
      pending: [pendingSend('n1', T0)],
      unreadPoint: 'm1',
    });
    expect(dividers(rows)).toEqual([]);
    expect(dividers({ ...rows, unreadPoint: '' })).toEqual(['m1']);
  });
});

describe('grouping', () => {
  const groups = (second: Partial<Message>, gap: number) =>
    buildRows(input({ messages: [at('m1', 'u2', T0), at('m2', 'u2', T0 + gap, second)] })).map(
      (r) => r.groupStart,
    );

  it.each([
    ['6:59.999 apart', {}, 419_999, [true, false]],
    ['exactly 7 minutes apart', {}, 420_000, [true, true]],
    ['a reply', { replyTo: { id: 'm1', authorId: 'u2', excerpt: 'x', deleted: false } }, 1000, [true, true]],
    ['another author', { authorId: 'u3' }, 1000, [true, true]],
    ['created before the previous one', {}, -1, [true, true]],
    ['a system entry', { kind: 'system' as const }, 1000, [true, true]],
  ])('%s', (_, second, gap, expected) => {
    expect(groups(second, gap)).toEqual(expected);
  });

  it('starts a group at a day separator and at the divider', () => {
    const late = new Date(T0);
    late.setHours(23, 58, 0, 0);
    const rows = buildRows(
      input({
        messages: [at('m1', 'u2', late.getTime()), at('m2', 'u2', late.getTime() + 180_000), at('m3', 'u2', late.getTime() + 200_000)],
        unreadPoint: 'm2',
        atStart: false,
      }),
    );
    expect(rows.map((r) => [r.daySeparator, r.divider, r.groupStart])).toEqual([
      [false, false, true],
      [true, false, true],
      [false, true, true],
    ]);
  });

  it('shows pending sends after the stored messages, grouped with own messages', () => {
    const rows = buildRows(input({ messages: [at('m1', ME, T0)], pending: [pendingSend('n1', T0 + 5000)] }));
    expect(rows.map((r) => [r.key, r.message.authorId, r.groupStart, r.pending !== null])).toEqual([
      ['m1', ME, true, false],
      ['n1', ME, false, true],
    ]);
  });

  it('gives the first row a day separator only at the channel start', () => {
    const first = (atStart: boolean) => buildRows(input({ messages: [at('m1', 'u2', T0)], atStart }))[0]!.daySeparator;
    expect([first(true), first(false)]).toEqual([true, false]);
  });
});

describe('the first item index', () => {
  it('drops by the number of rows put in front, and stays when rows are added at the end', () => {
    const a = freshIndex(['m3', 'm4']);
    const b = nextIndex(a, ['m1', 'm2', 'm3', 'm4']);
    expect(b.index).toBe(FIRST_INDEX - 2);
    expect(nextIndex(b, ['m1', 'm2', 'm3', 'm4', 'm5']).index).toBe(FIRST_INDEX - 2);
    expect(b.rebuild).toBe(a.rebuild);
  });

  it('starts over when neither the old first nor the old last row is left', () => {
    const moved = nextIndex(nextIndex(freshIndex(['m3', 'm4']), ['m1', 'm2', 'm3', 'm4']), ['x1', 'x2']);
    expect(moved).toMatchObject({ index: FIRST_INDEX, rebuild: 1 });
  });

  it('keeps the index when only the old last row is left', () => {
    expect(nextIndex(freshIndex(['m3', 'm4']), ['m4', 'm5'])).toMatchObject({ index: FIRST_INDEX, rebuild: 0 });
  });

  it('starts over when the first rows arrive in an empty list', () => {
    expect(nextIndex(freshIndex([]), ['m1']).rebuild).toBe(1);
  });
});

describe('where the list starts', () => {
  const rows = buildRows(input({ messages: [at('m1', ME, T0), at('m2', 'u2', T0), at('m3', 'u2', T0)], unreadPoint: 'm1' }));
  it.each([
    ['the anchor, centred', 'm3', { index: 2, align: 'center' }],
    ['the first unread row at the top', null, { index: 1, align: 'start' }],
  ])('%s', (_, anchor, expected) => {
    expect(startPosition(rows, anchor)).toEqual(expected);
  });
  it('the last row at the bottom without anchor or divider', () => {
    const plain = buildRows(input({ messages: [at('m1', ME, T0), at('m2', 'u2', T0)] }));
    expect(startPosition(plain, 'gone')).toEqual({ index: 1, align: 'end' });
  });
  it('the last row when the end was asked for, divider or not', () => {
    expect(startPosition(rows, null, true)).toEqual({ index: 2, align: 'end' });
  });
});

describe('the newer-count', () => {
  it('counts stored messages from others after the remembered one', () => {
    const held = [
      at('m1', 'u2', T0),
      at('m2', 'u2', T0),
      at('m3', ME, T0),
      at('m4', null, T0, { kind: 'system' }),
      at('m5', 'u3', T0, { deleted: true }),
      at('m6', 'u3', T0),
    ];
    expect(newerCount(held, 'm1', ME)).toBe(2);
    expect(newerCount(held, null, ME)).toBe(0);
    // Remembered, then deleted from the cache meanwhile: counted from where it stood.
    expect(newerCount(held, 'm25', ME)).toBe(1);
    expect(newerCount(held, 'm6', ME)).toBe(0);
  });
});

describe('jumping to a message', () => {
  const held = {
    messages: [at('m1', 'u2', T0), at('m2', 'u2', T0), at('m8', 'u2', T0), at('m9', 'u2', T0)],
    ranges: [
      { from: 'm1', to: 'm2', atStart: true },
      { from: 'm8', to: null, atStart: false },
    ],
  };
  const live = held.ranges[1]!;
  const rows = buildRows(input({ messages: held.messages.slice(2), atStart: false }));
  it.each([
    ['on screen: only scrolls', 'm9', { kind: 'scroll', index: 1 }],
    ['held in another stretch: becomes the anchor', 'm1', { kind: 'anchor' }],
    ['not held: loads the page around it', 'm5', { kind: 'load' }],
  ])('%s', (_, id, plan) => {
    expect(planJump(held, live, rows, id)).toEqual(plan);
  });
});
