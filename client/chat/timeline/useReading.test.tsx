import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MARK_READ_DELAY_MS, READING_GRACE_MS, type Timers } from '../channels/reading.ts';
import { fakeDeps } from './testing.tsx';
import { useListReading, type ListStanding } from './useReading.ts';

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
  return { timers, runAll, delays: () => [...due.values()].map((t) => t.ms).sort() };
}

const standing = (over: Partial<ListStanding> = {}): ListStanding => ({
  channelId: 'c1',
  liveEnd: true,
  atBottom: true,
  newestStored: 'm2',
  ...over,
});

function setUp() {
  const hand = handTimers();
  const deps = fakeDeps({ timers: hand.timers });
  function Probe(props: ListStanding) {
    useListReading(deps, props);
    return null;
  }
  const view = render(<Probe {...standing()} />);
  const move = (over: Partial<ListStanding>) => view.rerender(<Probe {...standing(over)} />);
  return { hand, deps, view, move };
}

let focused = true;
beforeEach(() => {
  focused = true;
  vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
});
afterEach(() => vi.restoreAllMocks());

describe('marking read from where the list stands', () => {
  it('marks the newest stored message once everything held for the wait', () => {
    const { hand, deps } = setUp();
    expect(hand.delays()).toEqual([MARK_READ_DELAY_MS]);
    expect(deps.markRead).not.toHaveBeenCalled();
    hand.runAll();
    expect(deps.markRead).toHaveBeenCalledWith('c1', 'm2');
  });

  it.each([
    ['scrolled up', { atBottom: false }],
    ['away from the live end', { liveEnd: false }],
    ['in an empty channel', { newestStored: null }],
  ])('marks nothing while %s', (_, over) => {
    const { hand, deps, move } = setUp();
    move(over);
    hand.runAll();
    expect(deps.markRead).not.toHaveBeenCalled();
  });

  it('waits while the window is not in front, and starts again when it is', () => {
    focused = false;
    const { hand, deps } = setUp();
    expect(hand.delays()).toEqual([]);
    focused = true;
    act(() => void window.dispatchEvent(new Event('focus')));
    hand.runAll();
    expect(deps.markRead).toHaveBeenCalledWith('c1', 'm2');
  });

  it('stops the wait when the list goes', () => {
    const { hand, deps, view } = setUp();
    view.unmount();
    hand.runAll();
    expect(deps.markRead).not.toHaveBeenCalled();
  });
});

describe('reading the newest messages', () => {
  it('is set at the bottom, and cleared a grace period after leaving it', () => {
    const { hand, deps, move } = setUp();
    expect(deps.setReadingNewest).toHaveBeenLastCalledWith('c1', true);
    move({ atBottom: false });
    expect(deps.setReadingNewest).toHaveBeenCalledTimes(1);
    expect(hand.delays()).toEqual([READING_GRACE_MS]);
    hand.runAll();
    expect(deps.setReadingNewest).toHaveBeenLastCalledWith('c1', false);
  });

  it('is cleared at once when a dialog covers the list, and when the list goes', async () => {
    const { deps, view } = setUp();
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('data-state', 'open');
    await act(async () => void document.body.append(dialog));
    expect(deps.setReadingNewest).toHaveBeenLastCalledWith('c1', false);
    await act(async () => dialog.remove());
    expect(deps.setReadingNewest).toHaveBeenLastCalledWith('c1', true);
    view.unmount();
    expect(deps.setReadingNewest).toHaveBeenLastCalledWith('c1', false);
  });
});
