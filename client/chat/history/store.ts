import {
  MessagePageQuery,
  type EventOf,
  type GatewayEvent,
  type Message,
  type MessagePage,
  type ReplyPreview,
} from '@jabberden/contract';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { setOwn, watchReads } from '../../core/stores/maps.ts';
import {
  findMessage,
  lastId,
  markDeleted,
  mergeMessages,
  patchReactions,
  putMessage,
  type Draft,
  type Messages,
} from './cache.ts';
import {
  closeLive,
  inRange,
  isLiveIn,
  mergeRanges,
  newestStored,
  pageBounds,
  pageRange,
  type PageRequest,
  type Range,
} from './ranges.ts';

// Each channel's message history on the client: the stored messages, the
// stretches held completely, what may have changed during an outage, and the
// member's own sends that the service has not confirmed yet (kept apart, so a
// dropped cache never takes an unsent message with it).

export interface ChannelHistory {
  readonly messages: Messages;
  readonly ranges: readonly Range[];
  /** Ids held at the last reconnect that no page has confirmed since. */
  readonly stale: ReadonlySet<string>;
}

export type SendStatus = 'sending' | 'sent' | 'failed';

export interface PendingSend<U = unknown> {
  /** Also the row key in the timeline, and echoed by the service in the stored message. */
  readonly nonce: string;
  readonly channelId: string;
  readonly content: string;
  readonly replyTo: ReplyPreview | null;
  readonly uploads: readonly U[];
  readonly status: SendStatus;
  readonly error: string | null;
  /** The failure was a lost connection: sent again after the next reconnect. */
  readonly offline: boolean;
  /** Local clock at send. */
  readonly createdAt: number;
  /** The message the service returned, until it shows up among the stored ones. */
  readonly stored: Message | null;
}

export type PendingPatch<U> = Partial<
  Pick<PendingSend<U>, 'status' | 'error' | 'offline' | 'stored' | 'uploads'>
>;

export interface JumpRequest {
  readonly channelId: string;
  readonly messageId: string;
  /** Tells two requests for the same message apart. */
  readonly seq: number;
}

export interface HistoryState<U = unknown> {
  readonly channels: Readonly<Record<string, ChannelHistory>>;
  readonly pending: Readonly<Record<string, readonly PendingSend<U>[]>>;
  readonly jump: JumpRequest | null;
}

export interface PageQuery {
  before?: string;
  after?: string;
  around?: string;
  limit: number;
}

export interface Timers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export interface HistoryDeps {
  /** `messages.list` for one channel. */
  fetchPage(channelId: string, query: PageQuery, signal: AbortSignal): Promise<MessagePage>;
  /** How long a cache nobody shows is kept. */
  dropAfterMs: number;
  timers?: Timers;
  /** The local clock, for the time of a send. */
  now?: () => number;
  newNonce?: () => string;
}

/** The page size this client asks for: the contract's default. */
export const PAGE_SIZE: number = MessagePageQuery.parse({}).limit;

export const EMPTY_HISTORY: ChannelHistory = Object.freeze({
  messages: [],
  ranges: [],
  stale: new Set<string>(),
});

type Change =
  | { kind: 'put'; message: Message; update: boolean }
  | { kind: 'delete'; messageId: string }
  | { kind: 'reactions'; event: EventOf<'reactions.updated'> };

function applyChange(list: Messages, change: Change, draft?: Draft): Messages {
  switch (change.kind) {
    case 'put':
      return putMessage(list, change.message, change.update, draft);
    case 'delete':
      return markDeleted(list, change.messageId, draft);
    case 'reactions':
      return patchReactions(list, change.event, draft);
  }
}

/** Bookkeeping of one channel that screens never see. */
interface Book {
  /** Raised by every drop: loads begun under an older value do nothing. */
  generation: number;
  tickets: Set<number>;
  log: { ticket: number; change: Change }[];
  shared: Map<string, Promise<MessagePage>>;
  aborts: Set<AbortController>;
  observers: number;
  dropTimer: unknown;
}

const requestKey = (r: PageRequest): string =>
  r.kind === 'newest' ? 'newest' : `${r.kind}:${r.kind === 'around' ? r.target : r.cursor}`;

function queryOf(r: PageRequest): PageQuery {
  switch (r.kind) {
    case 'newest':
      return { limit: PAGE_SIZE };
    case 'before':
      return { before: r.cursor, limit: PAGE_SIZE };
    case 'after':
      return { after: r.cursor, limit: PAGE_SIZE };
    case 'around':
      return { around: r.target, limit: PAGE_SIZE };
  }
}

const ignore = () => {};

