// Channels and read state.
import { z } from 'zod';
import { limits } from '../limits.ts';
import { Identifier, int, text, Timestamp, trimmed } from '../schema.ts';

const ChannelName = trimmed({ min: 1, max: limits.channelNameMax });
const ChannelTopic = text({ max: limits.channelTopicMax });

export const Channel = z.object({
  id: Identifier,
  name: ChannelName,
  topic: ChannelTopic,
  position: int(),
  createdBy: Identifier.nullable(),
  createdAt: Timestamp,
});
export type Channel = z.output<typeof Channel>;

export const ChannelCreationBody = z.object({ name: ChannelName, topic: ChannelTopic.default('') });
export const ChannelChangeBody = z.object({
  name: ChannelName.optional(),
  topic: ChannelTopic.optional(),
});
export const ChannelOrderBody = z.object({
  ids: z.array(Identifier).min(1).max(limits.channelsMax),
});

export const ReadState = z.object({
  channelId: Identifier,
  lastReadMessageId: Identifier.nullable(),
  unreadCount: int({ min: 0 }),
  mentionCount: int({ min: 0 }),
});
export type ReadState = z.output<typeof ReadState>;

export const MarkReadBody = z.object({ messageId: Identifier });

// Output types of the records above.
export type ChannelCreationBody = z.output<typeof ChannelCreationBody>;
export type ChannelChangeBody = z.output<typeof ChannelChangeBody>;
export type ChannelOrderBody = z.output<typeof ChannelOrderBody>;
export type MarkReadBody = z.output<typeof MarkReadBody>;
