import type { MediaRequest } from '@jabberden/contract';
import { createStore } from 'zustand/vanilla';

// The library panel's state, in memory; emptied when the member signs out.

export type LibraryTab = 'reeten' | 'dumpert' | 'youtube' | 'muziek' | 'lijsten' | 'geschiedenis';

/** Items waiting for "Zet op een lijst": their media requests and how the dialog names them. */
export interface ListCandidates {
  items: MediaRequest[];
  title: string | null;
}

/** A Spotify mixing question waiting for an answer. */
export type MixedQuestion =
  | { kind: 'playlist'; channelId: string; playlistId: string; shuffle: boolean }
  | { kind: 'inputs'; channelId: string; items: MediaRequest[] };

export interface LibraryState {
  tab: LibraryTab;
  listId: string | null;
  pasted: string | null;
  addToList: ListCandidates | null;
  mixed: MixedQuestion | null;
}

export const LIBRARY_INITIAL: LibraryState = {
  tab: 'reeten',
  listId: null,
  pasted: null,
  addToList: null,
  mixed: null,
};

export const libraryStore = createStore<LibraryState>(() => ({ ...LIBRARY_INITIAL }));

export const resetLibrary = (): void => libraryStore.setState({ ...LIBRARY_INITIAL }, true);
