import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { MediaItem, Progress } from '@jabberden/contract';
import { dumpertItem, playingStage, queueItem, T0, youtubeItem } from '@jabberden/contract/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { configureApi } from '../core/api/client.ts';
import { acceptStage, stagesStore } from '../core/stores/stages.ts';
import { LibraryItem } from './items.tsx';
import { libraryStore, resetLibrary } from './state.ts';

// A library item with its marks from the member's history (through the route cache) and the
// channel's stage (the core store), and its menu.

let historyCalls = 0;
let history: Array<{ media: MediaItem; progress: Progress }> = [];

beforeEach(() => {
  historyCalls = 0;
  history = [];
  const fetch = vi.fn(async (url: string) => {
    const u = new URL(url);
    if (u.pathname !== '/api/history') throw new Error(`unexpected ${u.pathname}`);
    historyCalls += 1;
    return new Response(JSON.stringify({ items: history, nextCursor: null }), { status: 200 });
  });
  configureApi(
    { baseUrl: () => 'https://chat.example.nl', token: () => 'tok' },
    { fetch: fetch as typeof globalThis.fetch },
  );
});

afterEach(() => {
  resetLibrary();
  stagesStore.setState({ stages: {} });
});

function show(
  media: MediaItem,
  props: { progress?: Progress | null; channelId?: string | null } = {},
) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <LibraryItem media={media} channelId={props.channelId ?? 'c1'} progress={props.progress} />
    </QueryClientProvider>,
  );
}

const seen = (positionMs: number, completed: boolean): Progress => ({
  positionMs,
  completed,
  watchedAt: T0,
});

describe('a library item', () => {
  it('is marked "gezien" when the history says it was completed, and only that item', async () => {
    history = [
      { media: youtubeItem(), progress: seen(213_000, true) },
      { media: dumpertItem(), progress: seen(4_000, false) },
    ];
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    render(
      <QueryClientProvider client={client}>
        <LibraryItem media={youtubeItem()} channelId="c1" />
        <LibraryItem media={dumpertItem()} channelId="c1" />
        <LibraryItem media={youtubeItem({ sourceId: 'ander' })} channelId="c1" />
      </QueryClientProvider>,
    );
    const [done, partly, other] = screen.getAllByRole('button');
    await waitFor(() => expect(done!.textContent).toContain('gezien'));
    expect(partly!.textContent).not.toContain('gezien');
    expect(partly!.querySelector('.lib-progress')).toBeNull(); // no duration to measure against
    expect(other!.textContent).not.toContain('gezien');
    // One question for the whole list.
    expect(historyCalls).toBe(1);
  });

  it('takes the progress its tab gives without asking the history', async () => {
    history = [{ media: youtubeItem(), progress: seen(213_000, true) }];
    const { container } = show(youtubeItem(), { progress: seen(106_500, false) });
    expect(container.querySelector<HTMLElement>('.lib-progress > span')!.style.width).toBe('50%');
    expect(screen.getByRole('button').textContent).not.toContain('gezien');
    expect(historyCalls).toBe(0);
  });

  it.each([
    ['playing', 'Speelt nu', youtubeItem()],
    ['queued', 'In de wachtrij', dumpertItem()],
  ])('follows the stage of its channel: %s', (_, mark, media) => {
    show(media, { progress: null });
    expect(screen.getByRole('button').textContent).not.toContain(mark);
    act(() => {
      acceptStage(
        playingStage('c1', 1, 'now', { queue: [queueItem('q', { media: dumpertItem() })] }),
      );
    });
    expect(screen.getByRole('button').textContent).toContain(mark);
  });

  it('ignores the stage of another channel', () => {
    acceptStage(playingStage('c2', 1, 'now'));
    show(youtubeItem(), { progress: null });
    expect(screen.getByRole('button').textContent).not.toContain('Speelt nu');
  });

  it('opens its menu, and puts the item on a list from there', async () => {
    show(youtubeItem(), { progress: null });
    fireEvent.keyDown(screen.getByRole('button'), { key: 'Enter' });
    const names = (await screen.findAllByRole('menuitem')).map((m) => m.textContent);
    expect(names).toEqual([
      'Speel nu af',
      'Hierna',
      'Achteraan',
      'Zet op een lijst…',
      'Openen op YouTube',
    ]);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Zet op een lijst…' }));
    expect(libraryStore.getState().addToList).toEqual({
      items: [{ source: 'youtube', sourceId: 'dQw4w9WgXcQ' }],
      title: 'Never Gonna Give You Up',
    });
  });
});
