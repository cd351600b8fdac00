import { useStore } from 'zustand';
import { bridge } from '../bridge/index.ts';
import { CLIENT_VERSION, resolveServiceOrigin } from '../config.ts';
import { queryClient } from '../query.ts';
import { api, gateway } from '../seams.ts';
import { secrets } from '../secrets/index.ts';
import { coreStores } from '../stores/registry.ts';
import { createSessionStore, type SessionState } from './store.ts';

/** The page's one session. */
export const sessionStore = createSessionStore({
  serviceOrigin: () => resolveServiceOrigin(bridge, window.location),
  clientVersion: CLIENT_VERSION,
  secrets,
  api,
  gateway,
  resetStores: () => {
    for (const store of coreStores()) store.reset();
  },
  clearQueryCache: () => queryClient.clear(),
});

export function useSession<T>(select: (state: SessionState) => T): T {
  return useStore(sessionStore, select);
}

export { meOf } from './store.ts';
export type { UserWithEmail } from '@jabberden/contract';
