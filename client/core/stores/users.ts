import type { Presence, User } from '@jabberden/contract';
import { createStore } from 'zustand/vanilla';
import { keyed, registerCoreStore, withEntry } from './registry.ts';

// Every account of the community (disabled ones too) and who is online.

export interface UsersState {
  users: Record<string, User>;
  presence: Record<string, Presence>;
}

const initial: UsersState = { users: {}, presence: {} };

export const usersStore = createStore<UsersState>(() => initial);

/** Stores a user record: from `user.updated`, or returned by a route. */
export function putUser(user: User): void {
  usersStore.setState((s) => ({ users: withEntry(s.users, user.id, user) }));
}

export function putPresence(presence: Presence): void {
  usersStore.setState((s) => ({ presence: withEntry(s.presence, presence.userId, presence) }));
}

registerCoreStore({
  name: 'users',
  applyReady(snapshot) {
    usersStore.setState(
      { users: keyed(snapshot.users, 'id'), presence: keyed(snapshot.presence, 'userId') },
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
export function memberList(users: Record<string, User>): User[] {
  return Object.values(users)
    .filter((u) => !u.disabled)
    .sort((a, b) => byName.compare(a.displayName, b.displayName));
}
