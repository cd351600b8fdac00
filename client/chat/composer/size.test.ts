import { describe, expect, it } from 'vitest';
import { formatSize } from './size.ts';

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1.023 B'],
    [1024, '1 kB'],
    [1536, '1,5 kB'],
    [10 * 1024 - 1, '10 kB'],
    [10 * 1024, '10 kB'],
    [10.6 * 1024, '11 kB'],
    [1024 * 1024 - 1, '1 MB'],
    [2.25 * 1024 * 1024, '2,3 MB'],
    [99_614_720, '95 MB'],
    [100 * 1024 * 1024, '100 MB'],
    [3.5 * 1024 ** 3, '3,5 GB'],
    [2048 * 1024 ** 3, '2.048 GB'],
  ])('%d bytes read "%s"', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});
