import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { MessagePage } from '@jabberden/contract';
import { channel, message, readState } from '@jabberden/contract/testing';
import type { ReactNode } from 'react';
import { VirtuosoMockContext } from 'react-virtuoso';
import { timelineSignals } from '../seams.ts';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api/index.ts';
import { channelsStore } from '../../core/stores/index.ts';
import { createHistoryStore, type PageQuery } from '../history/index.ts';
import { Timeline } from './Timeline.tsx';
import { clearToasts, fakeDeps, signIn, toastTitles } from './testing.tsx';

const page = (ids: string[], more = false): MessagePage => ({
  messages: ids.map((id) => message(id, 'c1', 'u2')),
  hasMoreBefore: more,
  hasMoreAfter: false,
});

function historyOn(fetchPage: (query: PageQuery) => Promise<MessagePage>) {
  const fetch = vi.fn((_channelId: string, query: PageQuery) => fetchPage(query));
  const history = createHistoryStore({ fetchPage: fetch, dropAfterMs: 60_000, timers: { set: () => 0, clear: () => {} } });
  return { history, fetch };
}

// jsdom lays nothing out, so the list stays invisible (and nameless) to role queries.
const theList = () => document.querySelector('[role="list"][aria-label="Berichten in #algemeen"]');

beforeEach(() => {
  signIn();
  clearToasts();
  channelsStore.setState({ channels: { c1: channel('c1', { name: 'algemeen' }) }, readStates: {} });
});

