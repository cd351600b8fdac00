import type { ClientRouteName, EventOf, EventType, RouteAnswer } from '@jabberden/contract';
import {
  useInfiniteQuery,
  useMutation,
  useQuery,
  type DefaultOptions,
  type InfiniteData,
  type QueryClient,
  type UseInfiniteQueryResult,
  type UseMutationResult,
  type UseQueryResult,
} from '@tanstack/react-query';
import { useEffect, useLayoutEffect, useRef } from 'react';
import { gateway } from '../seams.ts';
import { useReconnected } from '../ui/connection.ts';
import { api, type ApiInput } from './client.ts';
import { isRetryable, type ApiError } from './errors.ts';

const QUERY_FRESH_MS = 60_000;
export const QUERY_GC_MS = 5 * 60_000;
const QUERY_RETRIES = 2;

/** Retry rule of the cache: only failures that may pass by themselves, at most `times` more tries. */
const retryRetryable =
  (times: number) =>
  (failureCount: number, error: unknown): boolean =>
    failureCount < times && isRetryable(error);

/** 1 s before the second try, 2 s before the third. */
const retryDelay = (attempt: number): number => 1000 * 2 ** attempt;

export const apiQueryDefaults: DefaultOptions = {
  queries: {
    staleTime: QUERY_FRESH_MS,
    gcTime: QUERY_GC_MS,
    refetchOnWindowFocus: false,
    refetchOnReconnect: true,
    retry: retryRetryable(QUERY_RETRIES),
    retryDelay,
    // Our own failures tell "no connection" apart; the cache should not park queries
    // on the browser's idea of being offline.
    networkMode: 'always',
  },
  mutations: { retry: false, networkMode: 'always' },
};

export function applyQueryDefaults(client: QueryClient): void {
  client.setDefaultOptions(apiQueryDefaults);
}

/** The cache key of a route and input; an absent input is the empty one. */
export function apiKey<N extends ClientRouteName>(
  name: N,
  input?: ApiInput<N>,
): readonly [N, ApiInput<N> | Record<never, never>] {
  return [name, input ?? {}] as const;
}

/** Marks stale every query of a route (or of a route and one input) and refetches those in use. */
export function invalidateRoute<N extends ClientRouteName>(
  client: QueryClient,
  name: N,
  input?: ApiInput<N>,
) {
  if (input === undefined) return client.invalidateQueries({ queryKey: [name] });
  return client.invalidateQueries({ queryKey: apiKey(name, input), exact: true });
}

type CallWith<N extends ClientRouteName> = (
  input: ApiInput<N> | undefined,
  signal: AbortSignal,
) => Promise<RouteAnswer<N>>;

const callRoute =
  <N extends ClientRouteName>(name: N): CallWith<N> =>
  (input, signal) =>
    (api as unknown as (n: N, i: unknown, o: { signal: AbortSignal }) => Promise<RouteAnswer<N>>)(
      name,
      input,
      {
        signal,
      },
    );

/** Key and fetch of a route query, for the cache's own calls (prefetching, ensuring). */
export function apiQueryOptions<N extends ClientRouteName>(name: N, input?: ApiInput<N>) {
  const call = callRoute(name);
  return {
    queryKey: apiKey(name, input),
    queryFn: ({ signal }: { signal: AbortSignal }) => call(input, signal),
  };
}

interface ApiQueryOptions<N extends ClientRouteName, T> {
  /** Hands screens a value derived from the answer; the cache keeps the whole answer. */
  select?: (answer: RouteAnswer<N>) => T;
  enabled?: boolean;
  staleTime?: number;
  retry?: number | false | ((failureCount: number, error: ApiError) => boolean);
}

