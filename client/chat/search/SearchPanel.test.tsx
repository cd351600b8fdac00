import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { Message } from '@jabberden/contract';
import { channel, message, user } from '@jabberden/contract/testing';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { configureApi } from '../../core/api/client.ts';
import { channelsStore, usersStore } from '../../core/stores/index.ts';
import { composerRequests } from '../seams.ts';
import { SearchNavigationContext, type SearchNavigation } from './navigation.ts';
import { WithSearch } from './WithSearch.tsx';
import { search, searchStore } from './store.ts';

// The panel against a fake `messages.search` behind the page's own API client.

interface Call {
  q: string | null;
  channelId: string | null;
  before: string | null;
  limit: string | null;
}

type Answer =
  { results: Message[]; hasMore: boolean } | { status: number; code: string; message: string };

function fakeService(answer: (call: Call) => Answer | Promise<Answer>) {
  const calls: Call[] = [];
  const fetch = vi.fn(async (url: string) => {
    const u = new URL(url);
    expect(u.pathname).toBe('/api/search/messages');
    const call: Call = {
      q: u.searchParams.get('q'),
      channelId: u.searchParams.get('channelId'),
      before: u.searchParams.get('before'),
      limit: u.searchParams.get('limit'),
    };
    calls.push(call);
    const a = await answer(call);
    return 'status' in a
      ? new Response(JSON.stringify({ error: { code: a.code, message: a.message } }), {
          status: a.status,
        })
      : new Response(JSON.stringify(a), { status: 200 });
  });
  configureApi(
    { baseUrl: () => 'https://chat.example.nl', token: () => 'tok' },
    { fetch: fetch as typeof globalThis.fetch },
  );
  return calls;
}

const msg = (id: string, content: string, over: Partial<Message> = {}) =>
  ({ ...message(id, 'c1', 'u2'), content, createdAt: Date.now(), ...over }) as Message;

function show(nav: Partial<SearchNavigation> = {}) {
  const navigation: SearchNavigation = { showChat: vi.fn(), jump: vi.fn(), go: vi.fn(), ...nav };
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>
      <SearchNavigationContext.Provider value={navigation}>
        {children}
      </SearchNavigationContext.Provider>
    </QueryClientProvider>
  );
  render(
    <WithSearch channelId="c1" channelName="algemeen">
      <textarea aria-label="Bericht" />
    </WithSearch>,
    { wrapper },
  );
  return navigation;
}

/** Opens the search and waits for the panel's code. */
async function openPanel() {
  await act(async () => search.open());
  // The first opening reads the panel's chunk, which takes a while in a busy run.
  await screen.findByRole('complementary', { name: 'Zoeken in berichten' }, { timeout: 5000 });
}

const results = () => within(screen.getByRole('region', { name: 'Zoekresultaten' }));
const type = (text: string) =>
  fireEvent.change(screen.getByRole('searchbox', { name: 'Zoek in berichten' }), {
    target: { value: text },
  });

beforeEach(() => {
  usersStore.setState({ users: { u2: user('u2', { displayName: 'Bas' }) } });
  channelsStore.setState({
    channels: { c1: channel('c1', { name: 'algemeen' }), c2: channel('c2', { name: 'muziek' }) },
  });
});
afterEach(() => {
  vi.useRealTimers();
  search.reset();
});

