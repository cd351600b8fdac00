import { useStore } from 'zustand';
import type { ChannelProps } from '../../core/modules/registry.tsx';
import { channelsStore } from '../../core/stores/index.ts';
import { ChatDropZone, Composer } from '../composer/index.ts';
import { WithSearch } from '../search/index.ts';
import { Timeline } from '../timeline/index.ts';
import './chat.css';

/** A channel's chat: the timeline above the composer, the whole of it a place to drop files. */
export function ChannelChat({ channelId }: ChannelProps) {
  const name = useStore(channelsStore, (s) =>
    Object.hasOwn(s.channels, channelId) ? s.channels[channelId]!.name : '',
  );
  return (
    <ChatDropZone channelId={channelId} channelName={name}>
      <WithSearch channelId={channelId} channelName={name}>
        <section className="channel-chat" aria-label={`Chat van #${name}`}>
          <Timeline channelId={channelId} />
          <Composer channelId={channelId} channelName={name} />
        </section>
      </WithSearch>
    </ChatDropZone>
  );
}
