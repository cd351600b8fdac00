import type { GatewayEvent, Message, MessagePage } from '@jabberden/contract';
import { message } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { createHistoryStore, PAGE_SIZE, type PageQuery, type Timers } from './store.ts';

// A small service: a channel's messages, answered page by page as the route does.
// Calls wait in `calls` until answered, unless the service answers by itself.

const id = (n: number) => `m${String(n).padStart(4, '0')}`;
const msg = (n: number, over: Partial<Message> = {}) => message(id(n), 'c1', 'u2', over);

function pageOf(all: readonly Message[], q: PageQuery): MessagePage {
  const sorted = [...all].sort((a, b) => (a.id < b.id ? -1 : 1));
  const indexOf = (x: string) => sorted.findIndex((m) => m.id >= x);
  let start: number;
  let end: number;
  if (q.before !== undefined) {
    end = indexOf(q.before) < 0 ? sorted.length : indexOf(q.before);
    start = Math.max(0, end - q.limit);
  } else if (q.after !== undefined) {
    const at = sorted.findIndex((m) => m.id > q.after!);
    start = at < 0 ? sorted.length : at;
    end = Math.min(sorted.length, start + q.limit);
  } else if (q.around !== undefined) {
    const at = indexOf(q.around) < 0 ? sorted.length : indexOf(q.around);
    start = Math.max(0, at - Math.floor(q.limit / 2));
    end = Math.min(sorted.length, start + q.limit);
  } else {
    end = sorted.length;
    start = Math.max(0, end - q.limit);
  }
  return {
    messages: sorted.slice(start, end),
    hasMoreBefore: start > 0,
    hasMoreAfter: end < sorted.length,
  };
}

interface Call {
  channelId: string;
  query: PageQuery;
  signal: AbortSignal;
  answer(page?: MessagePage): Promise<void>;
  fail(error: unknown): Promise<void>;
}

function fakeTimers() {
  let now = 0;
  let next = 1;
  const due = new Map<number, { at: number; run: () => void }>();
  const timers: Timers = {
    set: (run, ms) => {
      due.set(next, { at: now + ms, run });
      return next++;
    },
    clear: (handle) => void due.delete(handle as number),
  };
  const advance = (ms: number) => {
    now += ms;
    for (const [key, t] of [...due].sort((a, b) => a[1].at - b[1].at))
      if (t.at <= now && due.delete(key)) t.run();
  };
  return { timers, advance };
}

const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

function setup(opts: { auto?: boolean; messages?: Message[] } = {}) {
  const service = { messages: [...(opts.messages ?? [])], auto: opts.auto ?? true };
  const calls: Call[] = [];
  const clock = fakeTimers();
  let nonce = 0;
  const h = createHistoryStore<string>({
    fetchPage: (channelId, query, signal) =>
      new Promise<MessagePage>((resolve, reject) => {
        const call: Call = {
          channelId,
          query,
          signal,
          answer: async (page = pageOf(service.messages, query)) => {
            resolve(page);
            await settle();
          },
          fail: async (error) => {
            reject(error);
            await settle();
          },
        };
        calls.push(call);
        if (service.auto) void call.answer();
      }),
    dropAfterMs: 300_000,
    timers: clock.timers,
    now: () => 1234,
    newNonce: () => `n${++nonce}`,
  });
  const open = async () => {
    const pending = calls.length;
    await settle();
    return calls.slice(pending);
  };
  return { h, service, calls, clock, open };
}

const ids = (list: readonly Message[]) => list.map((m) => m.id);
const range = (n: number) => Array.from({ length: n }, (_, i) => msg(i + 1));
const created = (m: Message): GatewayEvent => ({ type: 'message.created', message: m });
const updated = (m: Message): GatewayEvent => ({ type: 'message.updated', message: m });
const deleted = (n: number): GatewayEvent => ({
  type: 'message.deleted',
  channelId: 'c1',
  messageId: id(n),
});

