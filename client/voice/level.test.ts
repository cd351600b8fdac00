import { describe, expect, it } from 'vitest';
import { levelDb } from './level.ts';

describe('levelDb', () => {
  it.each([
    ['a full-scale square wave', [1, -1, 1, -1], 0],
    ['a tenth of full scale', [0.1, -0.1], -20],
    ['silence', [0, 0, 0], -100],
    ['no samples', [], -100],
    ['an RMS just below the floor', [0.000009], -100],
  ])('%s', (_name, samples, db) => {
    expect(levelDb(samples)).toBeCloseTo(db, 6);
  });

  it('an RMS just above the floor is measured', () => {
    expect(levelDb([0.000011])).toBeCloseTo(20 * Math.log10(0.000011), 6);
  });
});
