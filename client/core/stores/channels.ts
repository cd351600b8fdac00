import { createStore } from 'zustand/vanilla';
import { registerCoreStore } from './registry.ts';

// The channel list as far as the shell needs it (home picks a channel, the
// room shows its name); the chat owns the full store with read states.

/** The fields of the contract's Channel record that the shell reads. */
export interface ChannelView {
  id: string;
  name: string;
  topic: string;
  position: number;
  createdAt: number;
}

/** The fields of the contract's Read state that the shell reads (the unread badge). */
export interface ReadStateView {
  channelId: string;
  unreadCount: number;
  mentionCount: number;
}

export interface ChannelsState {
  channels: Record<string, ChannelView>;
  readStates: Record<string, ReadStateView>;
}

const initial: ChannelsState = { channels: {}, readStates: {} };

export const channelsStore = createStore<ChannelsState>(() => initial);

function isChannel(value: unknown): value is ChannelView {
  const c = value as Partial<ChannelView> | null;
  return (
    typeof c === 'object' &&
    c !== null &&
    typeof c.id === 'string' &&
    typeof c.name === 'string' &&
    typeof c.position === 'number' &&
    typeof c.createdAt === 'number'
  );
}

function isReadState(value: unknown): value is ReadStateView {
  const r = value as Partial<ReadStateView> | null;
  return typeof r === 'object' && r !== null && typeof r.channelId === 'string' && typeof r.unreadCount === 'number';
}

registerCoreStore({
  name: 'channels',
  applyReady(snapshot) {
    const list = Array.isArray(snapshot.channels) ? snapshot.channels.filter(isChannel) : [];
    const reads = Array.isArray(snapshot.readStates) ? snapshot.readStates.filter(isReadState) : [];
    channelsStore.setState(
      {
        channels: Object.fromEntries(list.map((c) => [c.id, c])),
        readStates: Object.fromEntries(reads.map((r) => [r.channelId, r])),
      },
      true,
    );
  },
  applyEvent(event) {
    if (event.type === 'channel.upserted' && isChannel(event.channel)) {
      const channel = event.channel;
      channelsStore.setState((s) => ({ channels: { ...s.channels, [channel.id]: channel } }));
    } else if (event.type === 'channel.deleted' && typeof event.channelId === 'string') {
      const id = event.channelId;
      channelsStore.setState((s) => {
        const { [id]: _gone, ...rest } = s.channels;
        const { [id]: _read, ...reads } = s.readStates;
        return { channels: rest, readStates: reads };
      });
    }
  },
  reset: () => channelsStore.setState(initial, true),
});

/** Channel order: by position, then creation time, then id as text. */
export function orderedChannels(channels: Record<string, ChannelView>): ChannelView[] {
  return Object.values(channels).sort(
    (a, b) => a.position - b.position || a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
  );
}
