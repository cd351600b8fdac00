import {
  compareIds,
  type Channel,
  type GatewayEvent,
  type Message,
  type ReadState,
} from '@jabberden/contract';
import { createMapStore, entryOf, keyed } from './maps.ts';
import { NO_CONTEXT, type CoreStoreHooks, type EventContext } from './hooks.ts';

// The channel list and the member's read state per channel. Both maps are
// replaced by every ready snapshot and kept current by channel and message events.

interface ChannelsState {
  channels: Record<string, Channel>;
  readStates: Record<string, ReadState>;
}

const maps = createMapStore<ChannelsState>({ channels: {}, readStates: {} });

export const channelsStore = maps.store;

/** The read state a channel without one counts as. */
const emptyReadState = (channelId: string): ReadState => ({
  channelId,
  lastReadMessageId: null,
  unreadCount: 0,
  mentionCount: 0,
});

/**
 * Whether an incoming read state may replace the held one: not when the held
 * one reads further (message ids grow with time and compare as text).
 */
function readStateWins(held: ReadState | undefined, incoming: ReadState): boolean {
  if (!held || held.lastReadMessageId === null) return true;
  return (
    incoming.lastReadMessageId !== null && incoming.lastReadMessageId >= held.lastReadMessageId
  );
}

/** The read state after a new message, or null when it leaves the read state alone. */
function countMessage(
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

/** Stores a channel record (from an event or a route answer). */
export function putChannel(channel: Channel): void {
  maps.set('channels', channel.id, channel);
}

/** Forgets a channel and its read state (a deletion seen by event or answer). */
function removeChannel(channelId: string): void {
  maps.edit((e) => {
    e.remove('channels', channelId);
    e.remove('readStates', channelId);
  });
}

/** Applies a new channel order, as `channels.reordered` does. */
export function applyChannelOrder(ids: readonly string[]): void {
  // Each listed, known channel's position becomes its index; others keep theirs.
  const { channels } = maps.current();
  const moved = ids.flatMap((id, position) => {
    const channel = entryOf(channels, id);
    return channel && channel.position !== position ? [{ ...channel, position }] : [];
  });
  maps.edit((e) => moved.forEach((channel) => e.set('channels', channel.id, channel)));
}

/** Merges a read state (from `read.updated` or the answer of marking read). */
export function mergeReadState(readState: ReadState): void {
  const held = entryOf(maps.current().readStates, readState.channelId);
  if (readStateWins(held, readState)) maps.set('readStates', readState.channelId, readState);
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
      const held = entryOf(maps.current().readStates, message.channelId);
      const next = countMessage(held, message, context);
      if (next) maps.set('readStates', message.channelId, next);
      break;
    }
    case 'read.updated':
      mergeReadState(event.readState);
      break;
  }
}

export const channelsStoreHooks: CoreStoreHooks = {
  name: 'channels',
  applyReady(snapshot) {
    maps.replace({
      channels: keyed(snapshot.channels, 'id'),
      readStates: keyed(snapshot.readStates, 'channelId'),
    });
  },
  applyEvent,
  reset: maps.reset,
};

/** Channel order: by position, then creation time, then id as text. */
export function orderedChannels(channels: Record<string, Channel>): Channel[] {
  return Object.values(channels).sort(
    (a, b) => a.position - b.position || a.createdAt - b.createdAt || compareIds(a.id, b.id),
  );
}
