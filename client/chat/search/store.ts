import { createStore } from 'zustand/vanilla';

// The page's one search: whether the panel is open, its text and scope, and when its field
// was last asked to take focus.

export type SearchScope = 'channel' | 'all';

interface SearchState {
  open: boolean;
  query: string;
  scope: SearchScope;
  focusAt: number;
  /** The panel lies over the chat (a narrow room) rather than beside it. */
  covering: boolean;
}

const initial: SearchState = {
  open: false,
  query: '',
  scope: 'channel',
  focusAt: 0,
  covering: false,
};

export const searchStore = createStore<SearchState>(() => ({ ...initial }));

export const search = {
  open(now = Date.now()): void {
    searchStore.setState({ open: true, focusAt: now });
  },
  close(): void {
    searchStore.setState({ open: false, covering: false });
  },
  reset(): void {
    searchStore.setState({ ...initial }, true);
  },
  setQuery(query: string): void {
    searchStore.setState({ query });
  },
  setScope(scope: SearchScope): void {
    searchStore.setState({ scope });
  },
  setCovering(covering: boolean): void {
    if (searchStore.getState().covering !== covering) searchStore.setState({ covering });
  },
};
