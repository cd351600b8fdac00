import { describe, expect, it } from 'vitest';
import {
  extractLinks,
  mentionCandidates,
  recogniseLink,
  stagePosition,
  youtubeTimeParam,
} from '../src/index.ts';

describe('mention candidates', () => {
  it.each([
    ['hoi @piet', [['piet']]],
    ['@Piet.', [['piet.', 'piet']]],
    ['Zeg het tegen @Piet.', [['piet.', 'piet']]],
    ['piet@example.nl', []],
    ['éé@piet', []],
    ['٣@piet', []], // an Arabic-Indic digit counts as a digit
    ['x_@piet y.@piet z/@piet a:@piet b-@piet c@@piet', []],
    ['(@piet) en @klaas!', [['piet'], ['klaas']]],
    ['@p', []],
    ['@p.', [['p.']]], // p. itself is a valid user name; p alone is too short
    ['@jan__', [['jan__', 'jan']]],
    ['@_piet', []],
    ['@a-b.c', [['a-b.c']]],
    [`@${'a'.repeat(24)}`, [['a'.repeat(24)]]],
    [`@${'a'.repeat(25)}`, []],
    [`@${'a'.repeat(24)}...`, [['a'.repeat(24)]]],
    ['@piet @piet', [['piet'], ['piet']]],
    ['@één', []],
  ])('%j', (input, expected) => {
    expect(mentionCandidates(input)).toEqual(expected);
  });
});

describe('YouTube time parameter', () => {
  it.each([
    ['90', 90_000],
    ['90s', 90_000],
    ['1m30s', 90_000],
    ['1h2m3s', 3_723_000],
    ['2m', 120_000],
    ['1h', 3_600_000],
    ['0', 0],
    ['', null],
    [null, null],
    ['abc', null],
    ['1s2m', null],
    ['1.5s', null],
    ['-5', null],
    ['h', null],
  ])('%j -> %j', (input, ms) => {
    expect(youtubeTimeParam(input)).toBe(ms);
  });
});

const watch = (id: string) => `https://www.youtube.com/watch?v=${id}`;
const ID = 'dQw4w9WgXcQ';

describe('link recognition', () => {
  it.each([
    [
      `https://www.youtube.com/watch?v=${ID}`,
      { provider: 'youtube', sourceId: ID, url: watch(ID), startMs: null, listId: null },
    ],
    [
      `  http://YouTube.com/watch?v=${ID}&t=1m30s  `,
      { provider: 'youtube', sourceId: ID, startMs: 90_000 },
    ],
    [`https://m.youtube.com/watch?v=${ID}&start=42`, { sourceId: ID, startMs: 42_000 }],
    [`https://music.youtube.com/watch?v=${ID}`, { sourceId: ID }],
    [`https://youtu.be/${ID}?t=15`, { sourceId: ID, url: watch(ID), startMs: 15_000 }],
    [`https://www.youtube.com/shorts/${ID}`, { sourceId: ID }],
    [`https://www.youtube.com/embed/${ID}`, { sourceId: ID }],
    [`https://www.youtube.com/live/${ID}`, { sourceId: ID }],
    [`https://www.youtube.com/watch?v=${ID}&t=abc`, { startMs: null }],
    [`https://www.youtube.com/watch?v=${ID}&list=PL1234567890ab`, { listId: 'PL1234567890ab' }],
    [`https://www.youtube.com/watch?v=${ID}&list=short`, { listId: null }],
    [
      'https://www.youtube.com/playlist?list=PL1234567890ab',
      {
        provider: 'youtube-list',
        listId: 'PL1234567890ab',
        url: 'https://www.youtube.com/playlist?list=PL1234567890ab',
      },
    ],
    [
      'https://www.dumpert.nl/item/100012345_0a1b2c3d',
      {
        provider: 'dumpert',
        sourceId: '100012345_0a1b2c3d',
        url: 'https://www.dumpert.nl/item/100012345_0a1b2c3d',
      },
    ],
    [
      'https://dumpert.nl/mediabase/100012345/0a1b2c3d/kat.html',
      { provider: 'dumpert', sourceId: '100012345_0a1b2c3d' },
    ],
    [
      'https://www.dumpert.nl/embed/100012345_0a1b2c3d',
      { provider: 'dumpert', sourceId: '100012345_0a1b2c3d' },
    ],
    [
      'https://SoundCloud.com/artiest/nummer?si=1',
      { provider: 'soundcloud', sourceId: null, url: 'https://soundcloud.com/artiest/nummer' },
    ],
    [
      'http://www.SoundCloud.com/artiest/nummer',
      { provider: 'soundcloud', url: 'https://soundcloud.com/artiest/nummer' },
    ],
    [
      'https://m.soundcloud.com/artiest/nummer',
      { provider: 'soundcloud', url: 'https://m.soundcloud.com/artiest/nummer' },
    ],
    [
      'https://on.soundcloud.com/AbC123',
      { provider: 'soundcloud', url: 'https://on.soundcloud.com/AbC123' },
    ],
    [
      'https://open.spotify.com/intl-nl/track/4uLU6hMCjMI75M1A2tKUQC?si=x',
      {
        provider: 'spotify',
        sourceId: '4uLU6hMCjMI75M1A2tKUQC',
        url: 'https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC',
      },
    ],
    [
      'spotify:track:4uLU6hMCjMI75M1A2tKUQC',
      { provider: 'spotify', url: 'https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC' },
    ],
  ])('%s', (input, expected) => {
    expect(recogniseLink(input)).toMatchObject(expected);
  });

  it.each([
    'https://www.youtube.com/playlist?list=kort',
    'https://www.youtube.com/playlist',
    'https://www.youtube.com/watch?v=dQw4w9WgXc',
    'https://www.youtube.com/watch?list=PL1234567890ab',
    'https://www.youtube.com/',
    `https://youtube.com.evil.nl/watch?v=${ID}`,
    `https://evilyoutube.com/watch?v=${ID}`,
    `ftp://youtube.com/watch?v=${ID}`,
    `youtube.com/watch?v=${ID}`,
    'https://www.dumpert.nl/item/12345',
    'https://www.dumpert.nl/item/100012345_0A1B2C3D',
    'https://www.dumpert.nl/mediabase/100012345',
    'https://www.dumpert.nl/toppers',
    'https://soundcloud.com/artiest/sets/lijst',
    'https://soundcloud.com/artiest',
    'https://soundcloud.com/a/b/c',
    'https://on.soundcloud.com/a/b',
    'https://open.spotify.com/album/4uLU6hMCjMI75M1A2tKUQC',
    'https://open.spotify.com/track/kort',
    'spotify:album:4uLU6hMCjMI75M1A2tKUQC',
    'https://example.nl/watch?v=dQw4w9WgXcQ',
  ])('%s yields nothing', (input) => {
    expect(recogniseLink(input)).toBeNull();
  });
});

