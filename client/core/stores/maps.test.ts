import type { GatewayEvent } from '@jabberden/contract';
import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useStore } from 'zustand';
import type { StoreApi } from 'zustand/vanilla';
import * as f from '@jabberden/contract/testing';
import {
  channelsStore,
  coreStores,
  stagesStore,
  usersStore,
  voiceRoomsStore,
  watchersStore,
  type EventContext,
} from './index.ts';

// Maps are changed in place until something outside the stores may hold them;
// these tests hold them in every way there is and check that they never change.

const context: EventContext = { meId: 'u1', isReading: () => false };
const apply = (...events: GatewayEvent[]) => {
  for (const event of events) for (const store of coreStores()) store.applyEvent?.(event, context);
};
const ready = (snapshot = base) => {
  for (const store of coreStores()) store.applyReady?.(snapshot);
};

const base = f.snapshot({
  users: [f.user('u1'), f.user('u2')],
  presence: [f.presence('u1'), f.presence('u2', false)],
  channels: [f.channel('a', { position: 0 }), f.channel('b', { position: 1 })],
  readStates: [f.readState('a', { lastReadMessageId: 'm050' })],
  voice: [f.voiceRoom('a', ['u1'])],
  stages: [f.stage('a', 1)],
  watchers: [f.watchers('a', ['u1'])],
});

type AnyStore = StoreApi<Record<string, Record<string, unknown>>>;
const asAny = (store: StoreApi<object>) => store as unknown as AnyStore;

/** A map of a store, an event that changes it and one that changes it again. */
const maps: [string, AnyStore, string, GatewayEvent, GatewayEvent][] = [
  [
    'users',
    asAny(usersStore),
    'users',
    { type: 'user.updated', user: f.user('u2', { displayName: 'Bram' }) },
    { type: 'user.updated', user: f.user('u3') },
  ],
  [
    'presence',
    asAny(usersStore),
    'presence',
    { type: 'presence.updated', presence: f.presence('u2') },
    { type: 'presence.updated', presence: f.presence('u1', false) },
  ],
  [
    'channels',
    asAny(channelsStore),
    'channels',
    { type: 'channels.reordered', ids: ['b', 'a'] },
    { type: 'channel.deleted', channelId: 'a' },
  ],
  [
    'read states',
    asAny(channelsStore),
    'readStates',
    { type: 'message.created', message: f.message('m051', 'a', 'u2') },
    { type: 'read.updated', readState: f.readState('b', { lastReadMessageId: 'm001' }) },
  ],
  [
    'voice rooms',
    asAny(voiceRoomsStore),
    'rooms',
    { type: 'voice.updated', voice: f.voiceRoom('b', ['u2']) },
    { type: 'channel.deleted', channelId: 'a' },
  ],
  [
    'stages',
    asAny(stagesStore),
    'stages',
    { type: 'stage.updated', stage: f.stage('a', 2) },
    { type: 'stage.updated', stage: f.stage('b', 1) },
  ],
  [
    'watchers',
    asAny(watchersStore),
    'watchers',
    { type: 'stage.watchers', watchers: f.watchers('b', ['u2']) },
    { type: 'stage.watchers', watchers: f.watchers('a', []) },
  ],
];

const unsubscribe: (() => void)[] = [];

/** Ways to come by a map from outside the stores, around applying a change; each gives the map it got. */
const ways: [string, (store: AnyStore, key: string, change: () => void) => () => unknown][] = [
  [
    'a read of the state',
    (store, key, change) => {
      change();
      const held = store.getState()[key];
      return () => held;
    },
  ],
  [
    'a subscriber told of the change',
    (store, key, change) => {
      let held: unknown;
      unsubscribe.push(store.subscribe((state) => (held ??= state[key])));
      change();
      return () => held;
    },
  ],
  [
    'a subscriber added after it, told the state before the next',
    (store, key, change) => {
      change();
      let held: unknown;
      unsubscribe.push(store.subscribe((_state, previous) => (held ??= previous[key])));
      return () => held;
    },
  ],
  [
    'an updater',
    (store, key, change) => {
      change();
      let held: unknown;
      store.setState((state) => ((held = state[key]), state));
      return () => held;
    },
  ],
];

beforeEach(() => {
  for (const store of coreStores()) store.reset();
  // A subscriber left over from another case would hide a map changed in place.
  unsubscribe.splice(0).forEach((off) => off());
});

describe('a map held outside the stores', () => {
  const cases = maps.flatMap(([name, store, key, first, second]) =>
    ways.map(([way, hold]) => [name, way, store, key, first, second, hold] as const),
  );

  it.each(cases)('%s: never changes after %s', (_n, _w, store, key, first, second, hold) => {
    ready();
    apply(first);
    const expected = structuredClone(store.getState()[key]);

    // From a fresh snapshot, which the store may change in place until someone looks.
    ready();
    const held = hold(store, key, () => apply(first));
    apply(second);
    expect(held()).toEqual(expected);
    expect(store.getState()[key]).not.toEqual(expected);
  });
});

