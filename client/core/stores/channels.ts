import type { Channel, GatewayEvent, Message, ReadState } from '@jabberden/contract';
import { createStore } from 'zustand/vanilla';
import {
  keyed,
  NO_CONTEXT,
  registerCoreStore,
  withEntry,
  without,
  type EventContext,
} from './registry.ts';

// The channel list and the member's read state per channel. Both maps are
// replaced by every ready snapshot and kept current by channel and message events.

/** Kept for the shell, which was written against these names. */
export type ChannelView = Channel;
export type ReadStateView = ReadState;

export interface ChannelsState {
  channels: Record<string, Channel>;
  readStates: Record<string, ReadState>;
}

const initial: ChannelsState = { channels: {}, readStates: {} };

export const channelsStore = createStore<ChannelsState>(() => initial);

/** The read state a channel without one counts as. */
export const emptyReadState = (channelId: string): ReadState => ({
  channelId,
  lastReadMessageId: null,
  unreadCount: 0,
  mentionCount: 0,
});

/**
 * Whether an incoming read state may replace the held one: not when the held
 * one reads further (message ids grow with time and compare as text).
 */
export function readStateWins(held: ReadState | undefined, incoming: ReadState): boolean {
  if (!held || held.lastReadMessageId === null) return true;
  return (
    incoming.lastReadMessageId !== null && incoming.lastReadMessageId >= held.lastReadMessageId
  );
}

/** The read state after a new message, or null when it leaves the read state alone. */
export function countMessage(
  held: ReadState | undefined,
  message: Message,
  context: EventContext,
): ReadState | null {
  if (message.kind !== 'user') return null;
  if (context.meId !== null && message.authorId === context.meId) return null;
  if (context.isReading(message.channelId)) return null;
  const state = held ?? emptyReadState(message.channelId);
  if (state.lastReadMessageId !== null && !(message.id > state.lastReadMessageId)) return null;
  const mentioned = context.meId !== null && message.mentions.includes(context.meId);
  return {
    ...state,
    unreadCount: state.unreadCount + 1,
    mentionCount: state.mentionCount + (mentioned ? 1 : 0),
  };
}

/** Each listed, known channel's position becomes its index; others keep theirs. */
export function withOrder(
  channels: Record<string, Channel>,
  ids: readonly string[],
): Record<string, Channel> {
  let next: Record<string, Channel> | null = null;
  ids.forEach((id, position) => {
    const channel = channels[id];
    if (!channel || channel.position === position) return;
    next ??= { ...channels };
    next[id] = { ...channel, position };
  });
  return next ?? channels;
}

/** Stores a channel record (from an event or a route answer). */
export function putChannel(channel: Channel): void {
  channelsStore.setState((s) => ({ channels: withEntry(s.channels, channel.id, channel) }));
}

/** Forgets a channel and its read state (a deletion seen by event or answer). */
export function removeChannel(channelId: string): void {
  channelsStore.setState((s) => {
    const channels = without(s.channels, channelId);
    const readStates = without(s.readStates, channelId);
    return channels === s.channels && readStates === s.readStates ? s : { channels, readStates };
  });
}

/** Applies a new channel order, as `channels.reordered` does. */
export function applyChannelOrder(ids: readonly string[]): void {
  channelsStore.setState((s) => {
    const channels = withOrder(s.channels, ids);
    return channels === s.channels ? s : { channels };
  });
}

/** Merges a read state (from `read.updated` or the answer of marking read). */
export function mergeReadState(readState: ReadState): void {
  channelsStore.setState((s) =>
    readStateWins(s.readStates[readState.channelId], readState)
      ? { readStates: withEntry(s.readStates, readState.channelId, readState) }
      : s,
  );
}

function applyEvent(event: GatewayEvent, context: EventContext = NO_CONTEXT): void {
  switch (event.type) {
    case 'channel.upserted':
      putChannel(event.channel);
      break;
    case 'channel.deleted':
      removeChannel(event.channelId);
      break;
    case 'channels.reordered':
      applyChannelOrder(event.ids);
      break;
    case 'message.created': {
      const { message } = event;
      const next = countMessage(
        channelsStore.getState().readStates[message.channelId],
        message,
        context,
      );
      if (next)
        channelsStore.setState((s) => ({
          readStates: withEntry(s.readStates, message.channelId, next),
        }));
      break;
    }
    case 'read.updated':
      mergeReadState(event.readState);
      break;
  }
}

registerCoreStore({
  name: 'channels',
  applyReady(snapshot) {
    channelsStore.setState(
      {
        channels: keyed(snapshot.channels, 'id'),
        readStates: keyed(snapshot.readStates, 'channelId'),
      },
      true,
    );
  },
  applyEvent,
  reset: () => channelsStore.setState(initial, true),
});

const compareIds = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** Channel order: by position, then creation time, then id as text. */
export function orderedChannels(channels: Record<string, Channel>): Channel[] {
  return Object.values(channels).sort(
    (a, b) => a.position - b.position || a.createdAt - b.createdAt || compareIds(a.id, b.id),
  );
}
