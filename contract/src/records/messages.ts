// Messages, attachments, reactions and search.
import { z } from 'zod';
import { ReactionEmoji } from '../emoji.ts';
import { limits } from '../limits.ts';
import { Identifier, int, queryNumber, text, Timestamp, trimmed } from '../schema.ts';
import { MediaItem } from './media.ts';

const attachmentKinds = ['image', 'video', 'audio', 'file'] as const;

/** An uploaded file; also the answer to a file upload. */
export const Attachment = z.object({
  id: Identifier,
  kind: z.enum(attachmentKinds),
  name: text(),
  mime: text(),
  size: int({ min: 0 }),
  url: text(),
  thumbnailUrl: text().nullable(),
  width: int({ min: 1 }).nullable(),
  height: int({ min: 1 }).nullable(),
  durationMs: int({ min: 0 }).nullable(),
});
export type Attachment = z.output<typeof Attachment>;

export const Reaction = z.object({
  emoji: ReactionEmoji,
  count: int({ min: 1 }),
  userIds: z.array(Identifier),
});
export type Reaction = z.output<typeof Reaction>;

export const ReplyPreview = z.object({
  id: Identifier,
  authorId: Identifier.nullable(),
  excerpt: text({ max: 200 }),
  deleted: z.boolean(),
});
export type ReplyPreview = z.output<typeof ReplyPreview>;

export const SystemPayload = z.discriminatedUnion('type', [
  z.object({ type: z.literal('member.joined'), userId: Identifier }),
  z.object({ type: z.literal('stage.started'), userId: Identifier.nullable(), media: MediaItem }),
]);
export type SystemPayload = z.output<typeof SystemPayload>;

const MessageContent = text({ max: limits.messageMax });
const Nonce = text({ max: 64 });

export const Message = z.object({
  id: Identifier,
  channelId: Identifier,
  authorId: Identifier.nullable(),
  kind: z.enum(['user', 'system']),
  content: MessageContent,
  system: SystemPayload.nullable(),
  attachments: z.array(Attachment),
  embeds: z.array(MediaItem),
  embedsPending: z.boolean(),
  replyTo: ReplyPreview.nullable(),
  reactions: z.array(Reaction),
  mentions: z.array(Identifier),
  createdAt: Timestamp,
  editedAt: Timestamp.nullable(),
  updatedAt: Timestamp,
  deleted: z.boolean(),
  nonce: Nonce.nullable(),
});
export type Message = z.output<typeof Message>;

const emptyMessageMessage = 'Een bericht heeft tekst of een bijlage nodig';

export const MessageCreationBody = z
  .object({
    content: MessageContent.default(''),
    attachmentIds: z.array(Identifier).max(limits.attachmentsPerMessage).default([]),
    replyToId: Identifier.optional(),
    nonce: Nonce.optional(),
  })
  .superRefine((b, ctx) => {
    if (b.content.trim() === '' && b.attachmentIds.length === 0) {
      ctx.addIssue({ code: 'custom', path: ['content'], message: emptyMessageMessage });
    }
  });
export type MessageCreationBody = z.output<typeof MessageCreationBody>;

export const MessageEditBody = z.object({ content: trimmed({ min: 1, max: limits.messageMax }) });

export const MessagePageQuery = z.object({
  before: Identifier.optional(),
  after: Identifier.optional(),
  around: Identifier.optional(),
  limit: queryNumber(int({ min: 1, max: 100 })).default(50),
});

export const MessagePage = z.object({
  messages: z.array(Message),
  hasMoreBefore: z.boolean(),
  hasMoreAfter: z.boolean(),
});
export type MessagePage = z.output<typeof MessagePage>;

export const MessageSearchQuery = z.object({
  q: trimmed({ min: 2, max: 100 }),
  channelId: Identifier.optional(),
  before: Identifier.optional(),
  limit: queryNumber(int({ min: 1, max: 50 })).default(25),
});

export const MessageSearchResults = z.object({ results: z.array(Message), hasMore: z.boolean() });
export type MessageSearchResults = z.output<typeof MessageSearchResults>;

// Output types of the records above.
export type MessageEditBody = z.output<typeof MessageEditBody>;
export type MessagePageQuery = z.output<typeof MessagePageQuery>;
export type MessageSearchQuery = z.output<typeof MessageSearchQuery>;