describe('changes nobody saw in between', () => {
  it('add up in order, as one change after another would', () => {
    ready();
    apply(
      { type: 'stage.watchers', watchers: f.watchers('b', ['u2']) },
      { type: 'stage.watchers', watchers: f.watchers('a', []) },
      { type: 'stage.watchers', watchers: f.watchers('c', ['u1']) },
      { type: 'stage.watchers', watchers: f.watchers('a', ['u2']) },
      { type: 'user.updated', user: f.user('u1', { displayName: 'Eén' }) },
      { type: 'user.updated', user: f.user('u1', { displayName: 'Twee' }) },
      { type: 'message.created', message: f.message('m051', 'a', 'u2') },
      { type: 'message.created', message: f.message('m052', 'a', 'u2', { mentions: ['u1'] }) },
      { type: 'read.updated', readState: f.readState('a', { lastReadMessageId: 'm049' }) },
    );
    // A removed entry that comes back goes to the end; a replaced one stays in place.
    expect(Object.entries(watchersStore.getState().watchers)).toEqual([
      ['b', ['u2']],
      ['c', ['u1']],
      ['a', ['u2']],
    ]);
    expect(Object.values(usersStore.getState().users).map((u) => u.displayName)).toEqual([
      'Twee',
      'Lid u2',
    ]);
    expect(channelsStore.getState().readStates.a).toEqual(
      f.readState('a', { lastReadMessageId: 'm050', unreadCount: 2, mentionCount: 1 }),
    );
  });

  it('are all replaced by a snapshot, and sign-out leaves nothing behind', () => {
    ready();
    apply(
      { type: 'user.updated', user: f.user('u9') },
      { type: 'voice.updated', voice: f.voiceRoom('z', ['u9']) },
    );
    ready(f.snapshot({ users: [f.user('u5')] }));
    expect(usersStore.getState().users).toEqual({ u5: f.user('u5') });
    expect(voiceRoomsStore.getState().rooms).toEqual({});

    // The empty maps of the initial state are shared: events after a reset must not fill them.
    for (const store of coreStores()) store.reset();
    apply(
      { type: 'user.updated', user: f.user('u9') },
      { type: 'voice.updated', voice: f.voiceRoom('z', ['u9']) },
    );
    for (const store of coreStores()) store.reset();
    expect(usersStore.getState().users).toEqual({});
    expect(voiceRoomsStore.getState().rooms).toEqual({});
    expect(usersStore.getInitialState().users).toEqual({});
  });

  it('take ids that objects inherit names from as entries like any other', () => {
    ready(f.snapshot({ stages: [], channels: [f.channel('constructor')] }));
    apply(
      { type: 'stage.updated', stage: f.stage('constructor', 1) },
      { type: 'channel.deleted', channelId: 'toString' },
      { type: 'message.created', message: f.message('m001', 'constructor', 'u2') },
    );
    expect(stagesStore.getState().stages).toEqual({ constructor: f.stage('constructor', 1) });
    expect(channelsStore.getState().readStates).toEqual({
      constructor: f.readState('constructor', { unreadCount: 1 }),
    });
  });
});

describe('screens reading a store', () => {
  it('redraw on the changes they read and not on others', () => {
    ready();
    const counts = { one: 0, all: 0 };
    const one = renderHook(() => {
      counts.one++;
      return useStore(usersStore, (s) => s.users.u2);
    });
    const all = renderHook(() => {
      counts.all++;
      return useStore(usersStore, (s) => s.users);
    });
    const drawn = () => ({ ...counts });
    const start = drawn();

    const steps: [GatewayEvent, number, number][] = [
      [{ type: 'user.updated', user: f.user('u1', { displayName: 'Anna' }) }, 0, 1],
      [{ type: 'presence.updated', presence: f.presence('u2') }, 0, 0],
      [{ type: 'user.updated', user: f.user('u2', { displayName: 'Bram' }) }, 1, 1],
      [{ type: 'user.updated', user: f.user('u3') }, 0, 1],
      [{ type: 'user.updated', user: f.user('u2', { displayName: 'Bram B.' }) }, 1, 1],
    ];
    let expected = start;
    for (const [event, oneMore, allMore] of steps) {
      act(() => apply(event));
      expected = { one: expected.one + oneMore, all: expected.all + allMore };
      expect(drawn()).toEqual(expected);
    }
    expect(one.result.current).toEqual(f.user('u2', { displayName: 'Bram B.' }));
    expect(Object.keys(all.result.current)).toEqual(['u1', 'u2', 'u3']);
  });
});
