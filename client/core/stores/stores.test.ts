import type { EventOf, GatewayEvent, ReadySnapshot } from '@jabberden/contract';
import { beforeEach, describe, expect, it } from 'vitest';
import {
  acceptStage,
  withReactions,
  channelsStore,
  connectionStore,
  coreStores,
  memberList,
  orderedChannels,
  participantsOf,
  stagesStore,
  usersStore,
  voiceRoomOf,
  voiceRoomsStore,
  watchersOf,
  watchersStore,
  type EventContext,
} from './index.ts';
import * as f from '@jabberden/contract/testing';

const ME = 'u1';
const nobodyReading: EventContext = { meId: ME, isReading: () => false };

function run(
  snapshot: ReadySnapshot,
  events: GatewayEvent[],
  context: EventContext = nobodyReading,
) {
  for (const store of coreStores()) store.applyReady?.(snapshot);
  for (const event of events) for (const store of coreStores()) store.applyEvent?.(event, context);
}

const all = () => ({
  ...usersStore.getState(),
  ...channelsStore.getState(),
  ...voiceRoomsStore.getState(),
  ...stagesStore.getState(),
  ...watchersStore.getState(),
});

beforeEach(() => {
  for (const store of coreStores()) store.reset();
});

describe('the ready snapshot', () => {
  it('replaces every store wholesale, also after events added to it', () => {
    run(
      f.snapshot({
        users: [f.user('u1'), f.user('u2')],
        channels: [f.channel('c1'), f.channel('c2')],
        voice: [f.voiceRoom('c1', ['u2'])],
        stages: [f.stage('c1', 3)],
        watchers: [f.watchers('c1', ['u2']), f.watchers('c2', [])],
      }),
      [
        { type: 'channel.upserted', channel: f.channel('c9') },
        { type: 'user.updated', user: f.user('u9') },
        { type: 'stage.updated', stage: f.stage('c2', 1) },
      ],
    );
    expect(Object.keys(all().channels)).toEqual(['c1', 'c2', 'c9']);

    const second = f.snapshot({
      users: [f.user('u3')],
      channels: [f.channel('c3')],
      stages: [f.stage('c1', 1)],
    });
    run(second, []);
    expect(all()).toEqual({
      users: { u3: f.user('u3') },
      presence: { u1: f.presence('u1') },
      channels: { c3: f.channel('c3') },
      readStates: {},
      rooms: {},
      // a snapshot is the whole truth: a lower rev than before still replaces
      stages: { c1: f.stage('c1', 1) },
      watchers: {},
    });
  });

  it('leaves out watcher lists that are empty and marks the connection synced until reset', () => {
    run(f.snapshot({ watchers: [f.watchers('c1', []), f.watchers('c2', ['u1'])] }), []);
    expect(watchersStore.getState().watchers).toEqual({ c2: ['u1'] });
    expect(connectionStore.getState().synced).toBe(true);
    connectionStore.setState({ status: { state: 'waiting', attempt: 1, retryAt: 0 } });
    expect(connectionStore.getState().synced).toBe(true);
    for (const store of coreStores()) store.reset();
    expect(connectionStore.getState()).toEqual({ status: { state: 'idle' }, synced: false });
  });
});