describe('loading pages', () => {
  it('asks for the newest page with the page size alone and holds the live end', async () => {
    const { h, calls } = setup({ messages: range(60) });
    await h.loadNewest('c1');
    expect(calls[0]?.query).toEqual({ limit: PAGE_SIZE });
    expect(PAGE_SIZE).toBe(50);
    expect(h.history('c1').ranges).toEqual([{ from: id(11), to: null, atStart: false }]);
    expect(h.isLive('c1')).toBe(true);
    expect(h.held('c1')).toHaveLength(50);
  });

  it('pages back to the start, joining the stretches', async () => {
    const { h } = setup({ messages: range(120) });
    await h.loadNewest('c1');
    await h.loadPage('c1', { kind: 'before', cursor: id(71) });
    await h.loadPage('c1', { kind: 'before', cursor: id(21) });
    expect(h.history('c1').ranges).toEqual([{ from: id(1), to: null, atStart: true }]);
    expect(ids(h.held('c1'))).toEqual(range(120).map((m) => m.id));
  });

  it('shares one fetch between identical requests in flight, not between different ones', async () => {
    const { h, open } = setup({ auto: false });
    const a = h.loadPage('c1', { kind: 'before', cursor: id(50) });
    const b = h.loadPage('c1', { kind: 'before', cursor: id(50) });
    h.loadPage('c1', { kind: 'before', cursor: id(40) }).catch(() => {});
    h.loadPage('c1', { kind: 'after', cursor: id(50) }).catch(() => {});
    h.loadPage('c2', { kind: 'before', cursor: id(50) }).catch(() => {});
    const calls = await open();
    expect(calls).toHaveLength(4);
    expect(a).toBe(b);
    await calls[0]!.answer({ messages: [], hasMoreBefore: false, hasMoreAfter: true });
    // Once settled, the same request fetches again.
    h.loadPage('c1', { kind: 'before', cursor: id(50) }).catch(() => {});
    expect(await open()).toHaveLength(1);
  });

  it('leaves the stretches as they were when a page fails, and reports the failure', async () => {
    const { h, open } = setup({ auto: false, messages: range(80) });
    const first = h.loadNewest('c1');
    await (await open())[0]!.answer();
    await first;
    const older = h.loadPage('c1', { kind: 'before', cursor: id(31) });
    const failure = new Error('weg');
    await (await open())[0]!.fail(failure);
    await expect(older).rejects.toBe(failure);
    expect(h.history('c1').ranges).toEqual([{ from: id(31), to: null, atStart: false }]);
  });
});

describe('live events', () => {
  async function loaded(n = 10) {
    const s = setup({ messages: range(n) });
    await s.h.loadNewest('c1');
    return s;
  }

  it('inserts, merges and drops as a table of events says', async () => {
    const { h } = await loaded(4);
    const events: GatewayEvent[] = [
      created(msg(6)),
      created(msg(5)), // out of order: goes to its place
      created(msg(6)), // twice: held once
      updated(msg(9)), // never held: ignored
      updated(msg(2, { updatedAt: msg(2).updatedAt + 10, content: 'bewerkt' })),
      updated(msg(2, { content: 'ouder' })), // older than the copy held
      deleted(3),
      updated(msg(3, { updatedAt: 9e12, content: 'terug?' })), // a deletion stays
      deleted(8), // never held
    ];
    events.forEach((e) => h.apply(e));
    const held = h.held('c1');
    expect(ids(held)).toEqual([1, 2, 3, 4, 5, 6].map(id));
    expect(held[1]?.content).toBe('bewerkt');
    expect(held[2]).toMatchObject({ deleted: true, content: '' });
  });

  it('changes nothing for a channel that holds nothing', async () => {
    const { h } = await loaded();
    const before = h.store.getState();
    h.apply(created(message('x1', 'c2', 'u2')));
    h.apply({
      type: 'reactions.updated',
      channelId: 'c2',
      messageId: 'x1',
      reactions: [],
      updatedAt: 1,
    });
    expect(h.store.getState()).toBe(before);
    expect(h.held('c2')).toEqual([]);
  });

  it('keeps a message for a stretch not loaded out of every stretch', async () => {
    const { h } = await loaded(10);
    h.refreshAfterReconnect(); // the live end is no longer held
    h.apply(created(msg(40)));
    expect(ids(h.held('c1'))).toContain(id(40));
    expect(h.isLive('c1')).toBe(false);
    expect(h.history('c1').ranges).toEqual([{ from: id(1), to: id(10), atStart: true }]);
  });

  it('applies an edit answer only to a message already held', async () => {
    const { h } = await loaded(3);
    h.applyEdit(msg(2, { content: 'nieuw', updatedAt: msg(2).updatedAt + 1 }));
    h.applyEdit(msg(7, { content: 'nergens' }));
    expect(h.held('c1').map((m) => m.content)).toEqual(['hoi', 'nieuw', 'hoi']);
  });
});

