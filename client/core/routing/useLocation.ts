import { useSyncExternalStore } from 'react';
import { currentPath, subscribeLocation } from './location.ts';

/** The current fragment path; re-renders on every navigation. */
export function useLocationPath(): string {
  return useSyncExternalStore(subscribeLocation, currentPath, () => '/');
}