describe('events', () => {
  const base = f.snapshot({
    users: [f.user('u1'), f.user('u2', { displayName: 'Bram' })],
    presence: [f.presence('u1'), f.presence('u2', false)],
    channels: [
      f.channel('a', { position: 0 }),
      f.channel('b', { position: 1 }),
      f.channel('c', { position: 2 }),
    ],
    readStates: [f.readState('a', { lastReadMessageId: 'm050', unreadCount: 2 })],
    voice: [f.voiceRoom('a', ['u1', 'u2']), f.voiceRoom('b', ['u3'])],
    stages: [f.stage('a', 5)],
    watchers: [f.watchers('a', ['u2']), f.watchers('b', ['u3'])],
  });

  const cases: [string, GatewayEvent[], Partial<ReturnType<typeof all>>][] = [
    [
      'user.updated replaces the whole user',
      [
        {
          type: 'user.updated',
          user: f.user('u2', { displayName: 'Bram B.', avatarUrl: '/a.png' }),
        },
      ],
      {
        users: {
          u1: f.user('u1'),
          u2: f.user('u2', { displayName: 'Bram B.', avatarUrl: '/a.png' }),
        },
      },
    ],
    [
      'presence.updated replaces the presence',
      [{ type: 'presence.updated', presence: f.presence('u2', true) }],
      { presence: { u1: f.presence('u1'), u2: f.presence('u2', true) } },
    ],
    [
      'channel.upserted adds and replaces',
      [
        { type: 'channel.upserted', channel: f.channel('d', { position: 3 }) },
        { type: 'channel.upserted', channel: f.channel('a', { name: 'algemeen', topic: 'alles' }) },
      ],
      {
        channels: {
          a: f.channel('a', { name: 'algemeen', topic: 'alles' }),
          b: f.channel('b', { position: 1 }),
          c: f.channel('c', { position: 2 }),
          d: f.channel('d', { position: 3 }),
        },
      },
    ],
    [
      'channel.deleted removes the channel everywhere',
      [{ type: 'channel.deleted', channelId: 'a' }],
      {
        channels: { b: f.channel('b', { position: 1 }), c: f.channel('c', { position: 2 }) },
        readStates: {},
        rooms: { b: f.voiceRoom('b', ['u3']).participants },
        stages: {},
        watchers: { b: ['u3'] },
      },
    ],
    [
      'channel.deleted of an unknown channel changes nothing',
      [{ type: 'channel.deleted', channelId: 'zz' }],
      {
        channels: base.channels.reduce((m, c) => ({ ...m, [c.id]: c }), {}),
        stages: { a: f.stage('a', 5) },
      },
    ],
    [
      'channels.reordered sets each listed position to its index and skips unknown ids',
      [{ type: 'channels.reordered', ids: ['c', 'x', 'a'] }],
      {
        channels: {
          a: f.channel('a', { position: 2 }),
          b: f.channel('b', { position: 1 }),
          c: f.channel('c', { position: 0 }),
        },
      },
    ],
    [
      'read.updated replaces a read state that reads as far or less far',
      [
        { type: 'read.updated', readState: f.readState('a', { lastReadMessageId: 'm060' }) },
        {
          type: 'read.updated',
          readState: f.readState('b', { lastReadMessageId: 'm001', unreadCount: 4 }),
        },
        {
          type: 'read.updated',
          readState: f.readState('a', { lastReadMessageId: 'm060', mentionCount: 1 }),
        },
      ],
      {
        readStates: {
          a: f.readState('a', { lastReadMessageId: 'm060', mentionCount: 1 }),
          b: f.readState('b', { lastReadMessageId: 'm001', unreadCount: 4 }),
        },
      },
    ],
    [
      'read.updated that reads less far, or nothing, is dropped',
      [
        { type: 'read.updated', readState: f.readState('a', { lastReadMessageId: 'm049' }) },
        { type: 'read.updated', readState: f.readState('a', { lastReadMessageId: null }) },
      ],
      { readStates: { a: f.readState('a', { lastReadMessageId: 'm050', unreadCount: 2 }) } },
    ],
    [
      'voice.updated replaces the participant list, empty included',
      [
        { type: 'voice.updated', voice: f.voiceRoom('a', []) },
        { type: 'voice.updated', voice: f.voiceRoom('c', ['u1']) },
      ],
      {
        rooms: {
          a: [],
          b: f.voiceRoom('b', ['u3']).participants,
          c: f.voiceRoom('c', ['u1']).participants,
        },
      },
    ],
    [
      'stage.updated with a higher rev replaces; equal and lower revs are stale',
      [
        { type: 'stage.updated', stage: f.stage('a', 6, { updatedBy: 'u2' }) },
        { type: 'stage.updated', stage: f.stage('a', 6, { updatedBy: 'u9' }) },
        { type: 'stage.updated', stage: f.stage('a', 4, { updatedBy: 'u9' }) },
        { type: 'stage.updated', stage: f.stage('b', 0) },
      ],
      { stages: { a: f.stage('a', 6, { updatedBy: 'u2' }), b: f.stage('b', 0) } },
    ],
    [
      'stage.watchers replaces the list, and an empty list removes the entry',
      [
        { type: 'stage.watchers', watchers: f.watchers('a', ['u1', 'u2']) },
        { type: 'stage.watchers', watchers: f.watchers('b', []) },
        { type: 'stage.watchers', watchers: f.watchers('q', []) },
      ],
      { watchers: { a: ['u1', 'u2'] } },
    ],
    [
      'events of other kinds touch no store',
      [
        { type: 'typing', channelId: 'a', userId: 'u2' },
        { type: 'soundboards.changed', channelId: null },
        { type: 'message.deleted', channelId: 'a', messageId: 'm010' },
      ],
      {
        readStates: { a: f.readState('a', { lastReadMessageId: 'm050', unreadCount: 2 }) },
        stages: { a: f.stage('a', 5) },
      },
    ],
  ];

  it.each(cases)('%s', (_name, events, expected) => {
    run(base, events);
    expect(all()).toMatchObject(expected);
    // toMatchObject lets extra keys pass; the maps named must match exactly.
    for (const [key, value] of Object.entries(expected))
      expect(all()[key as keyof ReturnType<typeof all>]).toEqual(value);
  });
});

