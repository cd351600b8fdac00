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

export interface ChannelsState {
  channels: Record<string, ChannelView>;
}

const initial: ChannelsState = { channels: {} };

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

registerCoreStore({
  name: 'channels',
  applyReady(snapshot) {
    const list = Array.isArray(snapshot.channels) ? snapshot.channels.filter(isChannel) : [];
    channelsStore.setState({ channels: Object.fromEntries(list.map((c) => [c.id, c])) }, true);
  },
  applyEvent(event) {
    if (event.type === 'channel.upserted' && isChannel(event.channel)) {
      const channel = event.channel;
      channelsStore.setState((s) => ({ channels: { ...s.channels, [channel.id]: channel } }));
    } else if (event.type === 'channel.deleted' && typeof event.channelId === 'string') {
      const id = event.channelId;
      channelsStore.setState((s) => {
        const { [id]: _gone, ...rest } = s.channels;
        return { channels: rest };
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
