import { describe, expect, it } from 'vitest';
import { levelDb } from '../level.ts';
import { shaperCurve } from './builder.ts';
import { cathedralImpulse } from './impulse.ts';

describe('the cathedral impulse', () => {
  it.each([48_000, 44_100])(
    'at %i Hz: 3.228 s, 28 ms of silence, then a tail dying to about -60 dB',
    (rate) => {
      const [left, right] = cathedralImpulse(rate);
      expect(left!.length).toBe(Math.round(rate * 3.228));
      const pre = Math.round(rate * 0.028);
      expect(left!.subarray(0, pre).every((v) => v === 0)).toBe(true);
      const window = (at: number) => levelDb(left!.subarray(at, at + rate / 10));
      const start = window(pre);
      const end = window(left!.length - rate / 10);
      expect(start - end).toBeGreaterThan(50);
      expect(start - end).toBeLessThan(70);
      // Each channel from its own noise: a wide hall, not a mono one.
      expect(right).not.toEqual(left);
    },
  );

  it('darkens as it decays: the tail has fewer fast changes than the start', () => {
    const rate = 48_000;
    const [data] = cathedralImpulse(rate);
    const pre = Math.round(rate * 0.028);
    const roughness = (at: number) => {
      let diff = 0;
      let sum = 0;
      for (let i = at + 1; i < at + rate / 10; i++) {
        diff += (data![i]! - data![i - 1]!) ** 2;
        sum += data![i]! ** 2;
      }
      return diff / sum;
    };
    expect(roughness(pre + rate * 2.5)).toBeLessThan(roughness(pre) / 2);
  });
});

describe('the shaper curve', () => {
  it.each([1.6, 4, 7])('k %f keeps full scale, is odd and saturates', (k) => {
    const curve = shaperCurve(k);
    expect(curve).toHaveLength(2049);
    expect(curve[0]).toBeCloseTo(-1, 6);
    expect(curve[2048]).toBeCloseTo(1, 6);
    expect(curve[1024]).toBeCloseTo(0, 6);
    // A quarter of full scale comes out louder than it went in.
    expect(curve[1024 + 256]!).toBeGreaterThan(0.25);
  });
});
