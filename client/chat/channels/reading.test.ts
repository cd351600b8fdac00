import type { ReadState } from '@jabberden/contract';
import { readState } from '@jabberden/contract/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createMarkRead,
  createReadingTracker,
  createReadTimer,
  type ListPosition,
} from './reading.ts';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('marking read', () => {
  function setup(held: ReadState | undefined) {
    const sent: string[] = [];
    const merged: ReadState[] = [];
    const markRead = createMarkRead({
      readState: () => held,
      send: async (channelId, messageId) => {
        sent.push(messageId);
        return readState(channelId, { lastReadMessageId: messageId });
      },
      merge: (rs) => merged.push(rs),
    });
    return { markRead, sent, merged };
  }

  const at = (lastReadMessageId: string | null, unreadCount = 0, mentionCount = 0) =>
    readState('c1', { lastReadMessageId, unreadCount, mentionCount });

  it.each<[string, ReadState | undefined, string, string | null]>([
    ['no read state yet', undefined, 'm5', 'm5'],
    ['nothing read yet', at(null), 'm5', 'm5'],
    ['a newer message', at('m3'), 'm5', 'm5'],
    ['the same message, nothing unread', at('m5'), 'm5', null],
    ['an older message, nothing unread', at('m7'), 'm5', null],
    ['the same message with counts left', at('m5', 2), 'm5', 'm5'],
    ['an older message with a mention left: never back', at('m7', 0, 1), 'm5', 'm7'],
  ])('%s', async (_, held, message, expected) => {
    const { markRead, sent, merged } = setup(held);
    await markRead('c1', message);
    expect(sent).toEqual(expected === null ? [] : [expected]);
    expect(merged.map((r) => r.lastReadMessageId)).toEqual(expected === null ? [] : [expected]);
  });

  it('drops a failure, and the next moment tries again', async () => {
    let refuse = true;
    const send = vi.fn(async (channelId: string, messageId: string) => {
      if (refuse) throw new Error('weg');
      return readState(channelId, { lastReadMessageId: messageId });
    });
    const merge = vi.fn();
    const markRead = createMarkRead({ readState: () => at('m1', 3), send, merge });
    await expect(markRead('c1', 'm5')).resolves.toBeUndefined();
    refuse = false;
    await markRead('c1', 'm5');
    expect(send).toHaveBeenCalledTimes(2);
    expect(merge).toHaveBeenCalledTimes(1);
  });

  it('sends no second mark while one that reaches as far is on its way', async () => {
    const answers: (() => void)[] = [];
    const send = vi.fn(
      (channelId: string, messageId: string) =>
        new Promise<ReadState>((resolve) =>
          answers.push(() => resolve(readState(channelId, { lastReadMessageId: messageId }))),
        ),
    );
    const markRead = createMarkRead({ readState: () => at('m1', 3), send, merge: () => {} });
    const first = markRead('c1', 'm5');
    void markRead('c1', 'm5');
    void markRead('c1', 'm4');
    expect(send).toHaveBeenCalledTimes(1);
    const further = markRead('c1', 'm6');
    expect(send).toHaveBeenCalledTimes(2);
    answers.forEach((answer) => answer());
    await Promise.all([first, further]);
    // Settled: the same mark may go again (the read state above never moves).
    void markRead('c1', 'm5');
    expect(send).toHaveBeenCalledTimes(3);
  });
});

describe('the wait before marking read', () => {
  const reading: ListPosition = {
    channelId: 'c1',
    covered: false,
    liveEnd: true,
    distanceFromBottom: 0,
    windowActive: true,
    newestStored: 'm9',
  };

  it('asks 300 ms after everything holds, not a moment before', () => {
    const mark = vi.fn();
    const timer = createReadTimer(mark);
    timer.update(reading);
    vi.advanceTimersByTime(299);
    expect(mark).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(mark).toHaveBeenCalledWith('c1', 'm9');
  });

  it.each<[string, Partial<ListPosition>]>([
    ['covered', { covered: true }],
    ['not at the live end', { liveEnd: false }],
    ['49 pixels from the bottom', { distanceFromBottom: 49 }],
    ['the window in the back', { windowActive: false }],
    ['no stored message', { newestStored: null }],
  ])('never asks while %s', (_, change) => {
    const mark = vi.fn();
    createReadTimer(mark).update({ ...reading, ...change });
    vi.advanceTimersByTime(10_000);
    expect(mark).not.toHaveBeenCalled();
  });

  it('starts the wait again when a condition or the newest message changes, not on scrolling within the bottom', () => {
    const mark = vi.fn();
    const timer = createReadTimer(mark);
    timer.update(reading);
    vi.advanceTimersByTime(200);
    timer.update({ ...reading, distanceFromBottom: 48 }); // still at the bottom
    vi.advanceTimersByTime(100);
    expect(mark).toHaveBeenCalledTimes(1);
    timer.update({ ...reading, distanceFromBottom: 48, newestStored: 'm10' });
    vi.advanceTimersByTime(200);
    timer.update({ ...reading, covered: true });
    timer.update({ ...reading, newestStored: 'm10' });
    vi.advanceTimersByTime(299);
    expect(mark).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(mark).toHaveBeenLastCalledWith('c1', 'm10');
  });

  it('asks nothing once the list is gone', () => {
    const mark = vi.fn();
    const timer = createReadTimer(mark);
    timer.update(reading);
    timer.dispose();
    vi.advanceTimersByTime(1000);
    expect(mark).not.toHaveBeenCalled();
  });
});

describe('reading the newest messages', () => {
  const at = { channelId: 'c1', covered: false, liveEnd: true, distanceFromBottom: 10 };

  function setup() {
    const calls: string[] = [];
    const tracker = createReadingTracker((channelId, yes) =>
      calls.push(`${channelId} ${yes ? 'aan' : 'uit'}`),
    );
    return { tracker, calls };
  }

  it('starts at once and stops 1000 ms after leaving the bottom', () => {
    const { tracker, calls } = setup();
    tracker.update(at);
    expect(calls).toEqual(['c1 aan']);
    tracker.update({ ...at, distanceFromBottom: 300 });
    vi.advanceTimersByTime(999);
    expect(calls).toEqual(['c1 aan']);
    vi.advanceTimersByTime(1);
    expect(calls).toEqual(['c1 aan', 'c1 uit']);
  });

  it('keeps reading when the list comes back within the grace', () => {
    const { tracker, calls } = setup();
    tracker.update(at);
    tracker.update({ ...at, distanceFromBottom: 300 });
    vi.advanceTimersByTime(900);
    tracker.update(at);
    vi.advanceTimersByTime(5000);
    expect(calls).toEqual(['c1 aan']);
  });

  it.each<[string, (t: ReturnType<typeof createReadingTracker>) => void, string[]]>([
    ['covered', (t) => t.update({ ...at, covered: true }), ['c1 aan', 'c1 uit']],
    ['gone', (t) => t.dispose(), ['c1 aan', 'c1 uit']],
    [
      'showing another channel',
      (t) => t.update({ ...at, channelId: 'c2' }),
      ['c1 aan', 'c1 uit', 'c2 aan'],
    ],
  ])('stops at once when %s', (_, act, expected) => {
    const { tracker, calls } = setup();
    tracker.update(at);
    act(tracker);
    expect(calls).toEqual(expected);
  });

  it('does not start away from the live end', () => {
    const { tracker, calls } = setup();
    tracker.update({ ...at, liveEnd: false });
    vi.advanceTimersByTime(2000);
    expect(calls).toEqual([]);
  });
});
