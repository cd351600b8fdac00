import { api } from '../../core/api/index.ts';
import { QUERY_GC_MS } from '../../core/api/query.ts';
import { registerCoreStore } from '../../core/stores/index.ts';
import { createHistoryStore, type HistoryStore } from './store.ts';

// The page's one history, on the page's API client. It follows the gateway
// through the core stores' dispatch, so it also empties at sign-out with them.

export const history: HistoryStore = createHistoryStore({
  fetchPage: (channelId, query, signal) =>
    api('messages.list', { params: { id: channelId }, query }, { signal }),
  // As long as the query cache keeps an answer nobody shows.
  dropAfterMs: QUERY_GC_MS,
});

/** Links the history to ready snapshots, events and sign-out; call once at start-up. */
export function installHistory(target: HistoryStore = history): void {
  registerCoreStore({
    name: 'chat.history',
    applyReady: () => target.refreshAfterReconnect(),
    applyEvent: (event) => target.apply(event),
    reset: () => target.reset(),
  });
}
