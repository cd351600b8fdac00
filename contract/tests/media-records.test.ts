import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import {
  configureHosts,
  defaultHostSettings,
  DumpertCommentsQuery,
  DumpertReetenQuery,
  DumpertMediaAddress,
  HistoryQuery,
  hostSettingsFromBuild,
  MediaPageAddress,
  MediaRequest,
  normaliseEmoji,
  parse,
  Playlist,
  PlaylistAddBody,
  ReactionEmoji,
  StageCommand,
  StageState,
  ThumbnailAddress,
  YoutubeCommentsPage,
} from '../src/index.ts';
import * as f from '../src/testing.ts';

afterEach(() => f.resetHosts());

const FOREIGN = 'Een adres op een host die hier niet thuishoort';

describe('host-bound addresses', () => {
  it.each([
    ['https://i.ytimg.com/vi/x/hq.jpg', true],
    ['https://ytimg.com/x.jpg', true],
    ['https://I.YTIMG.COM/x.jpg', true],
    ['https://i.scdn.co/image/ab67616d0000b273', true],
    ['https://mosaic.spotifycdn.com/x', true],
    ['https://i1.sndcdn.com/artworks-x.jpg', true],
    ['https://www.dumpert.nl/x.jpg', true],
    ['https://ytimg.com:443/x.jpg', true],
    ['http://i.ytimg.com/x.jpg', false],
    ['https://user@i.ytimg.com/x.jpg', false],
    ['https://user:pw@i.ytimg.com/x.jpg', false],
    ['https://ytimg.com.evil.nl/x.jpg', false],
    ['https://evilytimg.com/x.jpg', false],
    ['https://ytimg.com@evil.nl/x.jpg', false],
    ['https://evil.nl/ytimg.com', false],
    ['https://evil.nl?.ytimg.com', false],
    ['https://evil.nl#.ytimg.com', false],
    ['https://ytimg.com\\@evil.nl/', true], // a backslash is a path separator: the host is ytimg.com
    ['https://evil.nl\\.ytimg.com/', false],
    ['https://ytimg.com\t.evil.nl/', false], // URL drops tabs; the host is then ytimg.com.evil.nl
    ['//i.ytimg.com/x.jpg', false],
    ['/relative.jpg', false],
    [`https://i.ytimg.com/${'x'.repeat(600)}`, false],
    ['https://ytimg.com.', false],
  ])('thumbnail %j', (address, ok) => {
    const r = parse(ThumbnailAddress, address);
    expect(r.ok).toBe(ok);
    if (!r.ok) expect(r.issues[0]?.message).toBe(FOREIGN);
  });

  it.each([
    ['https://www.youtube.com/watch?v=dQw4w9WgXcQ', true],
    ['https://m.youtube.com/watch?v=dQw4w9WgXcQ', true],
    ['https://youtube.com.evil.nl/watch?v=dQw4w9WgXcQ', false],
    ['https://evilyoutube.com/watch?v=dQw4w9WgXcQ', false],
    ['https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC', true],
    ['https://spotify.com/track/4uLU6hMCjMI75M1A2tKUQC', false],
    ['https://soundcloud.com/artist/track', true],
    ['https://www.dumpert.nl/item/1_0a1b2c3d', true],
  ])('media page %j', (address, ok) => {
    expect(parse(MediaPageAddress, address).ok).toBe(ok);
  });

  it('binds Dumpert media to the media host only', () => {
    expect(parse(DumpertMediaAddress, 'https://media.dumpert.nl/a.m3u8').ok).toBe(true);
    expect(parse(DumpertMediaAddress, 'https://www.dumpert.nl/a.m3u8').ok).toBe(false);
    expect(parse(DumpertMediaAddress, 'https://dumpert.nl/a.m3u8').ok).toBe(false);
  });

  it('follows the configured domains', () => {
    configureHosts({ youtubeImageDomain: 'Beelden.Example.NL' });
    expect(parse(ThumbnailAddress, 'https://x.beelden.example.nl/a.jpg').ok).toBe(true);
    expect(parse(ThumbnailAddress, 'https://i.ytimg.com/a.jpg').ok).toBe(false);
  });

  it('defaults to the build settings of the repository', () => {
    const env = Object.fromEntries(
      readFileSync(new URL('../../build.env', import.meta.url), 'utf8')
        .split('\n')
        .filter((l) => /^[A-Z_]+=/.test(l))
        .map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1).trim()]),
    );
    const fromBuild = hostSettingsFromBuild(env);
    for (const [k, v] of Object.entries(fromBuild)) {
      expect(defaultHostSettings[k as keyof typeof defaultHostSettings], k).toEqual(v);
    }
    expect(Object.keys(fromBuild)).toHaveLength(5);
  });
});

