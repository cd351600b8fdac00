import { createMapStore, setOwn } from './maps.ts';
import type { CoreStoreHooks } from './hooks.ts';

// Who watches which channel's stage. Only non-empty lists are kept.

interface WatchersState {
  watchers: Record<string, string[]>;
}

const maps = createMapStore<WatchersState>({ watchers: {} });

export const watchersStore = maps.store;

const NONE: readonly string[] = Object.freeze([]);

export const watchersStoreHooks: CoreStoreHooks = {
  name: 'watchers',
  applyReady(snapshot) {
    const watchers: Record<string, string[]> = {};
    for (const w of snapshot.watchers)
      if (w.userIds.length > 0) setOwn(watchers, w.channelId, w.userIds);
    maps.replace({ watchers });
  },
  applyEvent(event) {
    if (event.type === 'stage.watchers') {
      const { channelId, userIds } = event.watchers;
      if (userIds.length > 0) maps.set('watchers', channelId, userIds);
      else maps.remove('watchers', channelId);
    } else if (event.type === 'channel.deleted') maps.remove('watchers', event.channelId);
  },
  reset: maps.reset,
};

/** The watchers of a channel's stage; an empty list when nobody watches. */
export function watchersOf(
  watchers: Record<string, readonly string[]>,
  channelId: string,
): readonly string[] {
  return watchers[channelId] ?? NONE;
}
