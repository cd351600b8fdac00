// Records for tests and benchmarks, kept apart from the contract's entry
// (`@jabberden/contract/testing`). Every builder gives a record the contract accepts;
// the leading arguments name the record, `over` replaces fields. A test of a refusal
// spreads a valid record and changes the field: `{ ...user(), role: 'god' }`.
import type {
  Attachment,
  Channel,
  DumpertVideo,
  Invite,
  MediaItem,
  Message,
  Play,
  Playlist,
  Presence,
  QueueItem,
  ReadState,
  ReadySnapshot,
  RegistrationBody,
  ServiceMeta,
  Sound,
  StageState,
  StageStatsBlock,
  StageWatchers,
  User,
  UserWithEmail,
  VoiceRoom,
  YoutubeVideo,
} from './index.ts';
import { configureHosts, defaultHostSettings } from './hosts.ts';

export const T0 = 1_767_000_000_000;

/** Back to the development build's host settings, after a test that changed them. */
export function resetHosts(): void {
  configureHosts(defaultHostSettings);
}

// Accounts

export const user = (id = 'u1', over: Partial<User> = {}): User => ({
  id,
  username: `lid_${id}`.slice(0, 20),
  displayName: `Lid ${id}`,
  avatarUrl: null,
  role: 'member',
  createdAt: T0,
  disabled: false,
  ...over,
});

export const me = (id = 'u1', over: Partial<UserWithEmail> = {}): UserWithEmail => ({
  ...user(id),
  email: `${id}@example.nl`,
  ...over,
});

export const presence = (userId = 'u1', online = true, over: Partial<Presence> = {}): Presence => ({
  userId,
  online,
  lastSeenAt: online ? null : T0,
  ...over,
});

export const invite = (code = 'abc', over: Partial<Invite> = {}): Invite => ({
  code,
  url: `https://praat.example.nl/uitnodiging/${code}`,
  createdBy: null,
  createdAt: T0,
  expiresAt: null,
  maxUses: null,
  uses: 0,
  revoked: false,
  ...over,
});

/** A registration body for a new account; the e-mail address follows the user name. */
export const registration = (
  inviteCode: string,
  username: string,
  over: Partial<RegistrationBody> = {},
): RegistrationBody => ({
  inviteCode,
  username,
  email: `${username}@example.org`,
  displayName: username,
  password: 'een-lang-wachtwoord',
  ...over,
});

// Channels and messages

export const channel = (id = 'c1', over: Partial<Channel> = {}): Channel => ({
  id,
  name: `kanaal-${id}`,
  topic: '',
  position: 0,
  createdBy: null,
  createdAt: T0,
  ...over,
});

export const readState = (channelId = 'c1', over: Partial<ReadState> = {}): ReadState => ({
  channelId,
  lastReadMessageId: null,
  unreadCount: 0,
  mentionCount: 0,
  ...over,
});

export const attachment = (id = 'f1', over: Partial<Attachment> = {}): Attachment => ({
  id,
  kind: 'image',
  name: 'kat.png',
  mime: 'image/png',
  size: 1234,
  url: `/files/${id}`,
  thumbnailUrl: null,
  width: 640,
  height: 480,
  durationMs: null,
  ...over,
});

export const message = (
  id = 'm1',
  channelId = 'c1',
  authorId: string | null = 'u1',
  over: Partial<Message> = {},
): Message => ({
  id,
  channelId,
  authorId,
  kind: 'user',
  content: 'hoi',
  system: null,
  attachments: [],
  embeds: [],
  embedsPending: false,
  replyTo: null,
  reactions: [],
  mentions: [],
  createdAt: T0,
  editedAt: null,
  updatedAt: T0,
  deleted: false,
  nonce: null,
  ...over,
});

// The service and the gateway

export const meta = (over: Partial<ServiceMeta> = {}): ServiceMeta => ({
  name: 'Jabberden',
  serverVersion: '0.6.0',
  protocol: 1,
  minClientVersion: '0.6.0',
  publicUrl: 'http://127.0.0.1',
  features: { youtubeSearch: false, spotifyClientId: null, voice: false },
  serverTime: T0,
  ...over,
});

