import type { Message, ReadState } from '@jabberden/contract';
import { lowerBound } from '../history/cache.ts';
import { inRange, type PendingSend, type Range } from '../history/index.ts';
import { dayKey } from './format.ts';

// What the timeline shows, row by row, and where its list stands: the unread divider, day
// separators, groups, the list's first item index, where it starts and the newer-count.

/** Two messages of one author this close together share a group. */
export const GROUP_GAP_MS = 420_000;
/** The list's first item index for a fresh anchor: room to prepend without going below 0. */
export const FIRST_INDEX = 1_000_000;

export interface Row {
  /** The message id, or the nonce of a pending send. */
  readonly key: string;
  readonly message: Message;
  /** The send this row shows while the service has not stored it. */
  readonly pending: PendingSend | null;
  readonly daySeparator: boolean;
  readonly divider: boolean;
  /** Shows avatar, name and time. */
  readonly groupStart: boolean;
}

/**
 * The unread point noted when a timeline opens: null when there is nothing unread,
 * else the last read id (the empty text when the member never read the channel).
 */
export function unreadPointOf(readState: ReadState | null | undefined): string | null {
  if (!readState || (readState.unreadCount === 0 && readState.mentionCount === 0)) return null;
  return readState.lastReadMessageId ?? '';
}

/** A pending send as the message it will become. */
export function pendingAsMessage(send: PendingSend, meId: string | null): Message {
  return {
    id: send.nonce,
    channelId: send.channelId,
    authorId: meId,
    kind: 'user',
    content: send.content,
    system: null,
    attachments: [],
    embeds: [],
    embedsPending: false,
    replyTo: send.replyTo,
    reactions: [],
    mentions: [],
    createdAt: send.createdAt,
    editedAt: null,
    updatedAt: send.createdAt,
    deleted: false,
    nonce: send.nonce,
  };
}

export interface RowInput {
  /** The stored messages of the current range, oldest first. */
  readonly messages: readonly Message[];
  /** Shown after them (only at the live end). */
  readonly pending: readonly PendingSend[];
  readonly meId: string | null;
  readonly unreadPoint: string | null;
  readonly atStart: boolean;
}

const fromSomebodyElse = (m: Message, meId: string | null) =>
  m.kind === 'user' && m.authorId !== meId;

function dividerId(input: RowInput): string | null {
  const { unreadPoint, messages, meId } = input;
  if (unreadPoint === null) return null;
  // With older history not shown, a point before everything shown cannot be placed.
  if (!input.atStart && !messages.some((m) => m.id <= unreadPoint)) return null;
  return messages.find((m) => fromSomebodyElse(m, meId) && m.id > unreadPoint)?.id ?? null;
}

function joinsGroup(prev: Message | undefined, m: Message): boolean {
  return (
    prev !== undefined &&
    prev.kind === 'user' &&
    m.kind === 'user' &&
    m.authorId !== null &&
    m.authorId === prev.authorId &&
    m.replyTo === null &&
    m.createdAt >= prev.createdAt &&
    m.createdAt - prev.createdAt < GROUP_GAP_MS
  );
}

export function buildRows(input: RowInput): Row[] {
  const divider = dividerId(input);
  const all: { message: Message; pending: PendingSend | null }[] = [
    ...input.messages.map((message) => ({ message, pending: null })),
    ...input.pending.map((p) => ({ message: pendingAsMessage(p, input.meId), pending: p })),
  ];
  const rows: Row[] = [];
  let prev: Message | undefined;
  for (const { message, pending } of all) {
    const daySeparator =
      prev === undefined ? input.atStart : dayKey(prev.createdAt) !== dayKey(message.createdAt);
    const isDivider = pending === null && message.id === divider;
    rows.push({
      key: pending ? pending.nonce : message.id,
      message,
      pending,
      daySeparator,
      divider: isDivider,
      groupStart: daySeparator || isDivider || !joinsGroup(prev, message),
    });
    prev = message;
  }
  return rows;
}

export interface IndexState {
  readonly index: number;
  readonly keys: readonly string[];
  /** Raised whenever the list has to start over. */
  readonly rebuild: number;
}

export const freshIndex = (keys: readonly string[], rebuild = 0): IndexState => ({
  index: FIRST_INDEX,
  keys,
  rebuild,
});

/**
 * Keeps the first item index stable: rows put in front lower it by their number, so the
 * view does not move; when the old rows are all gone the list starts over.
 */
export function nextIndex(prev: IndexState, keys: readonly string[]): IndexState {
  if (keys === prev.keys) return prev;
  const oldFirst = prev.keys[0];
  const oldLast = prev.keys[prev.keys.length - 1];
  if (oldFirst === undefined || oldLast === undefined)
    return keys.length === 0 ? { ...prev, keys } : freshIndex(keys, prev.rebuild + 1);
  const p = keys.indexOf(oldFirst);
  if (p < 0 && !keys.includes(oldLast)) return freshIndex(keys, prev.rebuild + 1);
  return { ...prev, index: p > 0 ? prev.index - p : prev.index, keys };
}

export interface StartPosition {
  index: number;
  align: 'center' | 'start' | 'end';
}

/**
 * The anchor's row centred, else the first unread row at the top, else the last row at the
 * bottom; a view asked for its end goes to the last row straight away.
 */
export function startPosition(
  rows: readonly Row[],
  anchor: string | null,
  toEnd = false,
): StartPosition | null {
  if (rows.length === 0) return null;
  const at = anchor === null ? -1 : rows.findIndex((r) => r.key === anchor);
  if (at >= 0) return { index: at, align: 'center' };
  const unread = toEnd ? -1 : rows.findIndex((r) => r.divider);
  if (unread >= 0) return { index: unread, align: 'start' };
  return { index: rows.length - 1, align: 'end' };
}

/** Stored messages from others newer than the one remembered when the list left the bottom. */
export function newerCount(
  messages: readonly Message[],
  remembered: string | null,
  meId: string | null,
): number {
  if (remembered === null) return 0;
  // The list is sorted by id: only what lies after the remembered one is looked at.
  let at = lowerBound(messages, remembered);
  if (messages[at]?.id === remembered) at++;
  let n = 0;
  for (let i = at; i < messages.length; i++) {
    const m = messages[i]!;
    if (!m.deleted && fromSomebodyElse(m, meId)) n++;
  }
  return n;
}

/** The newest stored (not pending) message among the rows. */
export function newestShown(rows: readonly Row[]): string | null {
  for (let i = rows.length - 1; i >= 0; i--) if (rows[i]!.pending === null) return rows[i]!.key;
  return null;
}

/** Whether the current range reaches the live end. */
export const isLiveRange = (range: Range | null): boolean => range !== null && range.to === null;

export type JumpPlan =
  | { kind: 'scroll'; index: number }
  | { kind: 'anchor' }
  | { kind: 'load' };

/**
 * How to show a message: a held message on screen is only scrolled to, one held elsewhere
 * becomes the anchor, and one not held is fetched with the page around it.
 */
export function planJump(
  held: { messages: readonly { id: string }[]; ranges: readonly Range[] },
  shownRange: Range | null,
  rows: readonly Row[],
  messageId: string,
): JumpPlan {
  const known =
    held.messages.some((m) => m.id === messageId) && held.ranges.some((r) => inRange(r, messageId));
  if (!known) return { kind: 'load' };
  const index = rows.findIndex((r) => r.key === messageId);
  return shownRange !== null && inRange(shownRange, messageId) && index >= 0
    ? { kind: 'scroll', index }
    : { kind: 'anchor' };
}