describe('unread counts from message.created', () => {
  const snap = f.snapshot({
    channels: [f.channel('a'), f.channel('b')],
    readStates: [f.readState('a', { lastReadMessageId: 'm050', unreadCount: 1, mentionCount: 0 })],
  });
  const msg = (id: string, channelId: string, authorId: string | null, over = {}) =>
    ({ type: 'message.created', message: f.message(id, channelId, authorId, over) }) as const;

  it.each([
    ['a newer message from someone else', msg('m051', 'a', 'u2'), nobodyReading, { a: [2, 0] }],
    [
      'a newer message that mentions me',
      msg('m051', 'a', 'u2', { mentions: ['u1'] }),
      nobodyReading,
      { a: [2, 1] },
    ],
    [
      'a mention of someone else',
      msg('m051', 'a', 'u2', { mentions: ['u3'] }),
      nobodyReading,
      { a: [2, 0] },
    ],
    ['my own message', msg('m051', 'a', 'u1', { mentions: ['u1'] }), nobodyReading, { a: [1, 0] }],
    [
      'a system message',
      msg('m051', 'a', null, { kind: 'system', content: '' }),
      nobodyReading,
      { a: [1, 0] },
    ],
    [
      'a message not newer than the read position',
      msg('m050', 'a', 'u2'),
      nobodyReading,
      { a: [1, 0] },
    ],
    ['an older message', msg('m049', 'a', 'u2'), nobodyReading, { a: [1, 0] }],
    [
      'a message in the channel being read',
      msg('m051', 'a', 'u2'),
      { meId: ME, isReading: (c: string) => c === 'a' },
      { a: [1, 0] },
    ],
    [
      'a message in a channel without a read state',
      msg('m001', 'b', 'u2', { mentions: ['u1'] }),
      { meId: ME, isReading: (c: string) => c === 'a' },
      { a: [1, 0], b: [1, 1] },
    ],
  ] as const)('%s', (_name, event, context, counts) => {
    run(snap, [event], context);
    const got = Object.fromEntries(
      Object.values(channelsStore.getState().readStates).map((r) => [
        r.channelId,
        [r.unreadCount, r.mentionCount],
      ]),
    );
    expect(got).toEqual(counts);
  });
});