describe('a list somebody holds', () => {
  // Lists are changed in place while nobody outside has one: whoever does must never see it change.
  it.each([
    ['handed out by held()', (h: ReturnType<typeof setup>['h']) => h.held('c1')],
    ['read from the state', (h: ReturnType<typeof setup>['h']) => h.store.getState().channels['c1']!.messages],
    ['told to a subscriber', (h: ReturnType<typeof setup>['h']) => {
      let told: readonly Message[] = [];
      h.store.subscribe((state) => (told = state.channels['c1']!.messages));
      h.apply({ type: 'message.created', message: msg(20) });
      return told;
    }],
  ])('stays as it was when %s', async (_, take) => {
    const { h } = setup({ messages: range(3) });
    await h.loadNewest('c1');
    h.apply({ type: 'message.created', message: msg(10) });
    const held = take(h);
    const before = ids(held);
    h.apply({ type: 'message.created', message: msg(30) });
    h.apply({ type: 'message.deleted', channelId: 'c1', messageId: id(2) });
    expect(ids(held)).toEqual(before);
    expect(held.find((m) => m.id === id(2))?.deleted).toBe(false);
    expect(ids(h.held('c1'))).toContain(id(30));
    expect(h.held('c1').find((m) => m.id === id(2))?.deleted).toBe(true);
  });

  it('still empties a quote of a message deleted after a reply came in place', async () => {
    const { h } = setup({ messages: range(3) });
    await h.loadNewest('c1');
    // A first change copies the list once; a deletion then works out what it quotes; the
    // reply comes into that same list afterwards.
    h.apply({ type: 'message.created', message: msg(10) });
    h.apply({ type: 'message.deleted', channelId: 'c1', messageId: id(1) });
    const reply = msg(12, { replyTo: { id: id(2), authorId: 'u2', excerpt: 'twee', deleted: false } });
    h.apply({ type: 'message.created', message: reply });
    h.apply({ type: 'message.deleted', channelId: 'c1', messageId: id(2) });
    expect(h.held('c1').find((m) => m.id === id(12))?.replyTo).toMatchObject({ deleted: true, excerpt: '' });
  });
});

describe('a page meeting live events at the seam', () => {
  it('replays every change made while the page was on its way', async () => {
    const start = range(60);
    const { h, open, service } = setup({ auto: false, messages: start });
    const newest = h.loadNewest('c1');
    await (await open())[0]!.answer();
    await newest;

    // The older page is read by the service now, before the changes below.
    const older = h.loadPage('c1', { kind: 'before', cursor: id(11) });
    const [call] = await open();
    const oldPage = pageOf(service.messages, call!.query);
    const later = msg(5).updatedAt + 100;
    h.apply(deleted(3));
    h.apply(updated(msg(5, { content: 'bewerkt', updatedAt: later })));
    h.apply({
      type: 'reactions.updated',
      channelId: 'c1',
      messageId: id(7),
      reactions: [{ emoji: '👍', count: 1, userIds: ['u1'] }],
      updatedAt: later,
    });
    h.apply(created(msg(61))); // a new message at the live end meanwhile
    await call!.answer(oldPage);
    await older;

    const held = h.held('c1');
    const byId = (n: number) => held.find((m) => m.id === id(n));
    expect(byId(3)).toMatchObject({ deleted: true, content: '' });
    expect(byId(5)?.content).toBe('bewerkt');
    expect(byId(7)?.reactions).toHaveLength(1);
    expect(ids(held)).toHaveLength(61);
    expect(h.history('c1').ranges).toEqual([{ from: id(1), to: null, atStart: true }]);
  });
});

