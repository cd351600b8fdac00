import { describe, expect, it } from 'vitest';
import { clearText, dropIndex, edgeAt } from './rules.ts';

describe('dropping a queue row', () => {
  it.each([
    // from, target, edge, expected
    [3, 2, 'lower', null], // onto the lower half of the row just above: stays
    [2, 3, 'upper', null], // onto the upper half of the row just below: stays
    [0, 3, 'lower', 3],
    [0, 3, 'upper', 2],
    [4, 1, 'upper', 1],
    [4, 1, 'lower', 2],
    [2, 2, 'upper', null],
    [1, 0, 'upper', 0],
  ] as const)('from %i onto %i (%s) moves to %s', (from, target, edge, to) => {
    expect(dropIndex(from, target, edge)).toBe(to);
  });

  it('takes the half by the pointer', () => {
    expect(edgeAt(109, 100, 20)).toBe('upper');
    expect(edgeAt(110, 100, 20)).toBe('lower');
  });

  it('asks about one item or many', () => {
    expect(clearText(1)).toMatch(/^Het ene ding/);
    expect(clearText(12)).toMatch(/^De 12 dingen die nog klaarstaan/);
  });
});
