import { realtimeTiming, type GatewayEvent, type User } from '@jabberden/contract';
import { createStore } from 'zustand/vanilla';
import { setOwn } from '../../core/stores/maps.ts';
import { displayNameOf, joinNames } from '../../core/members/names.ts';
import { browserTimers, type Timers } from './reading.ts';

// Who is typing where, on both sides: the member's own typing goes out at most
// every few seconds, other members' marks lapse a while after their last one.

/** Sent well before the others' marks would lapse, so a steady typist never flickers. */
export const TYPING_SEND_INTERVAL_MS = realtimeTiming.typingTtlMs - 2000;

export interface TypingSenderDeps {
  /** The gateway's `typing` operation. */
  send(channelId: string): void;
  /** Whether the connection is ready; a send at another time is lost, so it does not count. */
  ready(): boolean;
  now(): number;
}

export function createTypingSender(deps: TypingSenderDeps) {
  const lastSent = new Map<string, number>();
  return {
    /** A change of the composer text that leaves non-blank text, outside an edit. */
    keystroke(channelId: string): void {
      const at = deps.now();
      const last = lastSent.get(channelId);
      if (last !== undefined && at - last < TYPING_SEND_INTERVAL_MS) return;
      if (!deps.ready()) return;
      deps.send(channelId);
      lastSent.set(channelId, at);
    },
    /** A message went out: the next keystroke tells at once. */
    sent(channelId: string): void {
      lastSent.delete(channelId);
    },
    reset(): void {
      lastSent.clear();
    },
  };
}

export interface TypingState {
  /** Per channel, the members typing there, in order of arrival. */
  typers: Readonly<Record<string, readonly string[]>>;
}

const NOBODY: readonly string[] = [];

export function createTypingMarks(timers: Timers = browserTimers) {
  const store = createStore<TypingState>(() => ({ typers: {} }));
  const expiry = new Map<string, unknown>();
  const keyOf = (channelId: string, userId: string) => JSON.stringify([channelId, userId]);

  const typersOf = (channelId: string): readonly string[] =>
    Object.hasOwn(store.getState().typers, channelId)
      ? store.getState().typers[channelId]!
      : NOBODY;

  function setTypers(channelId: string, list: readonly string[]): void {
    const typers = { ...store.getState().typers };
    if (list.length === 0) delete typers[channelId];
    else setOwn(typers, channelId, list);
    store.setState({ typers });
  }

  function remove(channelId: string, userId: string): void {
    const key = keyOf(channelId, userId);
    if (expiry.has(key)) timers.clear(expiry.get(key));
    expiry.delete(key);
    const list = typersOf(channelId);
    if (list.includes(userId))
      setTypers(
        channelId,
        list.filter((id) => id !== userId),
      );
  }

  function mark(channelId: string, userId: string): void {
    const key = keyOf(channelId, userId);
    if (expiry.has(key)) timers.clear(expiry.get(key));
    expiry.set(
      key,
      timers.set(() => remove(channelId, userId), realtimeTiming.typingTtlMs),
    );
    const list = typersOf(channelId);
    if (!list.includes(userId)) setTypers(channelId, [...list, userId]);
  }

  function clear(): void {
    expiry.forEach((handle) => timers.clear(handle));
    expiry.clear();
    store.setState({ typers: {} }, true);
  }

  return {
    store,
    typersOf,
    apply(event: GatewayEvent, meId: string | null): void {
      if (event.type === 'typing') {
        if (event.userId !== meId) mark(event.channelId, event.userId);
      } else if (event.type === 'message.created') {
        const { authorId, channelId } = event.message;
        if (authorId !== null) remove(channelId, authorId);
      } else if (event.type === 'channel.deleted') {
        for (const userId of typersOf(event.channelId)) remove(event.channelId, userId);
      }
    },
    /** Every ready, and sign-out. */
    clear,
  };
}

export type TypingMarks = ReturnType<typeof createTypingMarks>;

export const OFFLINE_LINE =
  'Geen verbinding. Wat je nu verstuurt, gaat zodra de server er weer is.';

/** The line below the composer. */
export function typingLine(
  typers: readonly string[],
  context: { meId: string | null; users: Readonly<Record<string, User>>; offline: boolean },
): string {
  if (context.offline) return OFFLINE_LINE;
  const names = typers
    .filter((id) => id !== context.meId)
    .map((id) => displayNameOf(context.users, id));
  if (names.length === 0) return '';
  if (names.length === 1) return `${names[0]} is aan het typen…`;
  if (names.length <= 3) return `${joinNames(names)} zijn aan het typen…`;
  return 'Meerdere mensen zijn aan het typen…';
}
