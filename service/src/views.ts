// Stored rows -> the records clients see. The record types are the contract's.
import { excerpt, EXCERPT_REPLY } from '@jabberden/contract';
import type {
  Attachment,
  Channel,
  Invite,
  Message,
  MediaItem,
  Reaction,
  ReadState,
  SystemPayload,
  User,
  UserWithEmail,
} from '@jabberden/contract';
import type {
  ChannelRow,
  FileRow,
  InviteRow,
  MessageRow,
  ReactionRow,
  ReadStateRow,
  UserRow,
} from './storage/types.ts';

export function fileUrl(file: Pick<FileRow, 'id' | 'name'>): string {
  return `/files/${file.id}/${encodeURIComponent(file.name)}`;
}

export function userView(u: UserRow): User {
  return {
    id: u.id,
    username: u.username,
    displayName: u.displayName,
    avatarUrl: u.avatarFileId ? `/files/${u.avatarFileId}/avatar` : null,
    role: u.role,
    createdAt: u.createdAt,
    disabled: u.disabled,
  };
}

export function ownUserView(u: UserRow): UserWithEmail {
  return { ...userView(u), email: u.email };
}

export function channelView(c: ChannelRow): Channel {
  return {
    id: c.id,
    name: c.name,
    topic: c.topic,
    position: c.position,
    createdBy: c.createdBy,
    createdAt: c.createdAt,
  };
}

export function readStateView(r: ReadStateRow): ReadState {
  return {
    channelId: r.channelId,
    lastReadMessageId: r.lastReadMessageId,
    unreadCount: r.unreadCount,
    mentionCount: r.mentionCount,
  };
}

export function inviteView(i: InviteRow, publicUrl: string): Invite {
  return {
    code: i.code,
    url: `${publicUrl}/uitnodiging/${encodeURIComponent(i.code)}`,
    createdBy: i.createdBy,
    createdAt: i.createdAt,
    expiresAt: i.expiresAt,
    maxUses: i.maxUses,
    uses: i.uses,
    revoked: i.revoked,
  };
}

export function attachmentView(f: FileRow): Attachment {
  return {
    id: f.id,
    kind: f.kind,
    name: f.name,
    mime: f.mime,
    size: f.size,
    url: fileUrl(f),
    thumbnailUrl: f.kind === 'image' ? fileUrl(f) : null,
    width: f.width,
    height: f.height,
    durationMs: null,
  };
}

/** Reactions grouped by emoji, in the order each emoji first appeared. */
function reactionViews(rows: ReactionRow[]): Reaction[] {
  const byEmoji = new Map<string, string[]>();
  for (const r of rows) {
    const list = byEmoji.get(r.emoji);
    if (list) list.push(r.userId);
    else byEmoji.set(r.emoji, [r.userId]);
  }
  return [...byEmoji].map(([emoji, userIds]) => ({ emoji, count: userIds.length, userIds }));
}

export interface MessageParts {
  files: Map<string, FileRow[]>;
  reactions: Map<string, ReactionRow[]>;
  replies: Map<string, MessageRow>;
}

export function messageView(m: MessageRow, parts: MessageParts): Message {
  const reply = m.replyToId ? parts.replies.get(m.replyToId) : undefined;
  return {
    id: m.id,
    channelId: m.channelId,
    authorId: m.authorId,
    kind: m.kind,
    content: m.deleted ? '' : m.content,
    system: m.systemJson ? (JSON.parse(m.systemJson) as SystemPayload) : null,
    attachments: m.deleted ? [] : (parts.files.get(m.id) ?? []).map(attachmentView),
    embeds: m.deleted ? [] : (JSON.parse(m.embedsJson) as MediaItem[]),
    embedsPending: m.deleted ? false : m.embedsPending,
    replyTo: m.replyToId
      ? {
          id: m.replyToId,
          authorId: reply?.authorId ?? null,
          // The markup flattened as everywhere else, so a quoted spoiler stays hidden.
          excerpt: reply && !reply.deleted ? excerpt(reply.content, EXCERPT_REPLY) : '',
          deleted: !reply || reply.deleted,
        }
      : null,
    reactions: m.deleted ? [] : reactionViews(parts.reactions.get(m.id) ?? []),
    mentions: m.deleted ? [] : m.mentions,
    createdAt: m.createdAt,
    editedAt: m.editedAt,
    updatedAt: m.updatedAt,
    deleted: m.deleted,
    nonce: m.nonce,
  };
}
