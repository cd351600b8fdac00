/**
 * The service's persistence, as domain operations. Rows here are the stored
 * form; the records clients see are built from them in ../views.ts with the
 * contract's types. Everything is asynchronous so that a networked database can
 * stand behind the same interface; operations that must be atomic (using an
 * invite, a reset link, posting with attachments) are single calls.
 */

import type { Role } from '@jabberden/contract';
import type { StageStorage } from './stages.ts';

export type { Role };

export interface UserRow {
  id: string;
  username: string;
  email: string;
  displayName: string;
  avatarFileId: string | null;
  role: Role;
  createdAt: number;
  disabled: boolean;
  passwordHash: string;
  lastSeenAt: number | null;
}

export interface SessionRow {
  id: string;
  userId: string;
  tokenHash: string;
  device: string | null;
  createdAt: number;
  lastSeenAt: number;
}

export interface InviteRow {
  code: string;
  createdBy: string | null;
  createdAt: number;
  expiresAt: number | null;
  maxUses: number | null;
  uses: number;
  revoked: boolean;
}

export interface ChannelRow {
  id: string;
  name: string;
  topic: string;
  position: number;
  createdBy: string | null;
  createdAt: number;
}

export type FileKind = 'image' | 'video' | 'audio' | 'file';

export interface FileRow {
  id: string;
  ownerId: string;
  name: string;
  mime: string;
  kind: FileKind;
  size: number;
  /** relative to the data folder */
  path: string;
  createdAt: number;
  messageId: string | null;
  width: number | null;
  height: number | null;
}

export interface MessageRow {
  id: string;
  channelId: string;
  authorId: string | null;
  kind: 'user' | 'system';
  content: string;
  /** the system payload as JSON text, or null */
  systemJson: string | null;
  /** the resolved embeds (media items) as JSON text */
  embedsJson: string;
  embedsPending: boolean;
  replyToId: string | null;
  mentions: string[];
  createdAt: number;
  editedAt: number | null;
  updatedAt: number;
  deleted: boolean;
  nonce: string | null;
}

export interface ReactionRow {
  messageId: string;
  emoji: string;
  userId: string;
  createdAt: number;
}

export interface ReadStateRow {
  channelId: string;
  lastReadMessageId: string | null;
  unreadCount: number;
  mentionCount: number;
}

export interface MessagePageRows {
  messages: MessageRow[];
  hasMoreBefore: boolean;
  hasMoreAfter: boolean;
}

export type PageRequest =
  | { kind: 'newest'; limit: number }
  | { kind: 'before'; id: string; limit: number }
  | { kind: 'after'; id: string; limit: number }
  | { kind: 'around'; id: string; limit: number };

export type RegisterOutcome =
  | { ok: true; user: UserRow }
  | { ok: false; reason: 'invite_invalid' | 'username_taken' | 'email_taken' };

export interface NewUser {
  id: string;
  username: string;
  email: string;
  displayName: string;
  role: Role;
  passwordHash: string;
  createdAt: number;
}

interface UserPatch {
  displayName?: string;
  avatarFileId?: string | null;
  role?: Role;
  disabled?: boolean;
  lastSeenAt?: number | null;
}

export interface Storage extends StageStorage {
  close(): void;

  // accounts
  countUsers(): Promise<number>;
  createUser(user: NewUser): Promise<UserRow>;
  getUser(id: string): Promise<UserRow | null>;
  /** by user name, or by e-mail address (case-insensitive) */
  findUserByLogin(login: string): Promise<UserRow | null>;
  listUsers(): Promise<UserRow[]>;
  updateUser(id: string, patch: UserPatch): Promise<UserRow | null>;
  /** Sets a new password hash and ends every session of the account; returns the ended session ids. */
  setPassword(
    userId: string,
    passwordHash: string,
    keepSessionId: string | null,
  ): Promise<string[]>;
  /**
   * Atomically: checks the invite (exists, not revoked, not expired at `now`,
   * uses left), checks that the user name and e-mail are free, creates the
   * account and counts the use. A user name is taken when an existing one has
   * the same stem (differs only by trailing `.`, `_` or `-`).
   */
  registerWithInvite(code: string, now: number, user: NewUser): Promise<RegisterOutcome>;
  /** Records a sign-in of the account from the address; forgets its addresses not used since `forgetBefore`. */
  rememberSignIn(userId: string, ip: string, at: number, forgetBefore: number): Promise<void>;
  /** Whether the account signed in from the address at `since` or later. */
  signedInFrom(userId: string, ip: string, since: number): Promise<boolean>;

  // sessions
  createSession(session: SessionRow): Promise<void>;
  findSessionByTokenHash(tokenHash: string): Promise<SessionRow | null>;
  touchSession(id: string, at: number): Promise<void>;
  listSessions(userId: string): Promise<SessionRow[]>;
  deleteSession(id: string): Promise<boolean>;
  /** Ends every session of the account; returns their ids. */
  deleteSessionsOfUser(userId: string): Promise<string[]>;

  // invites
  createInvite(invite: InviteRow): Promise<void>;
  getInvite(code: string): Promise<InviteRow | null>;
  listInvites(): Promise<InviteRow[]>;
  revokeInvite(code: string): Promise<boolean>;

