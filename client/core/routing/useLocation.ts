import { useEffect, useSyncExternalStore } from 'react';
import {
  currentPath,
  matchRoutes,
  navigate,
  subscribeLocation,
  type RouteMatch,
} from './location.ts';

/** The current fragment path; re-renders on every navigation. */
function useLocationPath(): string {
  return useSyncExternalStore(subscribeLocation, currentPath, () => '/');
}

/** The route the current location matches; a location none matches goes back to `/`. */
export function useRoute<T extends { path: string }>(routes: readonly T[]): RouteMatch<T> | null {
  const match = matchRoutes(routes, useLocationPath());
  useEffect(() => {
    if (!match) navigate('/', { replace: true });
  }, [match]);
  return match;
}
