// What the client's message history costs with a long history held: merging
// 10,000 live events (new messages, edits, deletions, reactions, repeats and
// events for messages not held) into one channel holding 50,000 messages in 20
// stretches, and loading 100 pages of 50 into the gaps between the stretches.
import type { GatewayEvent, Message, MessagePage } from '@jabberden/contract';
import * as f from '@jabberden/contract/testing';
import {
  createHistoryStore,
  PAGE_SIZE,
  type HistoryStore,
  type PageQuery,
  type Range,
} from '../client/chat/history/index.ts';

const CHANNEL = 'c0001';
const HELD = 50_000;
const STRETCHES = 20;
const GAP = 500; // ids between two stretches that are not held
const EVENTS = 10_000;
const PAGES = 100;
const runs = Number(process.env.RUNS ?? 5);

const perStretch = HELD / STRETCHES;
const mid = (n: number) => `m${String(n).padStart(9, '0')}`;
const author = (n: number) => `u${String(n % 40).padStart(3, '0')}`;

/** The channel as the service has it: the stretches held and the gaps between them. */
const all: Message[] = [];
const heldIds: string[] = [];
const gapIds: string[] = [];
const stretchEnds: string[] = [];
{
  let n = 1;
  for (let s = 0; s < STRETCHES; s++) {
    for (let k = 0; k < perStretch; k++, n++) {
      const replyTo =
        n % 10 === 0 && n > 1
          ? { id: mid(n - 1), authorId: author(n - 1), excerpt: 'eerder', deleted: false }
          : null;
      all.push(
        f.message(mid(n), CHANNEL, author(n), {
          content: `bericht ${n}`,
          replyTo,
          createdAt: f.T0 + n,
          updatedAt: f.T0 + n,
        }),
      );
      heldIds.push(mid(n));
    }
    stretchEnds.push(mid(n - 1));
    if (s < STRETCHES - 1)
      for (let k = 0; k < GAP; k++, n++) {
        all.push(f.message(mid(n), CHANNEL, author(n), { content: `gemist ${n}` }));
        gapIds.push(mid(n));
      }
  }
}
const held = new Set(heldIds);
const heldMessages = all.filter((m) => held.has(m.id));
const newestHeld = all.length;

function heldRanges(): Range[] {
  const out: Range[] = [];
  for (let s = 0; s < STRETCHES; s++) {
    const first = heldIds[s * perStretch]!;
    out.push({
      from: s === 0 ? '' : first,
      to: s === STRETCHES - 1 ? null : stretchEnds[s]!,
      atStart: s === 0,
    });
  }
  return out;
}

/** Answers `messages.list` over the whole channel, as the service pages it. */
async function fetchPage(_channelId: string, q: PageQuery): Promise<MessagePage> {
  const lower = (id: string) => {
    let lo = 0;
    let hi = all.length;
    while (lo < hi) {
      const m = (lo + hi) >>> 1;
      if (all[m]!.id < id) lo = m + 1;
      else hi = m;
    }
    return lo;
  };
  let start: number;
  let end: number;
  if (q.after !== undefined) {
    start = lower(q.after);
    if (all[start]?.id === q.after) start++;
    end = Math.min(all.length, start + q.limit);
  } else if (q.before !== undefined) {
    end = lower(q.before);
    start = Math.max(0, end - q.limit);
  } else {
    end = all.length;
    start = Math.max(0, end - q.limit);
  }
  return {
    messages: all.slice(start, end),
    hasMoreBefore: start > 0,
    hasMoreAfter: end < all.length,
  };
}

