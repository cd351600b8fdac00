import { act, render } from '@testing-library/react';
import { message } from '@jabberden/contract/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createHistoryStore } from '../history/index.ts';
import { MarkReadWhileShown } from './MarkReadWhileShown.tsx';
import { MARK_READ_DELAY_MS, type Timers } from './reading.ts';

// Timers run by hand: what is due is what the test lets run.
function handTimers() {
  const due = new Map<number, { run: () => void; ms: number }>();
  let next = 0;
  const timers: Timers = {
    set: (run, ms) => (due.set(++next, { run, ms }), next),
    clear: (handle) => due.delete(handle as number),
  };
  const runAll = () => {
    for (const [handle, { run }] of [...due]) {
      due.delete(handle);
      run();
    }
  };
  return { timers, runAll, delays: () => [...due.values()].map((t) => t.ms) };
}

const historyWith = (ids: string[]) =>
  createHistoryStore({
    fetchPage: () =>
      Promise.resolve({
        messages: ids.map((id) => message(id, 'c1', 'u2')),
        hasMoreBefore: false,
        hasMoreAfter: false,
      }),
    dropAfterMs: 60_000,
    // The cache's own drop never comes due here.
    timers: { set: () => 0, clear: () => {} },
  });

let focused = true;
beforeEach(() => {
  focused = true;
  vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
});
afterEach(() => vi.restoreAllMocks());

describe('marking read while a chat is shown', () => {
  it('loads the newest page and marks its newest message after the wait', async () => {
    const hand = handTimers();
    const markRead = vi.fn();
    render(<MarkReadWhileShown channelId="c1" history={historyWith(['m1', 'm2'])} markRead={markRead} timers={hand.timers} />);
    await act(() => Promise.resolve());
    expect(hand.delays()).toEqual([MARK_READ_DELAY_MS]);
    expect(markRead).not.toHaveBeenCalled();
    hand.runAll();
    expect(markRead).toHaveBeenCalledWith('c1', 'm2');
  });

  it('waits while the window is not in front, and starts again when it is', async () => {
    focused = false;
    const hand = handTimers();
    const markRead = vi.fn();
    render(<MarkReadWhileShown channelId="c1" history={historyWith(['m1'])} markRead={markRead} timers={hand.timers} />);
    await act(() => Promise.resolve());
    expect(hand.delays()).toEqual([]);
    focused = true;
    act(() => void window.dispatchEvent(new Event('focus')));
    hand.runAll();
    expect(markRead).toHaveBeenCalledWith('c1', 'm1');
  });

  it('names nothing in an empty channel, and stops the wait when it goes', async () => {
    const hand = handTimers();
    const markRead = vi.fn();
    const shown = render(<MarkReadWhileShown channelId="c1" history={historyWith([])} markRead={markRead} timers={hand.timers} />);
    await act(() => Promise.resolve());
    expect(hand.delays()).toEqual([]);
    shown.unmount();
    const again = handTimers();
    const gone = render(<MarkReadWhileShown channelId="c1" history={historyWith(['m3'])} markRead={markRead} timers={again.timers} />);
    await act(() => Promise.resolve());
    gone.unmount();
    expect(again.delays()).toEqual([]);
    expect(markRead).not.toHaveBeenCalled();
  });
});