describe('media request', () => {
  const spotifyMeta = {
    title: ' Nummer ',
    subtitle: null,
    thumbnailUrl: null,
    durationMs: 180_000,
  };
  it.each([
    ['youtube', { source: 'youtube', sourceId: 'dQw4w9WgXcQ' }, null],
    ['youtube with a start', { source: 'youtube', sourceId: 'dQw4w9WgXcQ', startMs: 90_000 }, null],
    ['dumpert', { source: 'dumpert', sourceId: '100012345_0a1b2c3d' }, null],
    ['soundcloud', { source: 'soundcloud', sourceId: '123456' }, null],
    [
      'spotify with meta',
      { source: 'spotify', sourceId: '4uLU6hMCjMI75M1A2tKUQC', meta: spotifyMeta },
      null,
    ],
    [
      'spotify with a cover',
      {
        source: 'spotify',
        sourceId: '4uLU6hMCjMI75M1A2tKUQC',
        meta: { ...spotifyMeta, thumbnailUrl: 'https://i.scdn.co/image/ab67616d0000b273' },
      },
      null,
    ],
    [
      'spotify cover with a query',
      {
        source: 'spotify',
        sourceId: '4uLU6hMCjMI75M1A2tKUQC',
        meta: { ...spotifyMeta, thumbnailUrl: 'https://i.scdn.co/image/ab67616d0000b273?x' },
      },
      FOREIGN,
    ],
    [
      'spotify cover on another scdn host',
      {
        source: 'spotify',
        sourceId: '4uLU6hMCjMI75M1A2tKUQC',
        meta: { ...spotifyMeta, thumbnailUrl: 'https://evil.scdn.co/image/ab67616d0000b273' },
      },
      FOREIGN,
    ],
    [
      'spotify without meta',
      { source: 'spotify', sourceId: '4uLU6hMCjMI75M1A2tKUQC' },
      'Een Spotify-nummer heeft zijn gegevens nodig',
    ],
    [
      'youtube with meta',
      { source: 'youtube', sourceId: 'dQw4w9WgXcQ', meta: spotifyMeta },
      'Alleen Spotify stuurt gegevens mee',
    ],
    [
      'youtube id of ten characters',
      { source: 'youtube', sourceId: 'dQw4w9WgXc' },
      'Geen geldig youtube-id',
    ],
    [
      'dumpert id with upper-case hex',
      { source: 'dumpert', sourceId: '1_0A1B2C3D' },
      'Geen geldig dumpert-id',
    ],
    [
      'soundcloud id of 21 digits',
      { source: 'soundcloud', sourceId: '1'.repeat(21) },
      'Geen geldig soundcloud-id',
    ],
    [
      'spotify id of 21 characters',
      { source: 'spotify', sourceId: '4uLU6hMCjMI75M1A2tKUQ', meta: spotifyMeta },
      'Geen geldig spotify-id',
    ],
    [
      'start past 12 hours',
      { source: 'youtube', sourceId: 'dQw4w9WgXcQ', startMs: 43_200_001 },
      'Hooguit 43200000',
    ],
  ])('%s', (_l, input, message) => {
    const r = parse(MediaRequest, input);
    if (message === null) {
      if (!r.ok) throw new Error(JSON.stringify(r.issues));
    } else {
      expect(r.ok).toBe(false);
      if (!r.ok) expect(r.issues.map((i) => i.message)).toContain(message);
    }
  });
  it('trims the Spotify title', () => {
    const r = parse(MediaRequest, {
      source: 'spotify',
      sourceId: '4uLU6hMCjMI75M1A2tKUQC',
      meta: spotifyMeta,
    });
    expect(r.ok && r.value.meta?.title).toBe('Nummer');
  });
});

