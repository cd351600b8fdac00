import { createStore } from 'zustand/vanilla';
import { registerCoreStore, withEntry, without } from './registry.ts';

// Who watches which channel's stage. Only non-empty lists are kept.

export interface WatchersState {
  watchers: Record<string, string[]>;
}

const initial: WatchersState = { watchers: {} };

export const watchersStore = createStore<WatchersState>(() => initial);

const NONE: readonly string[] = Object.freeze([]);

registerCoreStore({
  name: 'watchers',
  applyReady(snapshot) {
    const watchers: Record<string, string[]> = {};
    for (const w of snapshot.watchers) if (w.userIds.length > 0) watchers[w.channelId] = w.userIds;
    watchersStore.setState({ watchers }, true);
  },
  applyEvent(event) {
    if (event.type === 'stage.watchers') {
      const { channelId, userIds } = event.watchers;
      watchersStore.setState((s) => {
        if (userIds.length > 0) return { watchers: withEntry(s.watchers, channelId, userIds) };
        const watchers = without(s.watchers, channelId);
        return watchers === s.watchers ? s : { watchers };
      });
    } else if (event.type === 'channel.deleted') {
      watchersStore.setState((s) => {
        const watchers = without(s.watchers, event.channelId);
        return watchers === s.watchers ? s : { watchers };
      });
    }
  },
  reset: () => watchersStore.setState(initial, true),
});

/** The watchers of a channel's stage; an empty list when nobody watches. */
export function watchersOf(
  watchers: Record<string, readonly string[]>,
  channelId: string,
): readonly string[] {
  return watchers[channelId] ?? NONE;
}