describe('the search panel', () => {
  it('hints below two characters and sends nothing', async () => {
    const calls = fakeService(() => ({ results: [], hasMore: false }));
    search.setQuery('a');
    show();
    await openPanel();
    expect(
      results().getByText('Typ minstens twee tekens. Je vindt berichten in dit kanaal, of overal.'),
    ).toBeTruthy();
    // The field takes the focus once the panel has settled, which a busy machine can delay.
    const box = screen.getByRole('searchbox', { name: 'Zoek in berichten' });
    await waitFor(() => expect(document.activeElement).toBe(box));
    await new Promise((r) => setTimeout(r, 20));
    expect(calls).toEqual([]);
  });

  it('waits 300 ms after the last keystroke, then searches the trimmed term in the channel', async () => {
    const calls = fakeService(() => ({ results: [], hasMore: false }));
    show();
    await openPanel();
    vi.useFakeTimers();
    type('ta');
    act(() => vi.advanceTimersByTime(299));
    type(' taart ');
    act(() => vi.advanceTimersByTime(299));
    expect(calls).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(calls).toEqual([{ q: 'taart', channelId: 'c1', before: null, limit: null }]);
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(results().getByText('Niks gevonden')).toBeTruthy();
    expect(results().getByText('Geen berichten met ‘taart’ in #algemeen.')).toBeTruthy();
  });

  it('pages by the last result, keeps a failed page and offers it again', async () => {
    let failNext = true;
    let release = () => {};
    const first = new Promise<void>((r) => (release = r));
    const calls = fakeService(async (call) => {
      if (call.before === null) {
        await first;
        return { results: [msg('m9', 'taart een'), msg('m8', 'taart twee')], hasMore: true };
      }
      if (failNext) {
        failNext = false;
        return { status: 503, code: 'unavailable', message: 'Even niet.' };
      }
      return { results: [msg('m3', 'taart drie')], hasMore: false };
    });
    search.setQuery('taart');
    show();
    await openPanel();
    expect(await results().findByRole('status', { name: 'Zoeken' })).toBeTruthy();
    release();
    await results().findByText('een');
    fireEvent.click(results().getByRole('button', { name: 'Meer laden' }));
    await waitFor(() => expect(calls).toHaveLength(2));
    expect(calls[1]).toMatchObject({ q: 'taart', channelId: 'c1', before: 'm8' });
    const more = await results().findByRole('button', { name: 'Meer laden' });
    await waitFor(() => expect(more.getAttribute('aria-busy')).toBeNull());
    expect(results().getAllByRole('listitem')).toHaveLength(2);
    fireEvent.click(more);
    await results().findByText('drie');
    expect(results().getAllByRole('listitem')).toHaveLength(3);
    expect(results().queryByRole('button', { name: 'Meer laden' })).toBeNull();
  });

  it('marks every word of the term in the excerpt, and no one-letter word', async () => {
    fakeService(({ q }) => ({
      results: q === 'a b' ? [msg('m1', 'a b c')] : [msg('m2', 'Pizza met **bier**, pizza!')],
      hasMore: false,
    }));
    search.setQuery('pizza Bier');
    show();
    await openPanel();
    await results().findByText('Bier'.toLowerCase());
    const marks = () =>
      results()
        .queryAllByText((_, el) => el?.tagName === 'MARK')
        .map((m) => m.textContent);
    expect(marks()).toEqual(['Pizza', 'bier', 'pizza']);
    type('a b');
    await results().findByText('a b c');
    expect(marks()).toEqual([]);
  });

  it('names the channel in each row only when searching everywhere', async () => {
    const calls = fakeService(() => ({
      results: [msg('m1', 'taart', { channelId: 'c2' })],
      hasMore: false,
    }));
    search.setQuery('taart');
    show();
    await openPanel();
    await results().findByText('taart');
    expect(results().queryByText('#muziek')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Overal' }));
    await results().findByText('#muziek');
    expect(calls.at(-1)).toMatchObject({ q: 'taart', channelId: null });
    expect(screen.getByRole('button', { name: 'Overal' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
    expect(screen.getByRole('button', { name: 'In #algemeen' }).getAttribute('aria-pressed')).toBe(
      'false',
    );
  });

  it.each([
    [
      'a removed author',
      msg('m1', 'hoi taart', { authorId: 'gone' }),
      'Voormalig lid',
      'hoi taart',
    ],
    ['a deleted message', msg('m1', '', { deleted: true }), 'Bas', 'Dit bericht is verwijderd.'],
    ['a message of files only', msg('m1', ''), 'Bas', 'Een bijlage'],
  ])('shows %s', async (_, result, author, content) => {
    fakeService(() => ({ results: [result], hasMore: false }));
    search.setQuery('taart');
    show();
    await openPanel();
    const row = await results().findByRole('listitem');
    expect(within(row).getByText(author)).toBeTruthy();
    expect(row.textContent).toContain(content);
  });

  it('shows a failure with a retry', async () => {
    let fail = true;
    fakeService(() =>
      fail
        ? { status: 400, code: 'bad_request', message: 'Dat is te lang.' }
        : { results: [msg('m1', 'taart')], hasMore: false },
    );
    search.setQuery('taart');
    show();
    await openPanel();
    expect(await results().findByText('Zoeken lukt nu niet')).toBeTruthy();
    expect(results().getByText('Dat is te lang.')).toBeTruthy();
    fail = false;
    fireEvent.click(results().getByRole('button', { name: 'Opnieuw proberen' }));
    expect(await results().findByText('taart')).toBeTruthy();
  });

  it.each([
    ['beside the chat, staying open', 800, true],
    ['over the chat, closing and handing focus to the composer', 400, false],
  ])('jumps to a chosen result in its channel, %s', async (_, width, staysOpen) => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ width } as DOMRect);
    fakeService(() => ({ results: [msg('m7', 'taart', { channelId: 'c2' })], hasMore: false }));
    const focus = vi.fn();
    const off = composerRequests.focus.on(focus);
    search.setQuery('taart');
    const nav = show();
    await openPanel();
    // Over the chat, the chat beneath takes no input.
    expect(
      screen.getByRole('textbox', { name: 'Bericht', hidden: true }).closest('[inert]') !== null,
    ).toBe(!staysOpen);
    fireEvent.click(await results().findByRole('button', { name: /taart/ }));
    expect(nav.showChat).toHaveBeenCalled();
    expect(nav.jump).toHaveBeenCalledWith('c2', 'm7');
    expect(nav.go).toHaveBeenCalledWith('c2');
    expect(searchStore.getState().open).toBe(staysOpen);
    if (!staysOpen) await waitFor(() => expect(focus).toHaveBeenCalledWith('c2'));
    off();
    vi.restoreAllMocks();
  });

  it('closes when the composer is asked for focus while the panel lies over the chat', async () => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
      width: 400,
    } as DOMRect);
    fakeService(() => ({ results: [], hasMore: false }));
    show();
    await openPanel();
    expect(searchStore.getState().covering).toBe(true);
    act(() => composerRequests.focus.emit('c1'));
    expect(searchStore.getState()).toMatchObject({ open: false, covering: false });
    vi.restoreAllMocks();
  });

  it('closes on Escape and hands focus to the composer', async () => {
    fakeService(() => ({ results: [], hasMore: false }));
    const focus = vi.fn();
    const off = composerRequests.focus.on(focus);
    show();
    await openPanel();
    fireEvent.keyDown(screen.getByRole('searchbox', { name: 'Zoek in berichten' }), {
      key: 'Escape',
    });
    expect(screen.queryByRole('complementary', { name: 'Zoeken in berichten' })).toBeNull();
    await waitFor(() => expect(focus).toHaveBeenCalledWith('c1'));
    off();
  });
});