describe('the refresh after a reconnect', () => {
  it('closes the live end, marks what is held as stale and reloads what is shown', async () => {
    const { h, service, calls } = setup({ messages: range(10) });
    const release = h.observe('c1');
    await h.loadNewest('c1');
    h.refreshAfterReconnect();
    expect(h.isLive('c1')).toBe(false);
    expect(h.history('c1').stale.size).toBe(10);
    service.messages.push(msg(11));
    await settle();
    expect(calls.at(-1)?.query).toEqual({ limit: PAGE_SIZE });
    expect(h.isLive('c1')).toBe(true);
    expect(h.history('c1').stale.size).toBe(0);
    release();
  });

  it('does not reload a channel nobody shows', async () => {
    const { h, calls } = setup({ messages: range(5) });
    await h.loadNewest('c1');
    h.refreshAfterReconnect();
    await settle();
    expect(calls).toHaveLength(1);
  });

  it('fetches every message held before the outage once more, showing missed edits and deletions', async () => {
    const { h, service, calls } = setup({ messages: range(130) });
    await h.loadNewest('c1');
    await h.loadPage('c1', { kind: 'before', cursor: id(81) });
    await h.loadPage('c1', { kind: 'before', cursor: id(31) });
    expect(h.held('c1')).toHaveLength(130);

    // During the outage: an edit of an old message, a deletion, and 20 new messages.
    service.messages[4] = msg(5, { content: 'bewerkt', updatedAt: msg(5).updatedAt + 1 });
    service.messages[9] = msg(10, { deleted: true, content: '' });
    for (let n = 131; n <= 150; n++) service.messages.push(msg(n));
    const release = h.observe('c1');
    const before = calls.length;
    h.refreshAfterReconnect();
    await settle();

    const held = h.held('c1');
    expect(held.find((m) => m.id === id(5))?.content).toBe('bewerkt');
    expect(held.find((m) => m.id === id(10))?.deleted).toBe(true);
    expect(held).toHaveLength(150);
    expect(h.history('c1').stale.size).toBe(0);
    expect(h.history('c1').ranges).toEqual([{ from: id(1), to: null, atStart: true }]);
    // The newest page and then pages back until nothing stale was left.
    expect(calls.slice(before).map((c) => c.query)).toEqual([
      { limit: 50 },
      { before: id(101), limit: 50 },
      { before: id(51), limit: 50 },
    ]);
    release();
  });

  it('walks both ways from a jump into a stretch held before the outage', async () => {
    const { h, calls, service } = setup({ messages: range(150) });
    await h.loadNewest('c1');
    for (let n = 100; n > 0; n -= 50) await h.loadPage('c1', { kind: 'before', cursor: id(n + 1) });
    service.messages[119] = msg(120, { content: 'bewerkt', updatedAt: msg(120).updatedAt + 1 });
    h.refreshAfterReconnect(); // nobody shows the channel: no newest page
    const before = calls.length;
    await h.loadPage('c1', { kind: 'around', target: id(75) });
    await settle();
    expect(calls.slice(before).map((c) => c.query)).toEqual([
      { around: id(75), limit: 50 },
      { before: id(50), limit: 50 },
      { after: id(99), limit: 50 },
      { after: id(149), limit: 50 },
    ]);
    expect(h.history('c1').stale.size).toBe(0);
    expect(h.held('c1')[119]?.content).toBe('bewerkt');
  });

  it('walks on only forwards from a later page', async () => {
    const { h, calls } = setup({ messages: range(100) });
    await h.loadNewest('c1');
    await h.loadPage('c1', { kind: 'before', cursor: id(51) });
    h.refreshAfterReconnect();
    const before = calls.length;
    await h.loadPage('c1', { kind: 'after', cursor: id(60) });
    await settle();
    // Everything after 60 is fetched again; what lies before it waits for another page.
    expect(calls.slice(before).map((c) => c.query)).toEqual([{ after: id(60), limit: 50 }]);
    expect(h.history('c1').stale.size).toBe(60);
  });

  it.each([
    [49, 1],
    [50, 2],
  ])('with %i new messages the newest page forms %i stretches', async (fresh, count) => {
    const { h, service } = setup({ messages: range(30) });
    await h.loadNewest('c1');
    for (let n = 31; n <= 30 + fresh; n++) service.messages.push(msg(n));
    h.refreshAfterReconnect();
    await h.loadNewest('c1');
    await settle();
    expect(h.history('c1').ranges).toHaveLength(count);
    expect(h.isLive('c1')).toBe(true);
  });

  it('loads the gap when scrolling up from a new live end', async () => {
    const { h, service } = setup({ messages: range(30) });
    await h.loadNewest('c1');
    for (let n = 31; n <= 100; n++) service.messages.push(msg(n));
    h.refreshAfterReconnect();
    await h.loadNewest('c1');
    await settle();
    // The newest page (51 to 100) left the old stretch apart; paging up joins them.
    await h.loadPage('c1', { kind: 'before', cursor: id(51) });
    expect(h.history('c1').ranges).toEqual([{ from: id(1), to: null, atStart: true }]);
    expect(h.held('c1')).toHaveLength(100);
  });

  it('does not let a page asked for before the reconnect claim the live end', async () => {
    const { h, open, service } = setup({ auto: false, messages: range(10) });
    const release = h.observe('c1');
    const early = h.loadNewest('c1');
    const [old] = await open();
    const oldPage = pageOf(service.messages, old!.query);
    h.refreshAfterReconnect();
    const [fresh] = await open(); // the reload after the ready is a fetch of its own
    expect(fresh).toBeDefined();
    await old!.answer(oldPage);
    await early;
    expect(h.isLive('c1')).toBe(false);
    for (let n = 11; n <= 70; n++) service.messages.push(msg(n));
    await fresh!.answer();
    // The 60 messages of the outage: the newest 50 are live, the 10 before them a gap.
    expect(h.history('c1').ranges).toEqual([
      { from: id(1), to: id(10), atStart: true },
      { from: id(21), to: null, atStart: false },
    ]);
    release();
  });
});