/** The ready snapshot of a community of one member and nothing else. */
export const snapshot = (over: Partial<ReadySnapshot> = {}): ReadySnapshot => ({
  me: me('u1'),
  users: [user('u1')],
  presence: [presence('u1')],
  channels: [],
  readStates: [],
  voice: [],
  stages: [],
  watchers: [],
  meta: meta(),
  serverTime: T0,
  ...over,
});

// Voice and soundboards

export const voiceRoom = (channelId: string, userIds: string[]): VoiceRoom => ({
  channelId,
  participants: userIds.map((userId) => ({ userId, muted: false, deafened: false, joinedAt: T0 })),
});

export const sound = (id = 's1', over: Partial<Sound> = {}): Sound => ({
  id,
  soundboardId: 'b1',
  name: 'Toeter',
  emoji: '📯',
  url: `/files/${id}.ogg`,
  durationMs: 1200,
  volume: 1,
  createdBy: 'u1',
  createdAt: T0,
  playCount: 0,
  ...over,
});

// Media and the stage

export const youtubeItem = (over: Partial<MediaItem> = {}): MediaItem => ({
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

export const dumpertItem = (over: Partial<MediaItem> = {}): MediaItem => ({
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

export const queueItem = (id = 'q1', over: Partial<QueueItem> = {}): QueueItem => ({
  id,
  media: youtubeItem(),
  addedBy: null,
  addedAt: T0,
  startMs: 0,
  ...over,
});

/** A stage with nothing playing and nothing queued. */
export const stage = (channelId = 'c1', rev = 0, over: Partial<StageState> = {}): StageState => ({
  channelId,
  rev,
  current: null,
  playback: { status: 'paused', positionMs: 0, anchorMs: T0, rate: 1 },
  queue: [],
  updatedBy: null,
  updatedAt: T0,
  ...over,
});

/** A stage playing a YouTube item with the given queue item id. */
export const playingStage = (
  channelId: string,
  rev: number,
  itemId: string,
  over: Partial<StageState> = {},
): StageState =>
  stage(channelId, rev, {
    current: queueItem(itemId),
    playback: { status: 'playing', positionMs: 0, anchorMs: T0, rate: 1 },
    ...over,
  });

export const watchers = (channelId: string, userIds: string[]): StageWatchers => ({
  channelId,
  userIds,
});

/** A play in the stage's log that has not ended. */
export const play = (id = 'p1', over: Partial<Play> = {}): Play => ({
  id,
  media: youtubeItem(),
  addedBy: null,
  startedAt: T0,
  startMs: 0,
  positionMs: 0,
  playedMs: 0,
  endedAt: null,
  end: null,
  ...over,
});

export const statsBlock = (over: Partial<StageStatsBlock> = {}): StageStatsBlock => ({
  playedMs: 10,
  items: 1,
  top: [{ media: youtubeItem(), plays: 1, playedMs: 10 }],
  members: [{ userId: 'u1', items: 1, playedMs: 10 }],
  sources: [{ source: 'youtube', items: 1, playedMs: 10 }],
  ...over,
});

// Playlists and catalogues

export const playlist = (id = 'l1', over: Partial<Playlist> = {}): Playlist => ({
  id,
  name: 'Lijst',
  createdBy: null,
  createdAt: T0,
  updatedAt: T0,
  itemCount: 0,
  totalDurationMs: 0,
  thumbnailUrl: null,
  ...over,
});

export const youtubeVideo = (over: Partial<YoutubeVideo> = {}): YoutubeVideo => ({
  videoId: 'dQw4w9WgXcQ',
  title: 't',
  channelTitle: 'c',
  thumbnailUrl: null,
  publishedAt: null,
  live: false,
  media: youtubeItem(),
  ...over,
});

export const dumpertVideo = (over: Partial<DumpertVideo> = {}): DumpertVideo => ({
  id: '1_0a1b2c3d',
  title: 't',
  description: '',
  publishedAt: T0,
  kudos: -12,
  views: 0,
  thumbnailUrl: null,
  posterUrl: 'https://media.dumpert.nl/p.jpg',
  reeten: true,
  media: dumpertItem(),
  progress: { positionMs: 0, completed: false, watchedAt: T0 },
  ...over,
});