/** A seeded stream of a busy channel with a long history open. */
function eventMix(): GatewayEvent[] {
  let seed = 7;
  const rnd = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  const pick = <T>(xs: readonly T[]) => xs[Math.floor(rnd() * xs.length)]!;
  const out: GatewayEvent[] = [];
  const created: GatewayEvent[] = [];
  let next = newestHeld + 1;
  for (let i = 0; i < EVENTS; i++) {
    const r = rnd();
    const at = f.T0 + 10_000_000 + i;
    if (r < 0.35 || created.length === 0) {
      const n = next++;
      const replyTo =
        rnd() < 0.1
          ? { id: pick(heldIds), authorId: author(1), excerpt: 'eerder', deleted: false }
          : null;
      const e: GatewayEvent = {
        type: 'message.created',
        message: f.message(mid(n), CHANNEL, author(n), {
          content: `nieuw ${n}`,
          replyTo,
          nonce: `n${n}`,
          createdAt: at,
          updatedAt: at,
        }),
      };
      created.push(e);
      out.push(e);
    } else if (r < 0.4) {
      out.push(pick(created)); // the same event again (a reconnect's overlap)
    } else if (r < 0.6) {
      const id = pick(heldIds);
      out.push({
        type: 'message.updated',
        message: f.message(id, CHANNEL, author(1), {
          content: `aangepast ${i}`,
          editedAt: at,
          updatedAt: at,
        }),
      });
    } else if (r < 0.65) {
      const id = pick(gapIds);
      out.push({
        type: 'message.updated',
        message: f.message(id, CHANNEL, author(1), { content: 'niet hier', updatedAt: at }),
      });
    } else if (r < 0.8) {
      out.push({
        type: 'reactions.updated',
        channelId: CHANNEL,
        messageId: rnd() < 0.8 ? pick(heldIds) : pick(gapIds),
        reactions: [{ emoji: '👍', count: 1, userIds: [author(i)] }],
        updatedAt: at,
      });
    } else if (r < 0.92) {
      out.push({ type: 'message.deleted', channelId: CHANNEL, messageId: pick(heldIds) });
    } else {
      out.push({ type: 'message.deleted', channelId: CHANNEL, messageId: pick(gapIds) });
    }
  }
  return out;
}

function freshStore(): HistoryStore {
  const store = createHistoryStore({ fetchPage, dropAfterMs: 60_000 });
  store.observe(CHANNEL);
  store.store.setState({
    channels: {
      [CHANNEL]: { messages: heldMessages, ranges: heldRanges(), stale: new Set<string>() },
    },
  });
  return store;
}

function median(xs: number[]) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

const events = eventMix();
const eventTimes: number[] = [];
const watchedTimes: number[] = [];
const pageMedians: number[] = [];
const pageTotals: number[] = [];
for (let run = 0; run < runs + 1; run++) {
  const a = freshStore();
  const t0 = performance.now();
  for (const e of events) a.apply(e);
  const t1 = performance.now();
  if (a.held(CHANNEL).length <= HELD) throw new Error('the live events were lost');

  // The same with a screen subscribed that reads the list after every change (the open timeline).
  const w = freshStore();
  let reads = 0;
  const off = w.store.subscribe(() => {
    reads += w.held(CHANNEL).length > 0 ? 1 : 0;
  });
  const w0 = performance.now();
  for (const e of events) w.apply(e);
  const w1 = performance.now();
  off();
  if (reads === 0) throw new Error('the subscriber heard nothing');

  const b = freshStore();
  const cursors = stretchEnds.slice(0, STRETCHES - 1);
  const times: number[] = [];
  for (let p = 0; p < PAGES; p++) {
    const gap = p % cursors.length;
    const s = performance.now();
    const page = await b.loadPage(CHANNEL, { kind: 'after', cursor: cursors[gap]! });
    times.push(performance.now() - s);
    cursors[gap] = page.messages[page.messages.length - 1]!.id;
  }
  if (b.held(CHANNEL).length !== HELD + PAGES * PAGE_SIZE) throw new Error('pages were lost');
  if (run === 0) continue; // warm-up
  eventTimes.push(t1 - t0);
  watchedTimes.push(w1 - w0);
  pageMedians.push(median(times));
  pageTotals.push(times.reduce((x, y) => x + y, 0));
}

const perSecond = (ms: number) => Math.round(EVENTS / (ms / 1000));
const eventsPerSecond = perSecond(median(eventTimes));
console.log(`median of ${runs} runs, node ${process.version}`);
console.log(
  `${EVENTS} live events into ${HELD} messages in ${STRETCHES} stretches   ${median(eventTimes).toFixed(1).padStart(8)} ms = ${eventsPerSecond.toLocaleString('en-US')} events/s (goal 100,000)`,
);
console.log(
  `  the same with the list read after every change                ${median(watchedTimes).toFixed(1).padStart(8)} ms = ${perSecond(median(watchedTimes)).toLocaleString('en-US')} events/s`,
);
console.log(
  `${PAGES} pages of ${PAGE_SIZE} into the gaps                          one page ${median(pageMedians).toFixed(2).padStart(6)} ms   all ${median(pageTotals).toFixed(1)} ms`,
);
