import type { Presence, User } from '@jabberden/contract';
import { createMapStore, keyed } from './maps.ts';
import type { CoreStoreHooks } from './hooks.ts';

// Every account of the community (disabled ones too) and who is online.

interface UsersState {
  users: Record<string, User>;
  presence: Record<string, Presence>;
}

const maps = createMapStore<UsersState>({ users: {}, presence: {} });

export const usersStore = maps.store;

/** Stores a user record: from `user.updated`, or returned by a route. */
function putUser(user: User): void {
  maps.set('users', user.id, user);
}

function putPresence(presence: Presence): void {
  maps.set('presence', presence.userId, presence);
}

export const usersStoreHooks: CoreStoreHooks = {
  name: 'users',
  applyReady(snapshot) {
    maps.replace({
      users: keyed(snapshot.users, 'id'),
      presence: keyed(snapshot.presence, 'userId'),
    });
  },
  applyEvent(event) {
    if (event.type === 'user.updated') putUser(event.user);
    else if (event.type === 'presence.updated') putPresence(event.presence);
  },
  reset: maps.reset,
};

const byName = new Intl.Collator('nl', { sensitivity: 'base' });

/** The member list: accounts that are not disabled, by display name (case and accents ignored). */
export function memberList(users: Record<string, User>): User[] {
  return Object.values(users)
    .filter((u) => !u.disabled)
    .sort((a, b) => byName.compare(a.displayName, b.displayName));
}
