import { limits } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import {
  addedText,
  loadedText,
  movedIds,
  onListText,
  planAdd,
  queueRoom,
  shownOrder,
} from './plan.ts';

const n = (count: number) => Array.from({ length: count }, (_, i) => i);

describe('adding to the queue', () => {
  it('sends 120 items with next to a queue of 150 as one batch of 50, 70 not fitting', () => {
    const plan = planAdd(n(120), queueRoom(150), 'next');
    expect(plan.batches).toEqual([n(50)]);
    expect(plan.dropped).toBe(70);
  });

  it('sends nothing to a full queue', () => {
    const plan = planAdd(n(3), queueRoom(limits.queueMax), 'last');
    expect(plan.batches).toEqual([]);
    expect(plan.dropped).toBe(3);
  });

  it('sends next batches in reverse so that they land in order after the current item', () => {
    const plan = planAdd(n(120), queueRoom(0), 'next');
    expect(plan.batches.map((b) => [b[0], b.length])).toEqual([
      [100, 20],
      [50, 50],
      [0, 50],
    ]);
    // Each batch goes in right after the current item: the last sent ends up first.
    let queue: number[] = [];
    for (const b of plan.batches) queue = [...b, ...queue];
    expect(queue).toEqual(n(120));
  });

  it('keeps last batches in order', () => {
    expect(planAdd(n(60), queueRoom(0), 'last').batches.map((b) => b.length)).toEqual([50, 10]);
  });

  it.each([
    [
      { started: true, mode: 'last' as const, added: 1, dropped: 0, title: 'Clip' },
      'Op het podium: Clip',
      undefined,
    ],
    [
      { started: false, mode: 'next' as const, added: 1, dropped: 0, title: null },
      'Hierna: 1 item',
      undefined,
    ],
    [
      { started: false, mode: 'last' as const, added: 50, dropped: 70, title: 'x' },
      'Achteraan in de wachtrij: 50 items',
      '70 pasten er niet meer bij.',
    ],
    [
      { started: false, mode: 'next' as const, added: 3, dropped: 1, title: null },
      'Hierna: 3 items',
      '1 paste er niet meer bij.',
    ],
  ])('words %j', (input, title, description) => {
    expect(addedText(input)).toEqual(
      description === undefined ? { title } : { title, description },
    );
  });

  it('words a loaded playlist', () => {
    expect(loadedText('replace', true, 0)).toEqual({ title: 'Op het podium, gehusseld' });
    expect(loadedText('append', false, 2).description).toBe(
      '2 items pasten niet meer in de wachtrij (max 200).',
    );
    expect(onListText('Vrijdag', 1).description).toBe('1 item past er niet meer op (max 200).');
  });
});

describe('playlist order', () => {
  const items = ['a', 'b', 'c', 'd'].map((id) => ({ id }));
  it('shows the optimistic order, with unnamed items after and gone ones left out', () => {
    // The optimistic order named b, which another member removed meanwhile; e is new.
    const now = [{ id: 'a' }, { id: 'c' }, { id: 'd' }, { id: 'e' }];
    expect(shownOrder(now, ['d', 'b', 'a', 'c']).map((i) => i.id)).toEqual(['d', 'a', 'c', 'e']);
    expect(shownOrder(items, null).map((i) => i.id)).toEqual(['a', 'b', 'c', 'd']);
  });

  it.each([
    [0, 2, ['b', 'c', 'a', 'd']],
    [3, 0, ['d', 'a', 'b', 'c']],
    [1, 1, null],
    [0, 4, null],
  ])('moves %i to %i', (from, to, out) => {
    expect(movedIds(['a', 'b', 'c', 'd'], from, to)).toEqual(out);
  });
});
