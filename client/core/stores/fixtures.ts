// Valid records for tests and benchmarks of the gateway and the stores. Every
// builder gives a record the contract accepts; `over` replaces fields.
import type {
  Channel,
  Message,
  Presence,
  ReadState,
  ReadySnapshot,
  ServiceMeta,
  StageState,
  StageWatchers,
  User,
  UserWithEmail,
  VoiceRoom,
} from '@jabberden/contract';

export const T0 = 1_767_000_000_000;

export const user = (id: string, over: Partial<User> = {}): User => ({
  id,
  username: `lid_${id}`.slice(0, 20),
  displayName: `Lid ${id}`,
  avatarUrl: null,
  role: 'member',
  createdAt: T0,
  disabled: false,
  ...over,
});

export const me = (id: string, over: Partial<UserWithEmail> = {}): UserWithEmail => ({
  ...user(id),
  email: `${id}@example.nl`,
  ...over,
});

export const presence = (
  userId: string,
  online = true,
  over: Partial<Presence> = {},
): Presence => ({
  userId,
  online,
  lastSeenAt: online ? null : T0,
  ...over,
});

export const channel = (id: string, over: Partial<Channel> = {}): Channel => ({
  id,
  name: `kanaal-${id}`,
  topic: '',
  position: 0,
  createdBy: null,
  createdAt: T0,
  ...over,
});

export const readState = (channelId: string, over: Partial<ReadState> = {}): ReadState => ({
  channelId,
  lastReadMessageId: null,
  unreadCount: 0,
  mentionCount: 0,
  ...over,
});

export const voiceRoom = (channelId: string, userIds: string[]): VoiceRoom => ({
  channelId,
  participants: userIds.map((userId) => ({ userId, muted: false, deafened: false, joinedAt: T0 })),
});

export const stage = (
  channelId: string,
  rev: number,
  over: Partial<StageState> = {},
): StageState => ({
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
export const playingStage = (channelId: string, rev: number, itemId: string): StageState =>
  stage(channelId, rev, {
    current: {
      id: itemId,
      media: {
        source: 'youtube',
        sourceId: 'dQw4w9WgXcQ',
        kind: 'video',
        title: 'Een liedje',
        subtitle: null,
        thumbnailUrl: null,
        durationMs: 212_000,
        url: 'https://www.youtube.com/watch?v=dQw4w9WgXcQ',
        playback: { type: 'youtube', videoId: 'dQw4w9WgXcQ' },
        nsfw: false,
      } as unknown as NonNullable<StageState['current']>['media'],
      addedBy: null,
      addedAt: T0,
      startMs: 0,
    },
    playback: { status: 'playing', positionMs: 0, anchorMs: T0, rate: 1 },
  });

export const watchers = (channelId: string, userIds: string[]): StageWatchers => ({
  channelId,
  userIds,
});

export const message = (
  id: string,
  channelId: string,
  authorId: string | null,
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
