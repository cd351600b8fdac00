import { describe, expect, it } from 'vitest';
import { compareVersions, isOutdated } from '../src/index.ts';

describe('version order', () => {
  // Each pair: the first is older than the second.
  it.each([
    ['0.6.0', '0.6.1'],
    ['0.9.9', '0.10.0'],
    ['0.99.99', '1.0.0'],
    ['0.6.1-rc1', '0.6.1'],
    ['0.6.0', '0.6.1-rc1'],
    ['0.6.1-rc.2', '0.6.1-rc.10'],
    ['0.6.1-alpha', '0.6.1-beta'],
    ['0.6.1-alpha', '0.6.1-alpha.1'],
    ['0.6.1-1', '0.6.1-alpha'],
    ['0.6', '0.6.1'],
  ])('%s comes before %s', (older, newer) => {
    expect(compareVersions(older, newer)).toBe(-1);
    expect(compareVersions(newer, older)).toBe(1);
  });

  it.each([
    ['0.6', '0.6.0'],
    ['0.6.0.9', '0.6.0'],
    ['0.6.0+b7', '0.6.0'],
    [' 0.6.0 ', '0.6.0'],
    ['0.6.1-rc1', '0.6.1-rc1+b7'],
    ['0.x.1', '0.0.1'],
  ])('%j equals %j', (a, b) => {
    expect(compareVersions(a, b)).toBe(0);
    expect(compareVersions(b, a)).toBe(0);
  });

  it('calls a client outdated only below a known minimum', () => {
    expect(isOutdated('0.6.1-rc1', '0.6.1')).toBe(true);
    expect(isOutdated('0.6.1', '0.6.1-rc1')).toBe(false);
    expect(isOutdated('0.6.0', '0.6.0')).toBe(false);
    expect(isOutdated('0.6.0', '0.6')).toBe(false);
    expect(isOutdated('0.6.0', null)).toBe(false);
    expect(isOutdated('0.6.0', undefined)).toBe(false);
  });
});
