import type { EventOf, Message } from '@jabberden/contract';
import { withReactions } from '../../core/stores/index.ts';
import type { Range } from './ranges.ts';

// One channel's stored messages: sorted by id, no id twice. Every function here
// returns the list it was given when nothing changes, so a caller can tell.

export type Messages = readonly Message[];

/**
 * Hands out a list that may be changed: a copy by default. The history store
 * passes one that changes a list in place while nobody outside has seen it.
 */
export type Draft = (list: Messages) => Message[];
const copyDraft: Draft = (list) => list.slice();

/** A deletion is newer than anything; otherwise the time of the last change. */
export const versionOf = (m: Message): number => (m.deleted ? Infinity : m.updatedAt);

/** Of two copies of one message, the held one stays only when it is strictly newer. */
export const pickCopy = (held: Message, incoming: Message): Message =>
  versionOf(held) > versionOf(incoming) ? held : incoming;

/** The first index whose id is not less than `id`. */
export function lowerBound(list: Messages, id: string): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (list[mid]!.id < id) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export function findMessage(list: Messages, id: string): Message | undefined {
  const at = list[lowerBound(list, id)];
  return at?.id === id ? at : undefined;
}

const isEmptied = (m: Message): boolean =>
  m.deleted &&
  m.content === '' &&
  m.attachments.length === 0 &&
  m.embeds.length === 0 &&
  m.reactions.length === 0 &&
  m.mentions.length === 0;

const deletedForm = (m: Message): Message => ({
  ...m,
  deleted: true,
  content: '',
  attachments: [],
  embeds: [],
  reactions: [],
  mentions: [],
});

const withDeletedReply = (m: Message): Message =>
  m.replyTo && !(m.replyTo.deleted && m.replyTo.excerpt === '')
    ? { ...m, replyTo: { ...m.replyTo, deleted: true, excerpt: '' } }
    : m;

// Which ids the messages of a list quote, worked out once per list: most deleted
// messages are quoted by nothing, and then a deletion needs no walk over the rest.
// A list changed in place keeps its set up to date; a new list works it out anew.
const quotedIn = new WeakMap<Messages, Set<string>>();

function quotedBy(list: Messages): Set<string> {
  let quoted = quotedIn.get(list);
  if (!quoted) {
    quoted = new Set();
    for (const m of list) if (m.replyTo) quoted.add(m.replyTo.id);
    quotedIn.set(list, quoted);
  }
  return quoted;
}

/** An incoming copy that quotes a message held as deleted shows the quote as deleted too. */
function quoteChecked(list: Messages, m: Message): Message {
  if (!m.replyTo || m.replyTo.deleted) return m;
  return findMessage(list, m.replyTo.id)?.deleted ? withDeletedReply(m) : m;
}

/**
 * Puts one message in: new ones at their place, known ones by version. An update
 * only changes a message already held.
 */
export function putMessage(
  list: Messages,
  incoming: Message,
  update: boolean,
  draft: Draft = copyDraft,
): Messages {
  const at = lowerBound(list, incoming.id);
  const held = list[at];
  if (held?.id === incoming.id) {
    const kept = pickCopy(held, quoteChecked(list, incoming));
    if (kept === held) return list;
    const out = draft(list);
    out[at] = kept;
    return out;
  }
  if (update) return list;
  const placed = quoteChecked(list, incoming);
  const out = draft(list);
  // A new message is nearly always the newest: no shift.
  if (at === out.length) out.push(placed);
  else out.splice(at, 0, placed);
  if (placed.replyTo) quotedIn.get(out)?.add(placed.replyTo.id);
  return out;
}

/** A deletion empties the message and every quote of it held in the channel. */
export function markDeleted(
  list: Messages,
  messageId: string,
  draft: Draft = copyDraft,
): Messages {
  let out: Message[] | null = null;
  const at = lowerBound(list, messageId);
  const held = list[at];
  if (held?.id === messageId && !isEmptied(held)) (out ??= draft(list))[at] = deletedForm(held);
  if (!quotedBy(list).has(messageId)) return out ?? list;
  // A reply is always newer than what it quotes (ids grow with time): the walk starts there.
  for (let i = at; i < list.length; i++) {
    const m = (out ?? list)[i]!;
    if (m.replyTo?.id !== messageId) continue;
    const next = withDeletedReply(m);
    if (next !== m) (out ??= draft(list))[i] = next;
  }
  return out ?? list;
}

/** The complete reactions of one message, unless the event is older than the copy held. */
export function patchReactions(
  list: Messages,
  event: EventOf<'reactions.updated'>,
  draft: Draft = copyDraft,
): Messages {
  const at = lowerBound(list, event.messageId);
  const held = list[at];
  // A deleted message keeps no reactions.
  if (held?.id !== event.messageId || held.deleted) return list;
  const next = withReactions(held, event);
  if (next === held) return list;
  const out = draft(list);
  out[at] = next;
  return out;
}

/** Merges a page into the list by id and version. */
export function mergeMessages(list: Messages, page: Messages): Messages {
  if (page.length === 0) return list;
  const incoming = [...page].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const out: Message[] = [];
  let i = 0;
  let changed = false;
  for (const m of incoming) {
    const prev = out[out.length - 1];
    if (prev?.id === m.id) {
      // A page that names an id twice: the copies settle by version like any other.
      out[out.length - 1] = pickCopy(prev, m);
      continue;
    }
    while (i < list.length && list[i]!.id < m.id) out.push(list[i++]!);
    const held = list[i]?.id === m.id ? list[i++] : undefined;
    const kept = held ? pickCopy(held, m) : m;
    if (kept !== held) changed = true;
    out.push(kept);
  }
  while (i < list.length) out.push(list[i++]!);
  if (!changed) return list;
  // Quotes of messages held as deleted stay deleted whatever the page says.
  return out.map((m) => quoteChecked(out, m));
}

/** The messages that lie in a stretch, oldest first. */
export function messagesIn(list: Messages, range: Range): Messages {
  const start = lowerBound(list, range.from);
  if (range.to === null) return list.slice(start);
  let end = lowerBound(list, range.to);
  if (list[end]?.id === range.to) end++;
  return list.slice(start, end);
}

export const lastId = (list: Messages): string | null => list[list.length - 1]?.id ?? null;
