import { describe, expect, it } from 'vitest';
import { compareVersions, isOutdated } from './version.ts';

describe('compareVersions', () => {
  it.each([
    ['0.6.0', '0.6.1', -1],
    ['0.6.1', '0.6.0', 1],
    ['0.6', '0.6.0', 0],
    ['0.6.0', '0.6', 0],
    ['0.10.0', '0.9.9', 1],
    ['1.0.0', '0.99.99', 1],
    ['0.6.0.9', '0.6.0', 0],
    ['0.6.0', '0.6.0', 0],
  ])('%s against %s', (a, b, sign) => {
    expect(compareVersions(a, b)).toBe(sign);
  });

  it('is outdated only below a known minimum', () => {
    expect(isOutdated('0.6.0', '0.6.1')).toBe(true);
    expect(isOutdated('0.6.0', '0.6')).toBe(false);
    expect(isOutdated('0.6.0', null)).toBe(false);
  });
});