export type HistoryStore<U = unknown> = ReturnType<typeof createHistoryStore<U>>;

export function createHistoryStore<U = unknown>(deps: HistoryDeps) {
  const timers: Timers = deps.timers ?? {
    set: (run, ms) => setTimeout(run, ms),
    clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
  const now = deps.now ?? (() => Date.now());
  const newNonce = deps.newNonce ?? (() => crypto.randomUUID());

  const store: StoreApi<HistoryState<U>> = createStore<HistoryState<U>>(() => ({
    channels: {},
    pending: {},
    jump: null,
  }));
  // A busy channel with a long history held must not copy all of it for every
  // event: a message list made here is changed in place for as long as nothing
  // outside can hold it, and copied once when something may (a read of the
  // state, a subscriber being told, a list handed out). Whoever holds a list
  // therefore never sees it change.
  let unseen = new Set<Messages>();
  const seen = () => {
    if (unseen.size > 0) unseen = new Set();
  };
  const { current, put } = watchReads(store, seen);
  const books = new Map<string, Book>();
  let ticketCounter = 0;
  // Raised by every ready: a page asked for before it predates the outage.
  let readyEpoch = 0;
  let jumpSeq = 0;

  const entryOf = (channelId: string): ChannelHistory | undefined =>
    Object.hasOwn(current().channels, channelId)
      ? current().channels[channelId]
      : undefined;

  const pendingIn = (channelId: string): readonly PendingSend<U>[] =>
    Object.hasOwn(current().pending, channelId) ? current().pending[channelId]! : [];

  function bookOf(channelId: string): Book {
    let book = books.get(channelId);
    if (!book) {
      book = {
        generation: 0,
        tickets: new Set(),
        log: [],
        shared: new Map(),
        aborts: new Set(),
        observers: 0,
        dropTimer: null,
      };
      books.set(channelId, book);
    }
    return book;
  }

  function setPending(channelId: string, list: readonly PendingSend<U>[]): void {
    const pending = { ...current().pending };
    if (list.length === 0) delete pending[channelId];
    else setOwn(pending, channelId, list);
    put({ pending });
  }

  /** Sends that the stored messages now show, by nonce or by the id the service gave. */
  function settleByCache(channelId: string, messages: Messages): void {
    const pending = pendingIn(channelId);
    if (pending.length === 0) return;
    const nonces = new Set<string>();
    for (const m of messages) if (m.nonce !== null) nonces.add(m.nonce);
    const left = pending.filter(
      (p) => !nonces.has(p.nonce) && !(p.stored && findMessage(messages, p.stored.id)),
    );
    if (left.length !== pending.length) setPending(channelId, left);
  }

  function commit(channelId: string, next: ChannelHistory): void {
    put({ channels: { ...current().channels, [channelId]: next } });
    settleByCache(channelId, next.messages);
  }

  function armDrop(channelId: string, book: Book): void {
    if (book.observers > 0 || book.dropTimer !== null || !entryOf(channelId)) return;
    book.dropTimer = timers.set(() => {
      book.dropTimer = null;
      if (book.observers === 0) drop(channelId);
    }, deps.dropAfterMs);
  }

  function ensureEntry(channelId: string): ChannelHistory {
    const held = entryOf(channelId);
    if (held) return held;
    commit(channelId, EMPTY_HISTORY);
    armDrop(channelId, bookOf(channelId));
    return EMPTY_HISTORY;
  }

  /** Forgets a channel's cache, stretches and stale set; its unsent messages stay. */
  function drop(channelId: string): void {
    const book = books.get(channelId);
    if (book) {
      book.generation++;
      book.aborts.forEach((a) => a.abort());
      book.aborts.clear();
      book.tickets.clear();
      book.log = [];
      book.shared.clear();
      if (book.dropTimer !== null) timers.clear(book.dropTimer);
      book.dropTimer = null;
    }
    if (!entryOf(channelId)) return;
    const channels = { ...current().channels };
    delete channels[channelId];
    put({ channels });
  }

  function change(channelId: string, c: Change): void {
    const entry = entryOf(channelId);
    if (!entry) return; // nothing held for that channel: its first page brings it
    const book = bookOf(channelId);
    // A page in flight may have been read before this change; it is applied again on top.
    if (book.tickets.size > 0) book.log.push({ ticket: ++ticketCounter, change: c });
    let touched = false;
    const messages = applyChange(entry.messages, c, (list) => {
      touched = true;
      if (unseen.has(list)) return list as Message[];
      const copy = list.slice();
      unseen.add(copy);
      return copy;
    });
    if (touched) commit(channelId, { ...entry, messages });
  }

  function finishTicket(book: Book, ticket: number): void {
    book.tickets.delete(ticket);
    const oldest = Math.min(...book.tickets);
    book.log = book.log.filter((entry) => entry.ticket > oldest);
  }

  function arrive(
    channelId: string,
    request: PageRequest,
    page: MessagePage,
    ticket: number,
    epoch: number,
  ): void {
    const book = bookOf(channelId);
    const entry = entryOf(channelId) ?? EMPTY_HISTORY;
    let messages = mergeMessages(entry.messages, page.messages);
    for (const logged of book.log)
      if (logged.ticket > ticket) messages = applyChange(messages, logged.change);

    const stale = new Set(entry.stale);
    let range = pageRange(request, page);
    const beforeOutage = epoch !== readyEpoch;
    if (beforeOutage) {
      // Read before the last reconnect: it cannot vouch for the live end, and its
      // copies are as doubtful as everything else held then.
      range = closeLive([range], pageBounds(page)?.last ?? null)[0]!;
      for (const m of page.messages) stale.add(m.id);
    } else {
      for (const m of page.messages) stale.delete(m.id);
    }
    const ranges = mergeRanges(entry.ranges, range);
    commit(channelId, { messages, ranges, stale });
    if (!beforeOutage) refreshStale(channelId, request, page, ranges, stale);
  }

  /** Walks on from a page until every message held before an outage has been fetched again. */
  function refreshStale(
    channelId: string,
    request: PageRequest,
    page: MessagePage,
    ranges: readonly Range[],
    stale: ReadonlySet<string>,
  ): void {
    const bounds = pageBounds(page);
    if (stale.size === 0 || bounds === null) return;
    const range = ranges.find((r) => inRange(r, bounds.first));
    if (!range) return;
    const inside = [...stale].filter((id) => inRange(range, id));
    if (request.kind !== 'after' && inside.some((id) => id < bounds.first))
      loadPage(channelId, { kind: 'before', cursor: bounds.first }).catch(ignore);
    if (
      (request.kind === 'after' || request.kind === 'around') &&
      inside.some((id) => id > bounds.last)
    )
      loadPage(channelId, { kind: 'after', cursor: bounds.last }).catch(ignore);
  }

  /** Fetches one page; identical requests in flight share the fetch. Fails as the route fails. */
  function loadPage(channelId: string, request: PageRequest): Promise<MessagePage> {
    const book = bookOf(channelId);
    const key = `${readyEpoch}|${requestKey(request)}`;
    const running = book.shared.get(key);
    if (running) return running;

    ensureEntry(channelId);
    const ticket = ++ticketCounter;
    book.tickets.add(ticket);
    const { generation } = book;
    const epoch = readyEpoch;
    const abort = new AbortController();
    book.aborts.add(abort);

    // Started a step later, so that even a fetch that throws at once settles through here.
    const promise: Promise<MessagePage> = Promise.resolve()
      .then(() => deps.fetchPage(channelId, queryOf(request), abort.signal))
      .then((page) => {
        if (book.generation === generation) arrive(channelId, request, page, ticket, epoch);
        return page;
      })
      .finally(() => {
        book.aborts.delete(abort);
        if (book.generation !== generation) return;
        finishTicket(book, ticket);
        if (book.shared.get(key) === promise) book.shared.delete(key);
      });
    book.shared.set(key, promise);
    return promise;
  }

  function apply(event: GatewayEvent): void {
    switch (event.type) {
      case 'message.created':
      case 'message.updated': {
        const { message } = event;
        if (message.nonce !== null) {
          const pending = pendingIn(message.channelId);
          const left = pending.filter((p) => p.nonce !== message.nonce);
          if (left.length !== pending.length) setPending(message.channelId, left);
        }
        change(message.channelId, {
          kind: 'put',
          message,
          update: event.type === 'message.updated',
        });
        return;
      }
      case 'message.deleted': {
        change(event.channelId, { kind: 'delete', messageId: event.messageId });
        const pending = pendingIn(event.channelId);
        if (pending.some((p) => p.replyTo?.id === event.messageId && !p.replyTo.deleted))
          setPending(
            event.channelId,
            pending.map((p) =>
              p.replyTo?.id === event.messageId
                ? { ...p, replyTo: { ...p.replyTo, deleted: true, excerpt: '' } }
                : p,
            ),
          );
        return;
      }
      case 'reactions.updated':
        change(event.channelId, { kind: 'reactions', event });
        return;
      case 'channel.deleted':
        drop(event.channelId);
        return;
    }
  }

  /** On every ready: everything held is in doubt, nothing is live, and shown channels load their newest page. */
  function refreshAfterReconnect(): void {
    readyEpoch++;
    const channels = { ...current().channels };
    let changed = false;
    for (const [channelId, entry] of Object.entries(channels)) {
      if (entry.ranges.length === 0) continue;
      const stale = new Set(entry.stale);
      for (const m of entry.messages) stale.add(m.id);
      setOwn(channels, channelId, {
        ...entry,
        stale,
        ranges: closeLive(entry.ranges, lastId(entry.messages)),
      });
      changed = true;
    }
    if (changed) put({ channels });
    for (const [channelId, book] of books)
      if (book.observers > 0) loadPage(channelId, { kind: 'newest' }).catch(ignore);
  }

  return {
    store,

    /** The channel's history as held now (empty when nothing is). */
    // Both hand a list out: from now on it is somebody's.
    history(channelId: string): ChannelHistory {
      seen();
      return entryOf(channelId) ?? EMPTY_HISTORY;
    },
    held(channelId: string): Messages {
      seen();
      return (entryOf(channelId) ?? EMPTY_HISTORY).messages;
    },
    isLive: (channelId: string): boolean => isLiveIn((entryOf(channelId) ?? EMPTY_HISTORY).ranges),
    /** What marking read may name: the newest stored message, while the live end is held. */
    newestStored(channelId: string): string | null {
      const { ranges, messages } = entryOf(channelId) ?? EMPTY_HISTORY;
      return newestStored(ranges, messages);
    },

    loadNewest: (channelId: string) => loadPage(channelId, { kind: 'newest' }),
    loadPage,

    /** Marks a channel as shown; the returned release lets its cache go after the drop delay. */
    observe(channelId: string): () => void {
      const book = bookOf(channelId);
      book.observers++;
      if (book.dropTimer !== null) timers.clear(book.dropTimer);
      book.dropTimer = null;
      let released = false;
      return () => {
        if (released) return;
        released = true;
        book.observers--;
        armDrop(channelId, book);
      };
    },
    drop,

    apply,
    /** The answer of an edit, put in as `message.updated` would. */
    applyEdit: (message: Message) =>
      change(message.channelId, { kind: 'put', message, update: true }),
    refreshAfterReconnect,

    pendingOf: pendingIn,
    /** Adds a send as `sending` with a new nonce. */
    addPending(
      send: Pick<PendingSend<U>, 'channelId' | 'content' | 'replyTo' | 'uploads'>,
    ): PendingSend<U> {
      const target =
        send.replyTo && findMessage(entryOf(send.channelId)?.messages ?? [], send.replyTo.id);
      const replyTo =
        send.replyTo && target?.deleted
          ? { ...send.replyTo, deleted: true, excerpt: '' }
          : send.replyTo;
      const entry: PendingSend<U> = {
        ...send,
        replyTo,
        nonce: newNonce(),
        status: 'sending',
        error: null,
        offline: false,
        createdAt: now(),
        stored: null,
      };
      setPending(send.channelId, [...pendingIn(send.channelId), entry]);
      return entry;
    },
    updatePending(nonce: string, patch: PendingPatch<U>): void {
      for (const [channelId, list] of Object.entries(current().pending)) {
        if (!list.some((p) => p.nonce === nonce)) continue;
        setPending(
          channelId,
          list.map((p) => (p.nonce === nonce ? { ...p, ...patch } : p)),
        );
        settleByCache(channelId, entryOf(channelId)?.messages ?? []);
        return;
      }
    },
    removePending(nonce: string): void {
      for (const [channelId, list] of Object.entries(current().pending))
        if (list.some((p) => p.nonce === nonce))
          setPending(
            channelId,
            list.filter((p) => p.nonce !== nonce),
          );
    },
    /** Failed sends whose cause was a lost connection, in send order per channel. */
    offlineFailures: (): PendingSend<U>[] =>
      Object.values(current().pending).flatMap((list) =>
        list.filter((p) => p.status === 'failed' && p.offline),
      ),

    /** Asks the channel's timeline to show and highlight a message; the next request replaces it. */
    requestJump(channelId: string, messageId: string): JumpRequest {
      const jump = { channelId, messageId, seq: ++jumpSeq };
      put({ jump });
      return jump;
    },
    /** The timeline took the request: the slot empties unless a newer one replaced it. */
    takeJump(channelId: string): JumpRequest | null {
      const { jump } = current();
      if (jump?.channelId !== channelId) return null;
      put({ jump: null });
      return jump;
    },

    /** Sign-out: everything goes, unsent messages too. */
    reset(): void {
      for (const channelId of [...books.keys()]) drop(channelId);
      books.clear();
      put({ channels: {}, pending: {}, jump: null }, true);
    },
  };
}