/** A cached `GET` route answer, fetched with the cache's own abort signal. */
export function useApiQuery<N extends ClientRouteName, T = RouteAnswer<N>>(
  name: N,
  input?: ApiInput<N>,
  options: ApiQueryOptions<N, T> = {},
): UseQueryResult<T, ApiError> {
  return useQuery<RouteAnswer<N>, ApiError, T>({
    ...apiQueryOptions(name, input),
    ...(options.select ? { select: options.select } : {}),
    ...(options.enabled !== undefined ? { enabled: options.enabled } : {}),
    ...(options.staleTime !== undefined ? { staleTime: options.staleTime } : {}),
    ...(options.retry !== undefined ? { retry: options.retry } : {}),
  });
}

interface ApiPagedOptions<N extends ClientRouteName> {
  /** The input of the page after `last`, or null when `last` says there is none. */
  nextInput: (last: RouteAnswer<N>, lastInput: ApiInput<N>) => ApiInput<N> | null;
  enabled?: boolean;
  staleTime?: number;
}

/** A paged route: the pages fetched so far live under the key of the first page's input. */
export function useApiPagedQuery<N extends ClientRouteName>(
  name: N,
  input: ApiInput<N>,
  options: ApiPagedOptions<N>,
): UseInfiniteQueryResult<InfiniteData<RouteAnswer<N>, ApiInput<N>>, ApiError> {
  const call = callRoute(name);
  return useInfiniteQuery<
    RouteAnswer<N>,
    ApiError,
    InfiniteData<RouteAnswer<N>, ApiInput<N>>,
    readonly unknown[],
    ApiInput<N>
  >({
    queryKey: apiKey(name, input),
    initialPageParam: input,
    queryFn: ({ pageParam, signal }) => call(pageParam as ApiInput<N>, signal),
    getNextPageParam: (last, _pages, lastInput) => options.nextInput(last, lastInput) ?? undefined,
    ...(options.enabled !== undefined ? { enabled: options.enabled } : {}),
    ...(options.staleTime !== undefined ? { staleTime: options.staleTime } : {}),
  });
}

interface ApiMutationOptions<N extends ClientRouteName> {
  /** Sends the call through a wrapper: an account change, say, watches the gateway meanwhile. */
  via?: (send: () => Promise<RouteAnswer<N>>, input: ApiInput<N>) => Promise<RouteAnswer<N>>;
  /** The change counts as running until a promise returned here settles (a refetch, say). */
  onSuccess?: (answer: RouteAnswer<N>, input: ApiInput<N>) => unknown;
  onError?: (error: ApiError, input: ApiInput<N>) => unknown;
}

/**
 * A change through a route, never retried. Its failure is forgotten when the gateway is
 * back after an outage: what the service said then may no longer hold.
 */
export function useApiMutation<N extends ClientRouteName>(
  name: N,
  options: ApiMutationOptions<N> = {},
): UseMutationResult<RouteAnswer<N>, ApiError, ApiInput<N>> {
  const call = callRoute(name);
  const { via, onSuccess, onError } = options;
  const mutation = useMutation<RouteAnswer<N>, ApiError, ApiInput<N>>({
    mutationKey: [name],
    mutationFn: (input) => {
      const send = () => call(input, new AbortController().signal);
      return via ? via(send, input) : send();
    },
    onSuccess: onSuccess && ((answer, input) => onSuccess(answer, input)),
    onError: onError && ((error, input) => onError(error, input)),
  });
  const { isError, reset } = mutation;
  useReconnected(() => {
    if (isError) reset();
  });
  return mutation;
}

type RealtimeHandlers = { [T in EventType]?: (event: EventOf<T>) => void };

/**
 * Realtime event handlers for as long as the calling screen is shown. The
 * subscription stays put across renders; each event reaches the latest handlers.
 */
export function useRealtimeEvents(handlers: RealtimeHandlers): void {
  const latest = useRef(handlers);
  useLayoutEffect(() => {
    latest.current = handlers;
  });
  useEffect(
    () =>
      gateway().onAny((event) => {
        const handler = latest.current[event.type as EventType] as
          ((e: unknown) => void) | undefined;
        handler?.(event);
      }),
    [],
  );
}
