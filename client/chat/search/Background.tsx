import { useEffect } from 'react';
import { search } from './store.ts';

/** Part of the chat module's background: when it stops (sign-out), the search starts afresh. */
export function SearchBackground() {
  useEffect(() => () => search.reset(), []);
  return null;
}
