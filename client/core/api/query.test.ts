import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import { createElement, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { configureApi } from './client.ts';
import { ApiError } from './errors.ts';
import * as f from '@jabberden/contract/testing';
import {
  apiKey,
  apiQueryDefaults,
  apiQueryOptions,
  invalidateRoute,
  useApiMutation,
  useApiPagedQuery,
} from './query.ts';

type Reply = () => Response | Promise<Response>;

/** Configures the page's api on a fetch double that answers from a list of replies. */
function serve(...replies: Reply[]) {
  const calls: string[] = [];
  const fetchDouble = vi.fn(async (url: string | URL | Request) => {
    calls.push(String(url));
    const reply = replies[Math.min(calls.length - 1, replies.length - 1)]!;
    return reply();
  });
  configureApi(
    { baseUrl: () => 'https://svc.example', token: () => 'tok' },
    { fetch: fetchDouble as typeof fetch },
  );
  return calls;
}

const status =
  (code: number, body = '') =>
  () =>
    new Response(body, { status: code });
const ok = (value: unknown) => () => new Response(JSON.stringify(value), { status: 200 });
const offline = () => Promise.reject(new TypeError('Failed to fetch'));

const meta = f.meta({ publicUrl: 'https://svc.example', serverTime: 1 });

const newClient = () => new QueryClient({ defaultOptions: apiQueryDefaults });

afterEach(() => vi.useRealTimers());

describe('query cache retries', () => {
  it('tries a network failure three times in all, after 1 s and then 2 s', async () => {
    vi.useFakeTimers();
    const calls = serve(offline);
    const client = newClient();
    const result = client.fetchQuery(apiQueryOptions('meta.get')).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1999);
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls).toHaveLength(3);
    expect(await result).toMatchObject({ code: 'network' });
  });

  it.each([
    ['forbidden', status(403), 1],
    ['not_found', status(404, '<html></html>'), 1],
    ['invalid_response', ok({ name: 'x' }), 1],
    ['internal', status(500), 1],
    ['unavailable', status(503), 3],
    ['rate_limited', status(429), 3],
  ])('a %s failure is tried %i time(s)', async (code, reply, tries) => {
    vi.useFakeTimers();
    const calls = serve(reply);
    const result = newClient()
      .fetchQuery(apiQueryOptions('meta.get'))
      .catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(5000);
    expect(await result).toBeInstanceOf(ApiError);
    expect(await result).toMatchObject({ code });
    expect(calls).toHaveLength(tries);
  });

  it('recovers when a retry succeeds', async () => {
    vi.useFakeTimers();
    const calls = serve(offline, ok(meta));
    const result = newClient().fetchQuery(apiQueryOptions('meta.get'));
    await vi.advanceTimersByTimeAsync(1000);
    expect(await result).toEqual(meta);
    expect(calls).toHaveLength(2);
  });
});

describe('keys and invalidation', () => {
  it('treats structurally equal inputs as one key and invalidates by route or by exact input', async () => {
    serve(ok({ plays: [], nextCursor: null }));
    const client = newClient();
    const a = { params: { id: 'c1' }, query: { limit: 30 } };
    const b = { params: { id: 'c2' }, query: { limit: 30 } };
    await client.fetchQuery(apiQueryOptions('stage.log', a));
    await client.fetchQuery(apiQueryOptions('stage.log', b));
    await client.fetchQuery(apiQueryOptions('stage.log', { params: { id: 'c1' } }));
    const stale = () =>
      client
        .getQueryCache()
        .getAll()
        .filter((q) => q.isStale())
        .map((q) => q.queryKey);

    expect(
      client.getQueryData(apiKey('stage.log', { query: { limit: 30 }, params: { id: 'c1' } })),
    ).toBeDefined();
    expect(stale()).toEqual([]);
    await invalidateRoute(client, 'stage.log', a);
    expect(stale()).toEqual([apiKey('stage.log', a)]);
    await invalidateRoute(client, 'stage.log');
    expect(stale()).toHaveLength(3);
  });
});

describe('paged queries', () => {
  it('derives the next page from the last one and stops when it says so', async () => {
    const page = (cursor: string | null) => ({ plays: [], nextCursor: cursor });
    const calls = serve(ok(page('p2')), ok(page(null)));
    const client = newClient();
    const wrapper = ({ children }: { children: ReactNode }) =>
      createElement(QueryClientProvider, { client }, children);
    const { result } = renderHook(
      () =>
        useApiPagedQuery(
          'stage.log',
          { params: { id: 'c1' }, query: { limit: 2 } },
          {
            nextInput: (last, input) =>
              last.nextCursor
                ? { ...input, query: { ...input.query, cursor: last.nextCursor } }
                : null,
          },
        ),
      { wrapper },
    );
    await waitFor(() => expect(result.current.data?.pages).toHaveLength(1));
    expect(result.current.hasNextPage).toBe(true);
    await act(() => result.current.fetchNextPage());
    await waitFor(() => expect(result.current.data?.pages).toHaveLength(2));
    expect(result.current.hasNextPage).toBe(false);
    expect(calls).toEqual([
      'https://svc.example/api/channels/c1/stage/log?limit=2',
      'https://svc.example/api/channels/c1/stage/log?limit=2&cursor=p2',
    ]);
  });
});

describe('changes', () => {
  it('are never retried, not even for a network failure', async () => {
    const calls = serve(offline);
    const client = newClient();
    const wrapper = ({ children }: { children: ReactNode }) =>
      createElement(QueryClientProvider, { client }, children);
    const { result } = renderHook(() => useApiMutation('auth.logout'), { wrapper });
    await act(async () => {
      await result.current.mutateAsync({}).catch(() => undefined);
    });
    await waitFor(() => expect(result.current.error).toMatchObject({ code: 'network' }));
    expect(calls).toHaveLength(1);
  });
});