describe('link extraction', () => {
  it('keeps one link for the same video twice, once with a full stop', () => {
    const t = `Kijk https://youtu.be/${ID} en nog eens https://www.youtube.com/watch?v=${ID}.`;
    expect(extractLinks(t)).toEqual([
      { provider: 'youtube', sourceId: ID, url: watch(ID), startMs: null, listId: null },
    ]);
  });
  it('cuts trailing punctuation and stops at brackets and quotes', () => {
    const t = `(https://youtu.be/${ID}) "https://www.dumpert.nl/item/1_0a1b2c3d"!? <https://soundcloud.com/a/b>;:`;
    expect(extractLinks(t).map((l) => l.provider)).toEqual(['youtube', 'dumpert', 'soundcloud']);
  });
  it('cuts a whole run of trailing punctuation', () => {
    expect(extractLinks(`https://www.dumpert.nl/item/1_0a1b2c3d?!...`)).toHaveLength(1);
  });
  it('skips links that are not media and stops at the limit', () => {
    const ids = ['aaaaaaaaaaa', 'bbbbbbbbbbb', 'ccccccccccc', 'ddddddddddd'];
    const t = ['https://example.nl', ...ids.map((i) => `https://youtu.be/${i}`)].join(' ');
    expect(extractLinks(t).map((l) => l.sourceId)).toEqual(ids.slice(0, 3));
    expect(extractLinks(t, 1).map((l) => l.sourceId)).toEqual(ids.slice(0, 1));
    expect(extractLinks(t, 10)).toHaveLength(4);
    expect(extractLinks(t, 0)).toEqual([]);
  });
  it('does not count a duplicate against the limit', () => {
    const t = `https://youtu.be/${'a'.repeat(11)} https://youtu.be/${'a'.repeat(11)}, https://youtu.be/${'b'.repeat(11)}`;
    expect(extractLinks(t, 2).map((l) => l.sourceId)).toEqual(['a'.repeat(11), 'b'.repeat(11)]);
  });
});

describe('stage position', () => {
  const stage = (
    status: 'playing' | 'paused',
    durationMs: number | null,
    anchorMs = 1000,
    rate = 1,
  ) => ({
    current: { media: { durationMs } },
    playback: { status, positionMs: 5000, anchorMs, rate },
  });
  it.each([
    ['playing, 2 s after the anchor', stage('playing', null), 3000, 7000],
    ['playing at rate 1.5', stage('playing', null, 1000, 1.5), 3000, 8000],
    ['paused does not advance', stage('paused', null), 3000, 5000],
    ['anchor in the future keeps the stored position', stage('playing', null, 10_000), 3000, 5000],
    ['capped at the duration', stage('playing', 6000), 100_000, 6000],
    ['paused past the duration is capped too', { ...stage('paused', 4000) }, 0, 4000],
  ])('%s', (_l, s, t, expected) => {
    expect(stagePosition(s, t)).toBe(expected);
  });
  it('is 0 without a current item', () => {
    expect(
      stagePosition(
        { current: null, playback: { status: 'playing', positionMs: 5000, anchorMs: 0, rate: 1 } },
        9000,
      ),
    ).toBe(0);
  });
});
