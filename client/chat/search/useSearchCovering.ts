import { useStore } from 'zustand';
import { searchStore } from './store.ts';

/** The search panel lies over the chat: the timeline beneath it is covered. */
export const useSearchCovering = (): boolean => useStore(searchStore, (s) => s.covering);
