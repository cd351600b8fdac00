import { useEffect } from 'react';
import { isRetryable, useApiQuery } from '../api/index.ts';
import { sessionStore } from '../session/index.ts';

const META_FRESH_MS = 5 * 60_000;

/** `meta.get` for the signed-out screens: fresh for 5 minutes, tried once more, checked for the minimum version. */
export function useServiceMeta() {
  const query = useApiQuery('meta.get', undefined, {
    staleTime: META_FRESH_MS,
    retry: (failureCount, error) => failureCount < 1 && isRetryable(error),
  });
  const { data } = query;
  useEffect(() => {
    if (data) sessionStore.getState().acceptMeta(data);
  }, [data]);
  return query;
}

/** The host name of the service origin, as shown under the forms. */
export function hostName(origin: string): string {
  try {
    return new URL(origin).hostname || origin;
  } catch {
    return origin;
  }
}
