import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { expect, it, vi } from 'vitest';
import { configureApi } from '../../core/api/client.ts';
import { useResolvedLink } from './useResolvedLink.ts';

function wrapper() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: 3 } } });
  return ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
}

it('asks the service once per link and does not retry a failure', async () => {
  const bodies: unknown[] = [];
  const fetch = vi.fn(async (url: string, init: RequestInit) => {
    expect(new URL(url).pathname).toBe('/api/media/resolve');
    bodies.push(JSON.parse(String(init.body)));
    return new Response(JSON.stringify({ error: { code: 'unavailable', message: 'Even niet.' } }), {
      status: 503,
    });
  });
  configureApi(
    { baseUrl: () => 'https://chat.example.nl', token: () => 'tok' },
    { fetch: fetch as unknown as typeof globalThis.fetch },
  );
  const { result, rerender } = renderHook(({ url }) => useResolvedLink(url), {
    wrapper: wrapper(),
    initialProps: { url: null as string | null },
  });
  expect(fetch).not.toHaveBeenCalled();
  rerender({ url: 'https://youtu.be/dQw4w9WgXcQ' });
  await waitFor(() => expect(result.current.isError).toBe(true));
  expect(bodies).toEqual([{ url: 'https://youtu.be/dQw4w9WgXcQ' }]);
});
