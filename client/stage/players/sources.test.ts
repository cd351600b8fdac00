import { hostSettings } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import { candidatesFor, proxiedAddress, type SourceEnv } from './sources.ts';

const media = hostSettings().dumpertMediaHost;
const url = `https://${media}/dmp/media/video/abc/index.m3u8`;
const mp4 = `https://${media}/dmp/media/video/abc/720.mp4`;
const proxyWin = 'http://dumpert.localhost/dmp/media/video/abc/index.m3u8';
const proxyOther = 'dumpert://localhost/dmp/media/video/abc/index.m3u8';

const env = (over: Partial<SourceEnv>): SourceEnv => ({
  isHost: false,
  platform: 'other',
  nativeHls: false,
  ...over,
});

describe('candidatesFor a stream', () => {
  it.each<[string, Partial<SourceEnv>, string | null, string[]]>([
    [
      'host on Windows: proxied first',
      { isHost: true, platform: 'windows', nativeHls: true },
      mp4,
      [`hls ${proxyWin}`, `element ${url}`, `element ${mp4}`],
    ],
    [
      'host elsewhere: native first',
      { isHost: true, platform: 'macos', nativeHls: true },
      null,
      [`element ${url}`, `hls ${proxyOther}`],
    ],
    ['browser without native HLS: only the file', { nativeHls: false }, mp4, [`element ${mp4}`]],
    ['browser with native HLS', { nativeHls: true }, null, [`element ${url}`]],
  ])('%s', (_name, over, mp4Url, expected) => {
    const got = candidatesFor({ type: 'hls', url, mp4Url }, env(over)).map(
      (c) => `${c.via} ${c.url}`,
    );
    expect(got).toEqual(expected);
  });

  it('plays a file in the element', () => {
    expect(candidatesFor({ type: 'file', url: mp4 }, env({ isHost: true }))).toEqual([
      { via: 'element', url: mp4 },
    ]);
  });
});

describe('proxiedAddress', () => {
  it.each([
    [url, { isHost: false, platform: 'windows' as const }, null],
    [`http://${media}/a.m3u8`, { isHost: true, platform: 'windows' as const }, null],
    ['https://elders.example/a.m3u8', { isHost: true, platform: 'windows' as const }, null],
    [url, { isHost: true, platform: 'windows' as const }, proxyWin],
    [url, { isHost: true, platform: 'other' as const }, proxyOther],
  ])('%s %j', (address, e, expected) => {
    expect(proxiedAddress(address, e)).toBe(expected);
  });
});
