import type { Channel, ReadySnapshot, ServiceMeta, UserWithEmail } from '@jabberden/contract';

// Small, complete records for tests; override what a test is about.

export const userWithEmail = (over: Partial<UserWithEmail> = {}): UserWithEmail => ({
  id: 'u1',
  username: 'anouk',
  displayName: 'Anouk',
  avatarUrl: null,
  role: 'member',
  createdAt: 1,
  disabled: false,
  email: 'anouk@example.nl',
  ...over,
});

export const serviceMeta = (over: Partial<ServiceMeta> = {}): ServiceMeta => ({
  name: 'Jabberden',
  serverVersion: '1.0.0',
  protocol: 1,
  minClientVersion: '0.6.0',
  publicUrl: 'https://praat.example.nl',
  features: { youtubeSearch: false, spotifyClientId: null, voice: true },
  serverTime: 1,
  ...over,
});

export const channel = (id: string, position: number, over: Partial<Channel> = {}): Channel => ({
  id,
  name: `kanaal-${id}`,
  topic: '',
  position,
  createdBy: null,
  createdAt: position,
  ...over,
});

export const readySnapshot = (over: Partial<ReadySnapshot> = {}): ReadySnapshot => ({
  me: userWithEmail(),
  users: [],
  presence: [],
  channels: [],
  readStates: [],
  voice: [],
  stages: [],
  watchers: [],
  meta: serviceMeta(),
  serverTime: 1,
  ...over,
});
