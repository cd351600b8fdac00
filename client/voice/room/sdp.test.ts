import { describe, expect, it } from 'vitest';
import { tuneOpus } from './sdp.ts';
import { PUBLISH_PROFILES } from './types.ts';

// An audio section as Chromium offers it, with RED beside Opus, and a video section after it.
const OFFER = [
  'v=0',
  'o=- 1 2 IN IP4 127.0.0.1',
  's=-',
  't=0 0',
  'a=group:BUNDLE 0',
  'm=audio 9 UDP/TLS/RTP/SAVPF 111 63 9 0',
  'c=IN IP4 0.0.0.0',
  'a=mid:0',
  'a=sendrecv',
  'a=rtpmap:111 opus/48000/2',
  'a=rtcp-fb:111 transport-cc',
  'a=fmtp:111 minptime=10;useinbandfec=1',
  'a=rtpmap:63 red/48000/2',
  'a=fmtp:63 111/111',
  'a=rtpmap:9 G722/8000',
  'a=rtpmap:0 PCMU/8000',
  'm=video 9 UDP/TLS/RTP/SAVPF 96',
  'a=rtpmap:96 VP8/90000',
  'a=fmtp:96 x-google-start-bitrate=800',
  '',
].join('\r\n');

const fmtp = (sdp: string) => sdp.split('\r\n').find((l) => l.startsWith('a=fmtp:111 '));
const mLine = (sdp: string) => sdp.split('\r\n').find((l) => l.startsWith('m=audio'));

describe('tuning Opus in a received description', () => {
  it.each([
    ['spraak', 'maxaveragebitrate=128000', 'stereo=0', 'usedtx=1'],
    ['studio', 'maxaveragebitrate=256000', 'stereo=1', 'usedtx=0'],
    ['max', 'maxaveragebitrate=510000', 'stereo=1', 'usedtx=0'],
  ] as const)(
    'sets bitrate, channels and DTX of %s and keeps the other parameters',
    (q, ...want) => {
      const line = fmtp(tuneOpus(OFFER, PUBLISH_PROFILES[q]))!;
      for (const w of want) expect(line).toContain(w);
      expect(line).toContain('useinbandfec=1');
      expect(line).toContain('minptime=10');
      expect(line.match(/stereo=/g)).toHaveLength(2); // stereo and sprop-stereo, once each
    },
  );

  it('puts RED first when the profile wants it, and takes it out otherwise', () => {
    expect(mLine(tuneOpus(OFFER, PUBLISH_PROFILES.spraak))).toBe(
      'm=audio 9 UDP/TLS/RTP/SAVPF 63 111 9 0',
    );
    const studio = tuneOpus(OFFER, PUBLISH_PROFILES.studio);
    expect(mLine(studio)).toBe('m=audio 9 UDP/TLS/RTP/SAVPF 111 9 0');
    expect(studio).not.toContain('red/48000');
    expect(studio).not.toContain('a=fmtp:63');
  });

  it('adds an fmtp line where Opus has none, and leaves other sections as they are', () => {
    const bare = OFFER.replace('a=fmtp:111 minptime=10;useinbandfec=1\r\n', '');
    const tuned = tuneOpus(bare, PUBLISH_PROFILES.max);
    const lines = tuned.split('\r\n');
    expect(lines[lines.indexOf('a=rtpmap:111 opus/48000/2') + 1]).toBe(
      'a=fmtp:111 maxaveragebitrate=510000;stereo=1;sprop-stereo=1;usedtx=0',
    );
    expect(tuned).toContain('a=fmtp:96 x-google-start-bitrate=800');
    expect(tuned.endsWith('\r\n')).toBe(true);
  });

  it('is stable when applied twice', () => {
    const once = tuneOpus(OFFER, PUBLISH_PROFILES.spraak);
    expect(tuneOpus(once, PUBLISH_PROFILES.spraak)).toBe(once);
  });
});