describe('route answers and derived values', () => {
  it('takes a stage from a route only when it is newer than the one held', () => {
    run(f.snapshot({ stages: [f.stage('a', 5)] }), []);
    expect(acceptStage(f.stage('a', 5, { updatedBy: 'u2' }))).toBe(false);
    expect(acceptStage(f.stage('a', 7))).toBe(true);
    expect(acceptStage(f.stage('b', 0))).toBe(true);
    expect(Object.values(stagesStore.getState().stages).map((s) => [s.channelId, s.rev])).toEqual([
      ['a', 7],
      ['b', 0],
    ]);
  });

  it('lists members without disabled accounts, by name with Dutch collation ignoring case and accents', () => {
    const users = [
      f.user('1', { displayName: 'émile' }),
      f.user('2', { displayName: 'Daan' }),
      f.user('3', { displayName: 'Ezra', disabled: true }),
      f.user('4', { displayName: 'anouk' }),
      f.user('5', { displayName: 'Eva' }),
    ];
    run(f.snapshot({ users }), []);
    expect(memberList(usersStore.getState().users).map((u) => u.displayName)).toEqual([
      'anouk',
      'Daan',
      'émile',
      'Eva',
    ]);
  });

  it('orders channels by position, creation time and id', () => {
    const channels = [
      f.channel('b', { position: 1, createdAt: 5 }),
      f.channel('a', { position: 1, createdAt: 5 }),
      f.channel('c', { position: 1, createdAt: 4 }),
      f.channel('d', { position: 0, createdAt: 9 }),
    ];
    expect(
      orderedChannels(Object.fromEntries(channels.map((c) => [c.id, c]))).map((c) => c.id),
    ).toEqual(['d', 'c', 'a', 'b']);
  });

  it('finds a user’s voice room and gives empty lists for empty rooms and stages nobody watches', () => {
    run(
      f.snapshot({
        voice: [f.voiceRoom('a', ['u2']), f.voiceRoom('b', ['u1', 'u3'])],
        watchers: [f.watchers('a', ['u2'])],
      }),
      [],
    );
    const { rooms } = voiceRoomsStore.getState();
    expect(voiceRoomOf(rooms, 'u3')).toBe('b');
    expect(voiceRoomOf(rooms, 'u9')).toBeNull();
    expect(participantsOf(rooms, 'zz')).toEqual([]);
    expect(watchersOf(watchersStore.getState().watchers, 'b')).toEqual([]);
    expect(watchersOf(watchersStore.getState().watchers, 'a')).toEqual(['u2']);
  });
});

describe('entries by id', () => {
  it('copies on change, keeps the order, replaces in place, and treats any id as an entry', () => {
    const ids = ['u2', '__proto__', 'constructor', '10', 'u1'];
    run(f.snapshot({ users: ids.map((id) => f.user(id)) }), []);
    const before = usersStore.getState().users;
    expect(Object.keys(before).sort()).toEqual([...ids].sort());

    run(f.snapshot({ users: ids.map((id) => f.user(id)) }), [
      { type: 'user.updated', user: f.user('__proto__', { displayName: 'Raar' }) },
      { type: 'user.updated', user: f.user('u9') },
    ]);
    const after = usersStore.getState().users;
    expect(Object.keys(after)).toEqual([...Object.keys(before), 'u9']);
    expect(Object.getPrototypeOf(after)).toBe(Object.prototype);
    expect(Object.getOwnPropertyDescriptor(after, '__proto__')?.value.displayName).toBe('Raar');
    expect(memberList(after).map((u) => u.id)).toContain('__proto__');

    // The map held before is left as it was: screens compare by reference.
    const held = usersStore.getState().presence;
    const heldText = JSON.stringify(held);
    for (const store of coreStores())
      store.applyEvent?.(
        { type: 'presence.updated', presence: f.presence('u2', false) },
        nobodyReading,
      );
    expect(usersStore.getState().presence).not.toBe(held);
    expect(usersStore.getState().presence.u2).toEqual(f.presence('u2', false));
    expect(JSON.stringify(held)).toBe(heldText);
  });
});

describe('reactions by their time of change', () => {
  const held = f.message('m1', 'a', 'u2', {
    updatedAt: 1000,
    reactions: [{ emoji: '👍', count: 1, userIds: ['u2'] }],
  });
  const event = (updatedAt: number, messageId = 'm1'): EventOf<'reactions.updated'> => ({
    type: 'reactions.updated',
    channelId: 'a',
    messageId,
    reactions: [{ emoji: '🎉', count: 2, userIds: ['u1', 'u3'] }],
    updatedAt,
  });

  it.each([
    ['newer', event(1001), { updatedAt: 1001, reactions: event(0).reactions }],
    ['equal', event(1000), { updatedAt: 1000, reactions: event(0).reactions }],
    ['older', event(999), { updatedAt: 1000, reactions: held.reactions }],
    ['about another message', event(5000, 'm2'), { updatedAt: 1000, reactions: held.reactions }],
  ])('an %s list', (_name, e, expected) => {
    expect(withReactions(held, e)).toMatchObject(expected);
  });
});