describe('dropping a cache nobody shows', () => {
  const DROP = 300_000;

  it('drops it exactly after the delay, not a moment before', async () => {
    const { h, clock } = setup({ messages: range(3) });
    const release = h.observe('c1');
    await h.loadNewest('c1');
    release();
    clock.advance(DROP - 1);
    expect(h.held('c1')).toHaveLength(3);
    clock.advance(1);
    expect(h.held('c1')).toEqual([]);
    expect(h.history('c1').ranges).toEqual([]);
  });

  it('keeps it while shown, and counts again from the last release', async () => {
    const { h, clock } = setup({ messages: range(3) });
    await h.loadNewest('c1'); // loaded without anyone showing it: the delay runs already
    clock.advance(DROP - 10);
    const a = h.observe('c1');
    const b = h.observe('c1');
    clock.advance(DROP);
    a();
    a(); // a second release of the same observer counts once
    clock.advance(DROP);
    expect(h.held('c1')).toHaveLength(3);
    b();
    clock.advance(DROP - 1);
    expect(h.held('c1')).toHaveLength(3);
    clock.advance(1);
    expect(h.held('c1')).toEqual([]);
  });

  it('ignores a page that arrives after the drop, and keeps the unsent messages', async () => {
    const { h, clock, open } = setup({ auto: false, messages: range(3) });
    h.addPending({ channelId: 'c1', content: 'nog onderweg', replyTo: null, uploads: [] });
    const load = h.loadNewest('c1');
    const [call] = await open();
    clock.advance(DROP);
    expect(call!.signal.aborted).toBe(true);
    await call!.answer();
    await load;
    expect(h.held('c1')).toEqual([]);
    expect(h.pendingOf('c1').map((p) => p.content)).toEqual(['nog onderweg']);
  });

  it('drops the cache of a deleted channel', async () => {
    const { h } = setup({ messages: range(3) });
    await h.loadNewest('c1');
    h.apply({ type: 'channel.deleted', channelId: 'c1' });
    expect(h.held('c1')).toEqual([]);
  });
});