describe('the first page', () => {
  it('shows a skeleton while it loads, and then the list of the channel', async () => {
    let arrive!: (p: MessagePage) => void;
    const { history } = historyOn(() => new Promise((resolve) => (arrive = resolve)));
    render(<Timeline channelId="c1" deps={fakeDeps({ history })} />);
    expect(screen.getByRole('status', { name: 'Berichten laden' })).toBeTruthy();
    await waitFor(() => expect(arrive).toBeTypeOf('function'));
    await act(async () => arrive(page(['m1'])));
    expect(theList()).toBeTruthy();
  });

  it('says so when it fails with nothing held, and tries again on request', async () => {
    const answers = [Promise.reject(new ApiError('unavailable', 'De server is er even niet.', 503)), Promise.resolve(page([]))];
    const { history, fetch } = historyOn(() => answers.shift()!);
    render(<Timeline channelId="c1" deps={fakeDeps({ history })} />);
    expect(await screen.findByText('De berichten komen niet binnen')).toBeTruthy();
    expect(screen.getByText('De server is er even niet.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
    await waitFor(() => expect(theList()).toBeTruthy());
    expect(fetch).toHaveBeenCalledTimes(2);
  });
});

describe('jumping', () => {
  it('takes a request made before it opened, loads the page around the message', async () => {
    const { history, fetch } = historyOn((q) => Promise.resolve(q.around ? page(['m40', 'm41'], true) : page(['m90', 'm91'], true)));
    history.requestJump('c1', 'm41');
    render(<Timeline channelId="c1" deps={fakeDeps({ history })} />);
    expect(history.store.getState().jump).toBeNull();
    await waitFor(() => expect(fetch).toHaveBeenCalledWith('c1', expect.objectContaining({ around: 'm41' }), expect.anything()));
  });

  it('leaves a request for another channel alone', async () => {
    const { history } = historyOn(() => Promise.resolve(page(['m1'])));
    const jump = history.requestJump('c2', 'm5');
    render(<Timeline channelId="c1" deps={fakeDeps({ history })} />);
    await act(() => Promise.resolve());
    expect(history.store.getState().jump).toEqual(jump);
  });

  it.each([
    [new ApiError('not_found', 'Niet gevonden.', 404), 'Dat bericht is er niet (meer).'],
    [new ApiError('unavailable', 'De server is er even niet.', 503), 'De server is er even niet.'],
  ])('puts the view back and says why when the message cannot be loaded (%s)', async (failure, title) => {
    const { history } = historyOn((q) => (q.around ? Promise.reject(failure) : Promise.resolve(page(['m1', 'm2']))));
    render(<Timeline channelId="c1" deps={fakeDeps({ history })} />);
    await waitFor(() => expect(theList()).toBeTruthy());
    await act(async () => void history.requestJump('c1', 'gone'));
    await waitFor(() => expect(toastTitles('error')).toEqual([title]));
    // Back at the live end: the list shows again, not the skeleton of the missing message.
    expect(theList()).toBeTruthy();
  });

  it('does not fetch anything for a message already held', async () => {
    const { history, fetch } = historyOn(() => Promise.resolve(page(['m1', 'm2'])));
    render(<Timeline channelId="c1" deps={fakeDeps({ history })} />);
    await waitFor(() => expect(theList()).toBeTruthy());
    await act(async () => void history.requestJump('c1', 'm1'));
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(history.store.getState().jump).toBeNull();
  });
});

describe('with rows laid out', () => {
  // jsdom has no scrolling; the list only needs the calls to exist.
  beforeEach(() => {
    Element.prototype.scrollBy ??= function scrollBy() {};
  });
  const laidOut = (ui: ReactNode) =>
    render(<VirtuosoMockContext.Provider value={{ viewportHeight: 400, itemHeight: 40 }}>{ui}</VirtuosoMockContext.Provider>);
  const rowOf = (id: string) => document.querySelector(`[data-row="${id}"]`);

  it('keeps the unread divider where it was while open, and drops it when the member sends', async () => {
    channelsStore.setState({ readStates: { c1: readState('c1', { lastReadMessageId: 'm2', unreadCount: 1 }) } });
    const { history } = historyOn(() => Promise.resolve(page(['m1', 'm2', 'm3'])));
    laidOut(<Timeline channelId="c1" deps={fakeDeps({ history, readState: (id) => channelsStore.getState().readStates[id] ?? null })} />);
    await waitFor(() => expect(rowOf('m3')?.querySelector('.tl-divider')).toBeTruthy());
    act(() => channelsStore.setState({ readStates: { c1: readState('c1', { lastReadMessageId: 'm3' }) } }));
    expect(rowOf('m3')?.querySelector('.tl-divider')).toBeTruthy();
    act(() => timelineSignals.sent.emit('c1'));
    expect(document.querySelector('.tl-divider')).toBeNull();
  });

  it('only scrolls to and lights up a message already on screen', async () => {
    const { history, fetch } = historyOn(() => Promise.resolve(page(['m1', 'm2', 'm3'])));
    laidOut(<Timeline channelId="c1" deps={fakeDeps({ history })} />);
    await waitFor(() => expect(rowOf('m2')).toBeTruthy());
    act(() => void history.requestJump('c1', 'm2'));
    expect(rowOf('m2')?.querySelector('.tl-highlight')).toBeTruthy();
    expect(rowOf('m1')?.querySelector('.tl-highlight')).toBeNull();
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('shows the channel intro at the start, and a retry when older messages do not load', async () => {
    // Answered by what is asked, whatever the order of the asking: the newest page, then
    // the older one fails once and comes the second time.
    let olderAsked = 0;
    const { history, fetch } = historyOn((query) => {
      if (query.before === undefined) return Promise.resolve(page(['m5', 'm6'], true));
      return ++olderAsked === 1
        ? Promise.reject(new ApiError('network', 'Geen verbinding.', 0))
        : Promise.resolve(page(['m1']));
    });
    laidOut(<Timeline channelId="c1" deps={fakeDeps({ history })} />);
    // Patient waits: the list asks for older pages when it lays out, later on a loaded machine.
    expect(await screen.findByText('De oudere berichten laden niet.', {}, { timeout: 4000 })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
    await waitFor(() => expect(screen.getByRole('heading', { name: '#algemeen' })).toBeTruthy(), { timeout: 4000 });
    expect(fetch).toHaveBeenLastCalledWith('c1', expect.objectContaining({ before: 'm5' }), expect.anything());
    // The list draws the prepended row on its next pass.
    await waitFor(() => expect(rowOf('m1')).toBeTruthy());
  });
});
