import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { StageHost } from '../host.ts';

/** The running stage host, for components that follow it as it comes and goes. */
export const hostStore = createStore<{ host: StageHost | null }>(() => ({ host: null }));

/** The running stage host, or null, as a hook. */
export const useStageHost = (): StageHost | null => useStore(hostStore, (s) => s.host);