  // reset links
  /** Stores a new reset link of the account; any earlier unused link of it stops working. */
  createResetToken(
    tokenHash: string,
    userId: string,
    createdAt: number,
    expiresAt: number,
  ): Promise<void>;
  /**
   * Atomically: finds an unused, unexpired reset token, marks it used, sets the
   * password and ends every session of its account. Null when the token is not usable.
   */
  useResetToken(
    tokenHash: string,
    now: number,
    passwordHash: string,
  ): Promise<{ userId: string; endedSessionIds: string[] } | null>;

  // channels
  /** Stores the channel unless there are `max` channels already; false then. */
  createChannel(channel: ChannelRow, max: number): Promise<boolean>;
  getChannel(id: string): Promise<ChannelRow | null>;
  listChannels(): Promise<ChannelRow[]>;
  updateChannel(id: string, patch: { name?: string; topic?: string }): Promise<ChannelRow | null>;
  /**
   * Removes the channel with its messages, reactions and read states; returns the paths of
   * files that went with it. The only channel stays (`last`): a group always has one.
   */
  deleteChannel(
    id: string,
  ): Promise<{ outcome: 'deleted' | 'missing' | 'last'; filePaths: string[] }>;
  /** Sets each listed channel's position to its index. */
  reorderChannels(ids: string[]): Promise<void>;
  maxChannelPosition(): Promise<number | null>;

  // files
  createFile(file: FileRow): Promise<void>;
  getFile(id: string): Promise<FileRow | null>;
  filesOfMessages(messageIds: string[]): Promise<FileRow[]>;
  /**
   * Reserves an unattached file of the account as its avatar, so no message can
   * take it (and delete it with itself). False when the file is not free.
   */
  reserveAvatarFile(fileId: string, userId: string): Promise<boolean>;
  /** Drops a file reserved as an avatar that no account shows any more; returns its path. */
  releaseAvatarFile(fileId: string): Promise<string | null>;
  /** Bytes of all the files the account uploaded that are still stored. */
  storedBytes(ownerId: string): Promise<number>;
  /** Drops the files that were never attached and were uploaded before `createdBefore`; returns their paths. */
  dropUnattachedFiles(createdBefore: number): Promise<string[]>;
  /** The path of every stored file. */
  filePaths(): Promise<string[]>;

  // messages
  highestMessageId(): Promise<string | null>;
  /**
   * Stores the message and claims the attachments (which must belong to the
   * author and not be on another message), and returns it. When the author
   * already posted a message with the same nonce in the channel, stores nothing
   * and returns that one. Returns null, storing nothing, when an attachment
   * cannot be claimed.
   */
  createMessage(message: MessageRow, attachmentIds: string[]): Promise<MessageRow | null>;
  getMessage(id: string): Promise<MessageRow | null>;
  /** The message a member sent earlier with this nonce in this channel, if any. */
  messageByNonce(channelId: string, authorId: string, nonce: string): Promise<MessageRow | null>;
  getMessages(ids: string[]): Promise<MessageRow[]>;
  /** Messages whose links were still being resolved (when the service stopped), oldest first. */
  pendingEmbeds(): Promise<MessageRow[]>;
  pageMessages(channelId: string, request: PageRequest): Promise<MessagePageRows | null>;
  updateMessageContent(
    id: string,
    content: string,
    mentions: string[],
    embedsPending: boolean,
    at: number,
  ): Promise<MessageRow | null>;
  /** Sets the resolved embeds, only while the message still has `content` and waits for them. */
  setEmbeds(
    id: string,
    content: string,
    embedsJson: string,
    at: number,
  ): Promise<MessageRow | null>;
  /** Empties the message into a tombstone and drops its reactions and files; returns the file paths to remove. */
  deleteMessage(
    id: string,
    at: number,
  ): Promise<{ message: MessageRow; filePaths: string[] } | null>;
  /**
   * Live user messages whose plain text holds every word of `q` (as a word or a word's
   * start, ignoring case and accents), newest first; null when `q` holds no word at all.
   */
  searchMessages(
    q: string,
    opts: { channelId?: string; before?: string; limit: number },
  ): Promise<{ messages: MessageRow[]; hasMore: boolean } | null>;

  // reactions
  reactionsOf(messageIds: string[]): Promise<ReactionRow[]>;
  /** Distinct emoji on the message. */
  reactionEmojiCount(messageId: string): Promise<number>;
  /**
   * Adds the member's reaction unless the message is gone (`missing`), already has it
   * (`exists`) or would get more than `maxEmoji` distinct emoji (`full`).
   */
  addReaction(
    row: ReactionRow,
    updatedAt: number,
    maxEmoji: number,
  ): Promise<'added' | 'exists' | 'full' | 'missing'>;
  removeReaction(
    messageId: string,
    emoji: string,
    userId: string,
    updatedAt: number,
  ): Promise<boolean>;

  // read states
  readState(userId: string, channelId: string): Promise<ReadStateRow>;
  readStates(userId: string): Promise<ReadStateRow[]>;
  /** Moves the read mark to the message (never backwards); returns the new state. */
  markRead(userId: string, channelId: string, messageId: string): Promise<ReadStateRow>;
}