describe('unsent messages', () => {
  it('are kept apart from stored ones, in send order', async () => {
    const { h } = setup({ messages: range(2) });
    await h.loadNewest('c1');
    const a = h.addPending({ channelId: 'c1', content: 'een', replyTo: null, uploads: ['f'] });
    h.addPending({ channelId: 'c1', content: 'twee', replyTo: null, uploads: [] });
    expect(a).toMatchObject({
      nonce: 'n1',
      status: 'sending',
      createdAt: 1234,
      stored: null,
      offline: false,
    });
    expect(h.pendingOf('c1').map((p) => p.content)).toEqual(['een', 'twee']);
    expect(h.held('c1')).toHaveLength(2);
  });

  it.each<[string, (nonce: string, h: ReturnType<typeof setup>['h']) => void]>([
    ['the event carrying its nonce', (nonce, h) => h.apply(created(msg(9, { nonce })))],
    // Settled even though the message itself is not held, so the update is dropped.
    [
      'an update carrying its nonce',
      (nonce, h) => h.apply(updated(message('x9', 'c1', 'u1', { nonce }))),
    ],
    [
      'a page holding its nonce',
      (nonce, h) => {
        h.refreshAfterReconnect();
        void h.loadNewest('c1');
      },
    ],
    [
      'its stored message turning up in the cache',
      (nonce, h) => {
        h.updatePending(nonce, { status: 'sent', stored: msg(7) });
        h.apply(created(msg(7)));
      },
    ],
  ])('are settled by %s', async (_, settleWith) => {
    const { h, service } = setup({ messages: range(2) });
    await h.loadNewest('c1');
    const sent = h.addPending({ channelId: 'c1', content: 'hoi', replyTo: null, uploads: [] });
    service.messages.push(msg(9, { nonce: sent.nonce }));
    settleWith(sent.nonce, h);
    await settle();
    expect(h.pendingOf('c1')).toEqual([]);
  });

  it('stay while the service has only answered', async () => {
    const { h } = setup({ messages: range(2) });
    await h.loadNewest('c1');
    const sent = h.addPending({ channelId: 'c1', content: 'hoi', replyTo: null, uploads: [] });
    h.updatePending(sent.nonce, { status: 'sent', stored: msg(7) });
    expect(h.pendingOf('c1')[0]).toMatchObject({ status: 'sent', stored: { id: id(7) } });
  });

  it('show their quote as deleted when the message they answer goes', async () => {
    const { h } = setup({ messages: range(3) });
    await h.loadNewest('c1');
    const quote = { id: id(2), authorId: 'u2', excerpt: 'hoi', deleted: false };
    h.addPending({ channelId: 'c1', content: 'ja!', replyTo: quote, uploads: [] });
    h.apply(deleted(2));
    expect(h.pendingOf('c1')[0]?.replyTo).toEqual({ ...quote, excerpt: '', deleted: true });
    // Answering a message already held as deleted shows it so at once.
    const late = h.addPending({ channelId: 'c1', content: 'nee', replyTo: quote, uploads: [] });
    expect(late.replyTo).toMatchObject({ deleted: true, excerpt: '' });
  });

  it('lists the failures of a lost connection for sending again', async () => {
    const { h } = setup();
    const a = h.addPending({ channelId: 'c1', content: 'a', replyTo: null, uploads: [] });
    const b = h.addPending({ channelId: 'c2', content: 'b', replyTo: null, uploads: [] });
    const c = h.addPending({ channelId: 'c1', content: 'c', replyTo: null, uploads: [] });
    h.updatePending(a.nonce, { status: 'failed', error: 'Geen verbinding', offline: true });
    h.updatePending(b.nonce, { status: 'failed', error: 'Dat mag je niet.', offline: false });
    h.updatePending(c.nonce, { status: 'failed', error: 'Geen verbinding', offline: true });
    expect(h.offlineFailures().map((p) => p.content)).toEqual(['a', 'c']);
    h.removePending(a.nonce);
    expect(h.offlineFailures().map((p) => p.content)).toEqual(['c']);
  });
});

describe('the jump slot', () => {
  it('holds the last request until the timeline of its channel takes it', () => {
    const { h } = setup();
    h.requestJump('c1', 'm1');
    const second = h.requestJump('c1', 'm1');
    expect(h.takeJump('c2')).toBeNull();
    expect(h.takeJump('c1')).toEqual(second);
    expect(h.takeJump('c1')).toBeNull();
    h.requestJump('c1', 'm1');
    h.requestJump('c3', 'm9');
    expect(h.takeJump('c1')).toBeNull();
    expect(h.store.getState().jump).toMatchObject({ channelId: 'c3', messageId: 'm9' });
  });
});

describe('sign-out', () => {
  it('forgets every cache, every unsent message and the jump slot, and ignores pages on their way', async () => {
    const { h, open } = setup({ auto: false, messages: range(3) });
    h.addPending({ channelId: 'c1', content: 'x', replyTo: null, uploads: [] });
    h.requestJump('c1', id(1));
    const load = h.loadNewest('c1');
    const [call] = await open();
    h.reset();
    await call!.answer();
    await load;
    expect(h.store.getState()).toEqual({ channels: {}, pending: {}, jump: null });
  });
});

describe('a channel id that names a built-in', () => {
  it('is a channel like any other', async () => {
    const { h } = setup({ messages: [message('m1', '__proto__', 'u2')] });
    await h.loadNewest('__proto__');
    h.addPending({ channelId: '__proto__', content: 'x', replyTo: null, uploads: [] });
    h.refreshAfterReconnect();
    expect(h.held('__proto__')).toHaveLength(1);
    expect(h.history('__proto__').ranges).toEqual([{ from: 'm1', to: 'm1', atStart: true }]);
    expect(h.pendingOf('__proto__')).toHaveLength(1);
    expect(h.held('constructor')).toEqual([]);
    expect(Object.getPrototypeOf(h.store.getState().channels)).toBe(Object.prototype);
  });
});
