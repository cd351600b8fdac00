import type { ServiceCore } from '../core.ts';
import type { Sql } from '../storage/database.ts';
import { PlaylistStore } from './store.ts';

// The routes reach the playlists of their service through its core.
const attached = new WeakMap<ServiceCore, PlaylistStore>();

/** Opens the playlists' tables in the service's database and attaches them to its core. */
export function attachPlaylists(core: ServiceCore, sql: Sql): PlaylistStore {
  const store = new PlaylistStore(sql);
  attached.set(core, store);
  return store;
}

export function playlistsOf(core: ServiceCore): PlaylistStore | null {
  return attached.get(core) ?? null;
}

export { PlaylistStore } from './store.ts';
