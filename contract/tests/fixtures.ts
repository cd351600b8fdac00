// Small valid records; tests change one field at a time.
export const user = (over: Record<string, unknown> = {}) => ({
  id: 'u1',
  username: 'piet',
  displayName: 'Piet',
  avatarUrl: null,
  role: 'member',
  createdAt: 1_700_000_000_000,
  disabled: false,
  ...over,
});

export const youtubeItem = (over: Record<string, unknown> = {}) => ({
  source: 'youtube',
  sourceId: 'dQw4w9WgXcQ',
  kind: 'video',
  title: 'Never Gonna Give You Up',
  subtitle: 'Rick Astley',
  thumbnailUrl: 'https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg',
  durationMs: 213_000,
  url: 'https://www.youtube.com/watch?v=dQw4w9WgXcQ',
  playback: { type: 'youtube', videoId: 'dQw4w9WgXcQ' },
  nsfw: false,
  ...over,
});

export const dumpertItem = (over: Record<string, unknown> = {}) => ({
  source: 'dumpert',
  sourceId: '100012345_0a1b2c3d',
  kind: 'video',
  title: 'Kat valt van kast',
  subtitle: null,
  thumbnailUrl: 'https://media.dumpert.nl/sq_thumbs/100012345_0a1b2c3d.jpg',
  durationMs: null,
  url: 'https://www.dumpert.nl/item/100012345_0a1b2c3d',
  playback: {
    type: 'hls',
    url: 'https://media.dumpert.nl/dmp/media/video/0/a/b/100012345/index.m3u8',
    mp4Url: null,
  },
  nsfw: false,
  ...over,
});

export const channel = (over: Record<string, unknown> = {}) => ({
  id: 'c1',
  name: 'algemeen',
  topic: '',
  position: 0,
  createdBy: null,
  createdAt: 1_700_000_000_000,
  ...over,
});

export const attachment = (over: Record<string, unknown> = {}) => ({
  id: 'f1',
  kind: 'image',
  name: 'kat.png',
  mime: 'image/png',
  size: 1234,
  url: '/files/f1',
  thumbnailUrl: null,
  width: 640,
  height: 480,
  durationMs: null,
  ...over,
});

export const message = (over: Record<string, unknown> = {}) => ({
  id: '01J0000000000000000000001',
  channelId: 'c1',
  authorId: 'u1',
  kind: 'user',
  content: 'Hoi allemaal',
  system: null,
  attachments: [],
  embeds: [],
  embedsPending: false,
  replyTo: null,
  reactions: [],
  mentions: [],
  createdAt: 1_700_000_000_000,
  editedAt: null,
  updatedAt: 1_700_000_000_000,
  deleted: false,
  nonce: null,
  ...over,
});

export const queueItem = (n: number, media: Record<string, unknown> = youtubeItem()) => ({
  id: `q${n}`,
  media,
  addedBy: 'u1',
  addedAt: 1_700_000_000_000 + n,
  startMs: 0,
});

export const stage = (over: Record<string, unknown> = {}) => ({
  channelId: 'c1',
  rev: 3,
  current: queueItem(0),
  playback: { status: 'playing', positionMs: 1000, anchorMs: 1_700_000_000_000, rate: 1 },
  queue: [],
  updatedBy: 'u1',
  updatedAt: 1_700_000_000_000,
  ...over,
});

export const meta = (over: Record<string, unknown> = {}) => ({
  name: 'De Kroeg',
  serverVersion: '0.6.0',
  protocol: 1,
  minClientVersion: '0.6.0',
  publicUrl: 'http://127.0.0.1:7580',
  features: { youtubeSearch: true, spotifyClientId: null, voice: false },
  serverTime: 1_700_000_000_000,
  ...over,
});

export const sound = (over: Record<string, unknown> = {}) => ({
  id: 's1',
  soundboardId: 'b1',
  name: 'Toeter',
  emoji: '📯',
  url: '/files/s1.ogg',
  durationMs: 1200,
  volume: 1,
  createdBy: 'u1',
  createdAt: 1_700_000_000_000,
  playCount: 0,
  ...over,
});
