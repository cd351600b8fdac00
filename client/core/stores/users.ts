import type { Presence, User } from '@jabberden/contract';
import { createStore } from 'zustand/vanilla';
import { registerCoreStore } from './registry.ts';

// Every account of the community (disabled ones too) and who is online.
// Maps rather than plain objects: a community of thousands is copied on every
// change, and copying a Map is several times cheaper than spreading an object
// of that size.

export interface UsersState {
  users: ReadonlyMap<string, User>;
  presence: ReadonlyMap<string, Presence>;
}

const initial: UsersState = { users: new Map(), presence: new Map() };

const byId = <T>(list: readonly T[], key: (item: T) => string): Map<string, T> => {
  const map = new Map<string, T>();
  for (const item of list) map.set(key(item), item);
  return map;
};

export const usersStore = createStore<UsersState>(() => initial);

/** Stores a user record: from `user.updated`, or returned by a route. */
export function putUser(user: User): void {
  usersStore.setState((s) => ({ users: new Map(s.users).set(user.id, user) }));
}

export function putPresence(presence: Presence): void {
  usersStore.setState((s) => ({ presence: new Map(s.presence).set(presence.userId, presence) }));
}

registerCoreStore({
  name: 'users',
  applyReady(snapshot) {
    usersStore.setState(
      { users: byId(snapshot.users, (u) => u.id), presence: byId(snapshot.presence, (p) => p.userId) },
      true,
    );
  },
  applyEvent(event) {
    if (event.type === 'user.updated') putUser(event.user);
    else if (event.type === 'presence.updated') putPresence(event.presence);
  },
  reset: () => usersStore.setState(initial, true),
});

const byName = new Intl.Collator('nl', { sensitivity: 'base' });

/** The member list: accounts that are not disabled, by display name (case and accents ignored). */
export function memberList(users: ReadonlyMap<string, User>): User[] {
  return [...users.values()]
    .filter((u) => !u.disabled)
    .sort((a, b) => byName.compare(a.displayName, b.displayName));
}
