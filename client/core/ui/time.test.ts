import { describe, expect, it } from 'vitest';
import { relativeAgo, shortDate } from './time.ts';

const NOW = new Date(2026, 5, 10, 12).getTime();
const MIN = 60_000;

describe('relative time', () => {
  it.each([
    [0, 'zojuist'],
    [59_999, 'zojuist'],
    [90_000, '1 minuut geleden'],
    [59 * MIN, '59 minuten geleden'],
    [60 * MIN, '1 uur geleden'],
    [24 * 60 * MIN, 'gisteren'],
    [48 * 60 * MIN, 'eergisteren'],
    [6 * 24 * 60 * MIN, '6 dagen geleden'],
    [7 * 24 * 60 * MIN, '3 jun'],
    [-5000, 'zojuist'],
  ])('%i ms ago: %s', (past, text) => {
    expect(relativeAgo(NOW - past, NOW)).toBe(text);
  });

  it('adds the year only for another year', () => {
    expect(shortDate(new Date(2026, 0, 2).getTime(), NOW)).toBe('2 jan');
    expect(shortDate(new Date(2025, 0, 2).getTime(), NOW)).toBe('2 jan 2025');
  });
});