describe('stage', () => {
  it('accepts a queue of 200 and refuses 201', () => {
    const q = (n: number) => Array.from({ length: n }, (_, i) => f.queueItem(`q${i}`));
    expect(parse(StageState, f.playingStage('c1', 3, 'q', { queue: q(200) })).ok).toBe(true);
    expect(parse(StageState, f.playingStage('c1', 3, 'q', { queue: q(201) })).ok).toBe(false);
  });
  it.each([
    [{ playback: { status: 'playing', positionMs: 0, anchorMs: 1, rate: 0 } }, false],
    [{ playback: { status: 'stopped', positionMs: 0, anchorMs: 1, rate: 1 } }, false],
    [{ playback: { status: 'paused', positionMs: 12.5, anchorMs: 1, rate: 1.25 } }, true],
    [{ current: null }, true],
    [{ rev: -1 }, false],
  ])('stage state %#', (over, ok) => {
    expect(parse(StageState, { ...f.playingStage('c1', 3, 'q0'), ...over }).ok).toBe(ok);
  });

  it.each([
    [
      { type: 'play', media: { source: 'youtube', sourceId: 'dQw4w9WgXcQ' } },
      { clearQueue: false },
    ],
    [{ type: 'add', items: [{ source: 'youtube', sourceId: 'dQw4w9WgXcQ' }] }, { mode: 'last' }],
    [{ type: 'stop', itemId: 'dropped' }, { type: 'stop' }],
    [{ type: 'pause' }, { type: 'pause' }],
    [{ type: 'duration', itemId: 'q1', durationMs: 1000 }, { durationMs: 1000 }],
  ])('command %j parses', (input, expected) => {
    const r = parse(StageCommand, input);
    expect(r.ok).toBe(true);
    if (r.ok) expect(r.value).toMatchObject(expected);
    if (r.ok && input.type === 'stop') expect(r.value).toEqual({ type: 'stop' });
  });

  it.each([
    { type: 'add', items: [] },
    {
      type: 'add',
      items: Array.from({ length: 51 }, () => ({ source: 'youtube', sourceId: 'dQw4w9WgXcQ' })),
    },
    { type: 'seek', itemId: 'q1', positionMs: -1 },
    { type: 'skip' },
    { type: 'move', itemId: 'q1', toIndex: 1.5 },
    { type: 'duration', itemId: 'q1', durationMs: 999 },
    { type: 'rewind', itemId: 'q1' },
  ])('command %j is refused', (input) => {
    expect(parse(StageCommand, input).ok).toBe(false);
  });
});

describe('library', () => {
  it('playlists bind their thumbnail and trim their name', () => {
    const p = f.playlist('p1', { name: ' Feest ' });
    expect(parse(Playlist, p)).toMatchObject({ ok: true, value: { name: 'Feest' } });
    expect(parse(Playlist, { ...p, thumbnailUrl: 'https://evil.nl/a.jpg' }).ok).toBe(false);
    expect(parse(PlaylistAddBody, { items: [] }).ok).toBe(false);
  });
  it.each([
    [DumpertReetenQuery, {}, { sort: 'newest', unseen: false, limit: 36 }],
    [
      DumpertReetenQuery,
      { unseen: 'Yes', limit: '60', q: '  kat ' },
      { sort: 'newest', unseen: true, limit: 60, q: 'kat' },
    ],
    [DumpertCommentsQuery, { offset: '100000' }, { sort: 'top', offset: 100_000 }],
    [HistoryQuery, {}, { limit: 30 }],
  ])('query defaults %#', (schema, input, expected) => {
    expect(parse(schema, input)).toEqual({ ok: true, value: expected });
  });
  it.each([
    [DumpertReetenQuery, { unseen: 'misschien' }],
    [DumpertReetenQuery, { sort: 'best' }],
    [DumpertCommentsQuery, { offset: '100001' }],
    [HistoryQuery, { limit: '61' }],
  ])('query refused %#', (schema, input) => {
    expect(parse(schema, input).ok).toBe(false);
  });
  it('checks nested comment replies', () => {
    const c = { id: 'c', author: 'a', text: 't', at: 1, likes: 0 };
    const page = {
      items: [{ ...c, replyCount: 1, replies: [c] }],
      nextPageToken: null,
      disabled: false,
    };
    expect(parse(YoutubeCommentsPage, page).ok).toBe(true);
    expect(
      parse(YoutubeCommentsPage, {
        ...page,
        items: [{ ...c, replyCount: 1, replies: [{ ...c, text: '' }] }],
      }).ok,
    ).toBe(false);
  });
});

describe('emoji normalisation', () => {
  it.each([
    ['👍', '👍'],
    ['👍🏽', '👍🏽'],
    ['❤️', '❤️'],
    ['❤', '❤️'],
    ['☺', '☺️'],
    ['🇳🇱', '🇳🇱'],
    ['🏳️‍🌈', '🏳️‍🌈'],
    ['👨‍👩‍👧‍👦', '👨‍👩‍👧‍👦'],
    ['1️⃣', '1️⃣'],
    ['1', null],
    ['#', null],
    ['a', null],
    ['👍👍', null],
    ['👍 ', null],
    ['🇳', null],
    ['🏳‍🌈', null], // a sequence missing its VS16 is not RGI
    ['', null],
  ])('%j -> %j', (input, expected) => {
    expect(normaliseEmoji(input)).toBe(expected);
    const r = parse(ReactionEmoji, input);
    if (expected === null) expect(r.ok).toBe(false);
    else expect(r).toEqual({ ok: true, value: expected });
  });
  it('refuses a non-emoji with its message', () => {
    const r = parse(ReactionEmoji, 'x');
    expect(r.ok ? null : r.issues[0]?.message).toBe('Dat is geen emoji die Jabberden kent.');
  });
});
