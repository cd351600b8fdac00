import { usernameStem } from '@jabberden/contract';
import Database from 'better-sqlite3';
import { chmodSync, closeSync, mkdirSync, openSync } from 'node:fs';
import { dirname } from 'node:path';
import type {
  ChannelRow,
  FileRow,
  InviteRow,
  MessagePageRows,
  MessageRow,
  NewUser,
  PageRequest,
  ReactionRow,
  ReadStateRow,
  RegisterOutcome,
  Role,
  SessionRow,
  Storage,
  UserPatch,
  UserRow,
} from './types.ts';
import { inviteUsable } from './rules.ts';

// Schema steps, applied in order; PRAGMA user_version records how many ran.
const MIGRATIONS: string[] = [
  `
  CREATE TABLE users (
    id TEXT PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL,
    display_name TEXT NOT NULL,
    avatar_file_id TEXT,
    role TEXT NOT NULL CHECK (role IN ('owner', 'admin', 'member')),
    created_at INTEGER NOT NULL,
    disabled INTEGER NOT NULL DEFAULT 0,
    password_hash TEXT NOT NULL,
    last_seen_at INTEGER
  );
  CREATE UNIQUE INDEX users_email ON users (lower(email));

  CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    token_hash TEXT NOT NULL UNIQUE,
    device TEXT,
    created_at INTEGER NOT NULL,
    last_seen_at INTEGER NOT NULL
  );
  CREATE INDEX sessions_user ON sessions (user_id);

  CREATE TABLE invites (
    code TEXT PRIMARY KEY,
    created_by TEXT,
    created_at INTEGER NOT NULL,
    expires_at INTEGER,
    max_uses INTEGER,
    uses INTEGER NOT NULL DEFAULT 0,
    revoked INTEGER NOT NULL DEFAULT 0
  );

  CREATE TABLE reset_tokens (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    used_at INTEGER
  );

  CREATE TABLE channels (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    topic TEXT NOT NULL,
    position INTEGER NOT NULL,
    created_by TEXT,
    created_at INTEGER NOT NULL
  );

  CREATE TABLE messages (
    id TEXT PRIMARY KEY,
    channel_id TEXT NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
    author_id TEXT,
    kind TEXT NOT NULL CHECK (kind IN ('user', 'system')),
    content TEXT NOT NULL,
    system_json TEXT,
    embeds_json TEXT NOT NULL DEFAULT '[]',
    embeds_pending INTEGER NOT NULL DEFAULT 0,
    reply_to_id TEXT,
    mentions_json TEXT NOT NULL DEFAULT '[]',
    created_at INTEGER NOT NULL,
    edited_at INTEGER,
    updated_at INTEGER NOT NULL,
    deleted INTEGER NOT NULL DEFAULT 0,
    nonce TEXT
  );
  CREATE INDEX messages_channel ON messages (channel_id, id);

  CREATE TABLE files (
    id TEXT PRIMARY KEY,
    owner_id TEXT NOT NULL,
    name TEXT NOT NULL,
    mime TEXT NOT NULL,
    kind TEXT NOT NULL,
    size INTEGER NOT NULL,
    path TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    message_id TEXT,
    width INTEGER,
    height INTEGER
  );
  CREATE INDEX files_message ON files (message_id);

  CREATE TABLE reactions (
    message_id TEXT NOT NULL REFERENCES messages (id) ON DELETE CASCADE,
    emoji TEXT NOT NULL,
    user_id TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (message_id, emoji, user_id)
  );

  CREATE TABLE read_states (
    user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    channel_id TEXT NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
    last_read_message_id TEXT,
    PRIMARY KEY (user_id, channel_id)
  );
  `,
  // A send repeated with its nonce (after a lost answer) finds the message it already made.
  `
  CREATE INDEX messages_nonce ON messages (channel_id, author_id, nonce) WHERE nonce IS NOT NULL;
  `,
  // Where each account signed in from (its sign-ins from there are never braked per
  // account), and each member's stored bytes for the upload quota.
  `
  CREATE TABLE sign_in_addresses (
    user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    ip TEXT NOT NULL,
    last_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, ip)
  );
  CREATE INDEX files_owner ON files (owner_id);
  `,
];

type Row = Record<string, unknown>;

// Stands in the message column of files that serve as avatars; no message id looks like it.
const AVATAR_MARK = 'avatar';

function toUser(r: Row): UserRow {
  return {
    id: r.id as string,
    username: r.username as string,
    email: r.email as string,
    displayName: r.display_name as string,
    avatarFileId: (r.avatar_file_id as string | null) ?? null,
    role: r.role as Role,
    createdAt: r.created_at as number,
    disabled: r.disabled === 1,
    passwordHash: r.password_hash as string,
    lastSeenAt: (r.last_seen_at as number | null) ?? null,
  };
}

function toSession(r: Row): SessionRow {
  return {
    id: r.id as string,
    userId: r.user_id as string,
    tokenHash: r.token_hash as string,
    device: (r.device as string | null) ?? null,
    createdAt: r.created_at as number,
    lastSeenAt: r.last_seen_at as number,
  };
}

function toInvite(r: Row): InviteRow {
  return {
    code: r.code as string,
    createdBy: (r.created_by as string | null) ?? null,
    createdAt: r.created_at as number,
    expiresAt: (r.expires_at as number | null) ?? null,
    maxUses: (r.max_uses as number | null) ?? null,
    uses: r.uses as number,
    revoked: r.revoked === 1,
  };
}

function toChannel(r: Row): ChannelRow {
  return {
    id: r.id as string,
    name: r.name as string,
    topic: r.topic as string,
    position: r.position as number,
    createdBy: (r.created_by as string | null) ?? null,
    createdAt: r.created_at as number,
  };
}

function toFile(r: Row): FileRow {
  return {
    id: r.id as string,
    ownerId: r.owner_id as string,
    name: r.name as string,
    mime: r.mime as string,
    kind: r.kind as FileRow['kind'],
    size: r.size as number,
    path: r.path as string,
    createdAt: r.created_at as number,
    messageId: (r.message_id as string | null) ?? null,
    width: (r.width as number | null) ?? null,
    height: (r.height as number | null) ?? null,
  };
}

function toMessage(r: Row): MessageRow {
  return {
    id: r.id as string,
    channelId: r.channel_id as string,
    authorId: (r.author_id as string | null) ?? null,
    kind: r.kind as MessageRow['kind'],
    content: r.content as string,
    systemJson: (r.system_json as string | null) ?? null,
    embedsJson: r.embeds_json as string,
    embedsPending: r.embeds_pending === 1,
    replyToId: (r.reply_to_id as string | null) ?? null,
    mentions: JSON.parse(r.mentions_json as string) as string[],
    createdAt: r.created_at as number,
    editedAt: (r.edited_at as number | null) ?? null,
    updatedAt: r.updated_at as number,
    deleted: r.deleted === 1,
    nonce: (r.nonce as string | null) ?? null,
  };
}

export class SqliteStorage implements Storage {
  private readonly db: Database.Database;

  constructor(file: string) {
    // Password hashes, token digests and e-mail addresses live here: only this account
    // may read them. A folder that already existed keeps its own mode, so the database
    // is made private itself; SQLite gives its journal files the database's mode.
    mkdirSync(dirname(file), { recursive: true, mode: 0o700 });
    closeSync(openSync(file, 'a', 0o600));
    for (const f of [file, `${file}-wal`, `${file}-shm`]) {
      try {
        chmodSync(f, 0o600);
      } catch (err) {
        if ((err as { code?: string }).code !== 'ENOENT') throw err;
      }
    }
    // No waiting while opening: a folder held by another service is refused at once.
    this.db = new Database(file, { timeout: 0 });
    try {
      // One service per data folder: its ids and presence live in its memory. The
      // exclusive lock, taken by the first write, keeps a second start out.
      this.db.pragma('locking_mode = EXCLUSIVE');
      // WAL with synchronous=FULL: every committed transaction is on disk before
      // the call returns, so whatever the service acknowledged survives a kill.
      this.db.pragma('journal_mode = WAL');
      this.db.pragma('synchronous = FULL');
      this.db.pragma('foreign_keys = ON');
      this.db.exec('BEGIN IMMEDIATE; COMMIT');
    } catch (err) {
      this.db.close();
      if ((err as { code?: string }).code?.startsWith('SQLITE_BUSY'))
        throw new DataFolderInUse(file);
      throw err;
    }
    this.db.pragma('busy_timeout = 5000');
    // SQLite folds case for ASCII letters only; search must also match "Één" to "één".
    this.db.function('fold_case', { deterministic: true }, (v: unknown) =>
      typeof v === 'string' ? v.toLowerCase() : v,
    );
    this.migrate();
  }

  private migrate(): void {
    const version = this.db.pragma('user_version', { simple: true }) as number;
    for (let i = version; i < MIGRATIONS.length; i++) {
      this.db.transaction(() => {
        this.db.exec(MIGRATIONS[i]!);
        this.db.pragma(`user_version = ${i + 1}`);
      })();
    }
  }

  close(): void {
    this.db.close();
  }

  // Statements are prepared once per text; every text is built in this file from a small fixed set.
  private readonly statements = new Map<string, Database.Statement>();

  private stmt(sql: string): Database.Statement {
    let s = this.statements.get(sql);
    if (!s) {
      s = this.db.prepare(sql);
      this.statements.set(sql, s);
    }
    return s;
  }

  private all(sql: string, ...params: unknown[]): Row[] {
    return this.stmt(sql).all(...params) as Row[];
  }

  private get(sql: string, ...params: unknown[]): Row | undefined {
    return this.stmt(sql).get(...params) as Row | undefined;
  }

  private run(sql: string, ...params: unknown[]): Database.RunResult {
    return this.stmt(sql).run(...params);
  }

  // accounts

  async countUsers(): Promise<number> {
    return (this.get('SELECT count(*) AS n FROM users')!.n as number) ?? 0;
  }

  private insertUser(user: NewUser): UserRow {
    this.run(
      `INSERT INTO users (id, username, email, display_name, role, created_at, password_hash)
       VALUES (?, ?, ?, ?, ?, ?, ?)`,
      user.id,
      user.username,
      user.email,
      user.displayName,
      user.role,
      user.createdAt,
      user.passwordHash,
    );
    return toUser(this.get('SELECT * FROM users WHERE id = ?', user.id)!);
  }

  async createUser(user: NewUser): Promise<UserRow> {
    return this.insertUser(user);
  }

  async getUser(id: string): Promise<UserRow | null> {
    const r = this.get('SELECT * FROM users WHERE id = ?', id);
    return r ? toUser(r) : null;
  }

  async findUserByLogin(login: string): Promise<UserRow | null> {
    const r = login.includes('@')
      ? this.get('SELECT * FROM users WHERE lower(email) = lower(?)', login)
      : this.get('SELECT * FROM users WHERE username = ?', login.toLowerCase());
    return r ? toUser(r) : null;
  }

  async listUsers(): Promise<UserRow[]> {
    return this.all('SELECT * FROM users ORDER BY created_at, id').map(toUser);
  }

  async updateUser(id: string, patch: UserPatch): Promise<UserRow | null> {
    const sets: string[] = [];
    const params: unknown[] = [];
    if (patch.displayName !== undefined)
      (sets.push('display_name = ?'), params.push(patch.displayName));
    if (patch.avatarFileId !== undefined)
      (sets.push('avatar_file_id = ?'), params.push(patch.avatarFileId));
    if (patch.role !== undefined) (sets.push('role = ?'), params.push(patch.role));
    if (patch.disabled !== undefined)
      (sets.push('disabled = ?'), params.push(patch.disabled ? 1 : 0));
    if (patch.lastSeenAt !== undefined)
      (sets.push('last_seen_at = ?'), params.push(patch.lastSeenAt));
    if (sets.length > 0)
      this.run(`UPDATE users SET ${sets.join(', ')} WHERE id = ?`, ...params, id);
    return this.getUser(id);
  }

  private endSessions(userId: string, keepSessionId: string | null): string[] {
    const ids = this.all('SELECT id FROM sessions WHERE user_id = ?', userId)
      .map((r) => r.id as string)
      .filter((id) => id !== keepSessionId);
    const del = this.stmt('DELETE FROM sessions WHERE id = ?');
    for (const id of ids) del.run(id);
    return ids;
  }

  async setPassword(
    userId: string,
    passwordHash: string,
    keepSessionId: string | null,
  ): Promise<string[]> {
    return this.db.transaction(() => {
      this.run('UPDATE users SET password_hash = ? WHERE id = ?', passwordHash, userId);
      return this.endSessions(userId, keepSessionId);
    })();
  }

  async registerWithInvite(code: string, now: number, user: NewUser): Promise<RegisterOutcome> {
    return this.db
      .transaction((): RegisterOutcome => {
        const r = this.get('SELECT * FROM invites WHERE code = ?', code);
        if (!r || !inviteUsable(toInvite(r), now)) return { ok: false, reason: 'invite_invalid' };
        // A name that differs from another only by its trailing `.`, `_` or `-` would take
        // that member's mentions at the end of a sentence; names already held both stay.
        const stem = usernameStem(user.username);
        const alike = this.all(
          'SELECT username FROM users WHERE substr(username, 1, ?) = ?',
          stem.length,
          stem,
        );
        if (alike.some((r) => usernameStem(r.username as string) === stem))
          return { ok: false, reason: 'username_taken' };
        if (this.get('SELECT 1 FROM users WHERE lower(email) = lower(?)', user.email))
          return { ok: false, reason: 'email_taken' };
        const created = this.insertUser(user);
        this.run('UPDATE invites SET uses = uses + 1 WHERE code = ?', code);
        return { ok: true, user: created };
      })
      .immediate();
  }

  async rememberSignIn(userId: string, ip: string, at: number, forgetBefore: number) {
    this.db.transaction(() => {
      this.run(
        `INSERT INTO sign_in_addresses (user_id, ip, last_at) VALUES (?, ?, ?)
         ON CONFLICT (user_id, ip) DO UPDATE SET last_at = max(last_at, excluded.last_at)`,
        userId,
        ip,
        at,
      );
      this.run(
        'DELETE FROM sign_in_addresses WHERE user_id = ? AND last_at < ?',
        userId,
        forgetBefore,
      );
    })();
  }

  async signedInFrom(userId: string, ip: string, since: number): Promise<boolean> {
    return (
      this.get(
        'SELECT 1 FROM sign_in_addresses WHERE user_id = ? AND ip = ? AND last_at >= ?',
        userId,
        ip,
        since,
      ) !== undefined
    );
  }

  // sessions

  async createSession(s: SessionRow): Promise<void> {
    this.run(
      'INSERT INTO sessions (id, user_id, token_hash, device, created_at, last_seen_at) VALUES (?, ?, ?, ?, ?, ?)',
      s.id,
      s.userId,
      s.tokenHash,
      s.device,
      s.createdAt,
      s.lastSeenAt,
    );
  }

  async findSessionByTokenHash(tokenHash: string): Promise<SessionRow | null> {
    const r = this.get('SELECT * FROM sessions WHERE token_hash = ?', tokenHash);
    return r ? toSession(r) : null;
  }

  async touchSession(id: string, at: number): Promise<void> {
    this.run('UPDATE sessions SET last_seen_at = ? WHERE id = ? AND last_seen_at < ?', at, id, at);
  }

  async listSessions(userId: string): Promise<SessionRow[]> {
    return this.all(
      'SELECT * FROM sessions WHERE user_id = ? ORDER BY created_at DESC, id',
      userId,
    ).map(toSession);
  }

  async deleteSession(id: string): Promise<boolean> {
    return this.run('DELETE FROM sessions WHERE id = ?', id).changes > 0;
  }

  async deleteSessionsOfUser(userId: string): Promise<string[]> {
    return this.db.transaction(() => this.endSessions(userId, null))();
  }

  // invites

  async createInvite(i: InviteRow): Promise<void> {
    this.run(
      'INSERT INTO invites (code, created_by, created_at, expires_at, max_uses, uses, revoked) VALUES (?, ?, ?, ?, ?, ?, ?)',
      i.code,
      i.createdBy,
      i.createdAt,
      i.expiresAt,
      i.maxUses,
      i.uses,
      i.revoked ? 1 : 0,
    );
  }

  async getInvite(code: string): Promise<InviteRow | null> {
    const r = this.get('SELECT * FROM invites WHERE code = ?', code);
    return r ? toInvite(r) : null;
  }

  async listInvites(): Promise<InviteRow[]> {
    return this.all('SELECT * FROM invites ORDER BY created_at DESC, code').map(toInvite);
  }

  async revokeInvite(code: string): Promise<boolean> {
    return this.run('UPDATE invites SET revoked = 1 WHERE code = ?', code).changes > 0;
  }

  // reset links

  async createResetToken(
    tokenHash: string,
    userId: string,
    createdAt: number,
    expiresAt: number,
  ): Promise<void> {
    this.db.transaction(() => {
      // One link per account at a time: a new link makes the earlier ones unusable.
      this.run(
        'UPDATE reset_tokens SET used_at = ? WHERE user_id = ? AND used_at IS NULL',
        createdAt,
        userId,
      );
      this.run(
        'INSERT INTO reset_tokens (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)',
        tokenHash,
        userId,
        createdAt,
        expiresAt,
      );
    })();
  }

  async useResetToken(tokenHash: string, now: number, passwordHash: string) {
    return this.db
      .transaction(() => {
        const r = this.get('SELECT * FROM reset_tokens WHERE token_hash = ?', tokenHash);
        if (!r || r.used_at !== null || (r.expires_at as number) <= now) return null;
        const userId = r.user_id as string;
        this.run('UPDATE reset_tokens SET used_at = ? WHERE token_hash = ?', now, tokenHash);
        // One link per account at a time: a used link retires any older ones too.
        this.run(
          'UPDATE reset_tokens SET used_at = ? WHERE user_id = ? AND used_at IS NULL',
          now,
          userId,
        );
        this.run('UPDATE users SET password_hash = ? WHERE id = ?', passwordHash, userId);
        return { userId, endedSessionIds: this.endSessions(userId, null) };
      })
      .immediate();
  }

  // channels

  async createChannel(c: ChannelRow, max: number): Promise<boolean> {
    return this.db
      .transaction((): boolean => {
        if ((this.get('SELECT count(*) AS n FROM channels')!.n as number) >= max) return false;
        this.run(
          'INSERT INTO channels (id, name, topic, position, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?)',
          c.id,
          c.name,
          c.topic,
          c.position,
          c.createdBy,
          c.createdAt,
        );
        return true;
      })
      .immediate();
  }

  async getChannel(id: string): Promise<ChannelRow | null> {
    const r = this.get('SELECT * FROM channels WHERE id = ?', id);
    return r ? toChannel(r) : null;
  }

  async listChannels(): Promise<ChannelRow[]> {
    return this.all('SELECT * FROM channels ORDER BY position, created_at, id').map(toChannel);
  }

  async updateChannel(
    id: string,
    patch: { name?: string; topic?: string },
  ): Promise<ChannelRow | null> {
    if (patch.name !== undefined)
      this.run('UPDATE channels SET name = ? WHERE id = ?', patch.name, id);
    if (patch.topic !== undefined)
      this.run('UPDATE channels SET topic = ? WHERE id = ?', patch.topic, id);
    return this.getChannel(id);
  }

  async deleteChannel(id: string): Promise<{ deleted: boolean; filePaths: string[] }> {
    return this.db.transaction(() => {
      const files = this.all(
        'SELECT f.path FROM files f JOIN messages m ON m.id = f.message_id WHERE m.channel_id = ?',
        id,
      ).map((r) => r.path as string);
      this.run(
        'DELETE FROM files WHERE message_id IN (SELECT id FROM messages WHERE channel_id = ?)',
        id,
      );
      const deleted = this.run('DELETE FROM channels WHERE id = ?', id).changes > 0;
      return { deleted, filePaths: deleted ? files : [] };
    })();
  }

  async reorderChannels(ids: string[]): Promise<void> {
    this.db.transaction(() => {
      const set = this.stmt('UPDATE channels SET position = ? WHERE id = ?');
      ids.forEach((id, i) => set.run(i, id));
    })();
  }

  async maxChannelPosition(): Promise<number | null> {
    return (this.get('SELECT max(position) AS p FROM channels')!.p as number | null) ?? null;
  }

  // files

  async createFile(f: FileRow): Promise<void> {
    this.run(
      `INSERT INTO files (id, owner_id, name, mime, kind, size, path, created_at, message_id, width, height)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      f.id,
      f.ownerId,
      f.name,
      f.mime,
      f.kind,
      f.size,
      f.path,
      f.createdAt,
      f.messageId,
      f.width,
      f.height,
    );
  }

  async getFile(id: string): Promise<FileRow | null> {
    const r = this.get('SELECT * FROM files WHERE id = ?', id);
    return r ? toFile(r) : null;
  }

  async filesOfMessages(messageIds: string[]): Promise<FileRow[]> {
    if (messageIds.length === 0) return [];
    return this.all(
      `SELECT * FROM files WHERE message_id IN (SELECT value FROM json_each(?)) ORDER BY created_at, id`,
      JSON.stringify(messageIds),
    ).map(toFile);
  }

  async reserveAvatarFile(fileId: string, userId: string): Promise<boolean> {
    const r = this.run(
      'UPDATE files SET message_id = ? WHERE id = ? AND owner_id = ? AND (message_id IS NULL OR message_id = ?)',
      AVATAR_MARK,
      fileId,
      userId,
      AVATAR_MARK,
    );
    return r.changes === 1;
  }

  async releaseAvatarFile(fileId: string): Promise<string | null> {
    return this.db.transaction(() => {
      const r = this.get(
        `SELECT path FROM files WHERE id = ? AND message_id = ?
           AND NOT EXISTS (SELECT 1 FROM users WHERE avatar_file_id = files.id)`,
        fileId,
        AVATAR_MARK,
      );
      if (!r) return null;
      this.run('DELETE FROM files WHERE id = ?', fileId);
      return r.path as string;
    })();
  }

  async storedBytes(ownerId: string): Promise<number> {
    return this.get('SELECT coalesce(sum(size), 0) AS n FROM files WHERE owner_id = ?', ownerId)!
      .n as number;
  }

  async dropUnattachedFiles(createdBefore: number): Promise<string[]> {
    return this.db.transaction(() => {
      const paths = this.all(
        'SELECT path FROM files WHERE message_id IS NULL AND created_at < ?',
        createdBefore,
      ).map((r) => r.path as string);
      this.run('DELETE FROM files WHERE message_id IS NULL AND created_at < ?', createdBefore);
      return paths;
    })();
  }

  async filePaths(): Promise<string[]> {
    return this.all('SELECT path FROM files').map((r) => r.path as string);
  }

  // messages

  async highestMessageId(): Promise<string | null> {
    return (this.get('SELECT max(id) AS id FROM messages')!.id as string | null) ?? null;
  }

  async createMessage(m: MessageRow, attachmentIds: string[]): Promise<MessageRow | null> {
    try {
      return this.insertMessage(m, attachmentIds);
    } catch (err) {
      if (err instanceof AttachmentUnavailable) return null;
      throw err;
    }
  }

  private insertMessage(m: MessageRow, attachmentIds: string[]): MessageRow {
    return this.db
      .transaction((): MessageRow => {
        if (m.nonce !== null && m.authorId !== null) {
          const earlier = this.get(
            'SELECT * FROM messages WHERE channel_id = ? AND author_id = ? AND nonce = ? ORDER BY id LIMIT 1',
            m.channelId,
            m.authorId,
            m.nonce,
          );
          if (earlier) return toMessage(earlier);
        }
        this.run(
          `INSERT INTO messages (id, channel_id, author_id, kind, content, system_json, embeds_json, embeds_pending,
             reply_to_id, mentions_json, created_at, edited_at, updated_at, deleted, nonce)
           VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
          m.id,
          m.channelId,
          m.authorId,
          m.kind,
          m.content,
          m.systemJson,
          m.embedsJson,
          m.embedsPending ? 1 : 0,
          m.replyToId,
          JSON.stringify(m.mentions),
          m.createdAt,
          m.editedAt,
          m.updatedAt,
          m.deleted ? 1 : 0,
          m.nonce,
        );
        const claim = this.stmt(
          'UPDATE files SET message_id = ? WHERE id = ? AND owner_id = ? AND message_id IS NULL',
        );
        for (const fileId of attachmentIds) {
          if (claim.run(m.id, fileId, m.authorId).changes !== 1) throw new AttachmentUnavailable();
        }
        return m;
      })
      .immediate();
  }

  async getMessage(id: string): Promise<MessageRow | null> {
    const r = this.get('SELECT * FROM messages WHERE id = ?', id);
    return r ? toMessage(r) : null;
  }

  async getMessages(ids: string[]): Promise<MessageRow[]> {
    if (ids.length === 0) return [];
    return this.all(
      'SELECT * FROM messages WHERE id IN (SELECT value FROM json_each(?))',
      JSON.stringify(ids),
    ).map(toMessage);
  }

  async pageMessages(channelId: string, req: PageRequest): Promise<MessagePageRows | null> {
    const older = (id: string, n: number, inclusive: boolean) =>
      this.all(
        `SELECT * FROM messages WHERE channel_id = ? AND id ${inclusive ? '<=' : '<'} ? ORDER BY id DESC LIMIT ?`,
        channelId,
        id,
        n,
      )
        .map(toMessage)
        .reverse();
    const newer = (id: string, n: number, inclusive: boolean) =>
      this.all(
        `SELECT * FROM messages WHERE channel_id = ? AND id ${inclusive ? '>=' : '>'} ? ORDER BY id ASC LIMIT ?`,
        channelId,
        id,
        n,
      ).map(toMessage);
    const exists = (op: '<' | '>' | '<=' | '>=', id: string) =>
      this.get(
        `SELECT 1 FROM messages WHERE channel_id = ? AND id ${op} ? LIMIT 1`,
        channelId,
        id,
      ) !== undefined;

    return this.db.transaction((): MessagePageRows | null => {
      let messages: MessageRow[];
      switch (req.kind) {
        case 'newest':
          messages = this.all(
            'SELECT * FROM messages WHERE channel_id = ? ORDER BY id DESC LIMIT ?',
            channelId,
            req.limit,
          )
            .map(toMessage)
            .reverse();
          break;
        case 'before':
          messages = older(req.id, req.limit, false);
          break;
        case 'after':
          messages = newer(req.id, req.limit, false);
          break;
        case 'around': {
          if (
            !this.get('SELECT 1 FROM messages WHERE channel_id = ? AND id = ?', channelId, req.id)
          )
            return null;
          // Half older, the target and the rest newer; near either end the other side fills up.
          const half = Math.floor(req.limit / 2);
          let before = older(req.id, half, false);
          const after = newer(req.id, req.limit - before.length, true);
          if (before.length === half && before.length + after.length < req.limit) {
            before = older(req.id, req.limit - after.length, false);
          }
          messages = [...before, ...after];
          break;
        }
      }
      const first = messages[0];
      const last = messages[messages.length - 1];
      if (!first || !last) {
        if (req.kind === 'newest') return { messages, hasMoreBefore: false, hasMoreAfter: false };
        if (req.kind === 'before')
          return { messages, hasMoreBefore: false, hasMoreAfter: exists('>=', req.id) };
        if (req.kind === 'after')
          return { messages, hasMoreBefore: exists('<=', req.id), hasMoreAfter: false };
        return { messages, hasMoreBefore: false, hasMoreAfter: false };
      }
      return { messages, hasMoreBefore: exists('<', first.id), hasMoreAfter: exists('>', last.id) };
    })();
  }

  async updateMessageContent(
    id: string,
    content: string,
    mentions: string[],
    embedsPending: boolean,
    at: number,
  ): Promise<MessageRow | null> {
    // The embeds of the old text go: the new text's links are resolved afresh, and without links there are none.
    this.run(
      `UPDATE messages SET content = ?, mentions_json = ?, embeds_pending = ?, embeds_json = '[]',
         edited_at = ?, updated_at = ? WHERE id = ? AND deleted = 0`,
      content,
      JSON.stringify(mentions),
      embedsPending ? 1 : 0,
      at,
      at,
      id,
    );
    return this.getMessage(id);
  }

  async setEmbeds(
    id: string,
    content: string,
    embedsJson: string,
    at: number,
  ): Promise<MessageRow | null> {
    const changed = this.run(
      `UPDATE messages SET embeds_json = ?, embeds_pending = 0, updated_at = max(updated_at + 1, ?)
        WHERE id = ? AND deleted = 0 AND embeds_pending = 1 AND content = ?`,
      embedsJson,
      at,
      id,
      content,
    ).changes;
    return changed > 0 ? this.getMessage(id) : null;
  }

  async deleteMessage(id: string, at: number) {
    return this.db.transaction(() => {
      const r = this.get('SELECT * FROM messages WHERE id = ? AND deleted = 0', id);
      if (!r) return null;
      const filePaths = this.all('SELECT path FROM files WHERE message_id = ?', id).map(
        (f) => f.path as string,
      );
      this.run('DELETE FROM files WHERE message_id = ?', id);
      this.run('DELETE FROM reactions WHERE message_id = ?', id);
      this.run(
        `UPDATE messages SET deleted = 1, content = '', embeds_json = '[]', embeds_pending = 0, mentions_json = '[]',
           updated_at = max(updated_at + 1, ?) WHERE id = ?`,
        at,
        id,
      );
      return {
        message: toMessage(this.get('SELECT * FROM messages WHERE id = ?', id)!),
        filePaths,
      };
    })();
  }

  async searchMessages(q: string, opts: { channelId?: string; before?: string; limit: number }) {
    // instr matches the text literally: no character of the query acts as a wildcard.
    const where = ['deleted = 0', "kind = 'user'", 'instr(fold_case(content), fold_case(?)) > 0'];
    const params: unknown[] = [q];
    if (opts.channelId !== undefined) (where.push('channel_id = ?'), params.push(opts.channelId));
    if (opts.before !== undefined) (where.push('id < ?'), params.push(opts.before));
    const rows = this.all(
      `SELECT * FROM messages WHERE ${where.join(' AND ')} ORDER BY id DESC LIMIT ?`,
      ...params,
      opts.limit + 1,
    ).map(toMessage);
    return { messages: rows.slice(0, opts.limit), hasMore: rows.length > opts.limit };
  }

  // reactions

  async reactionsOf(messageIds: string[]): Promise<ReactionRow[]> {
    if (messageIds.length === 0) return [];
    return this.all(
      `SELECT * FROM reactions WHERE message_id IN (SELECT value FROM json_each(?)) ORDER BY created_at, rowid`,
      JSON.stringify(messageIds),
    ).map((r) => ({
      messageId: r.message_id as string,
      emoji: r.emoji as string,
      userId: r.user_id as string,
      createdAt: r.created_at as number,
    }));
  }

  async reactionEmojiCount(messageId: string): Promise<number> {
    return this.get(
      'SELECT count(DISTINCT emoji) AS n FROM reactions WHERE message_id = ?',
      messageId,
    )!.n as number;
  }

  async addReaction(row: ReactionRow, updatedAt: number): Promise<boolean> {
    return this.db.transaction(() => {
      const added =
        this.run(
          'INSERT OR IGNORE INTO reactions (message_id, emoji, user_id, created_at) VALUES (?, ?, ?, ?)',
          row.messageId,
          row.emoji,
          row.userId,
          row.createdAt,
        ).changes > 0;
      if (added) this.bumpUpdated(row.messageId, updatedAt);
      return added;
    })();
  }

  async removeReaction(
    messageId: string,
    emoji: string,
    userId: string,
    updatedAt: number,
  ): Promise<boolean> {
    return this.db.transaction(() => {
      const removed =
        this.run(
          'DELETE FROM reactions WHERE message_id = ? AND emoji = ? AND user_id = ?',
          messageId,
          emoji,
          userId,
        ).changes > 0;
      if (removed) this.bumpUpdated(messageId, updatedAt);
      return removed;
    })();
  }

  // Each change moves updatedAt forward, even within one millisecond, so that
  // clients can tell a newer copy from an older one.
  private bumpUpdated(messageId: string, at: number): void {
    this.run('UPDATE messages SET updated_at = max(updated_at + 1, ?) WHERE id = ?', at, messageId);
  }

  // read states

  private countsFor(userId: string, channelId: string, lastRead: string | null): ReadStateRow {
    const r = this.get(
      `SELECT count(*) AS unread,
              coalesce(sum(EXISTS (SELECT 1 FROM json_each(m.mentions_json) WHERE value = ?)), 0) AS mentions
         FROM messages m
        WHERE m.channel_id = ? AND m.kind = 'user' AND m.deleted = 0
          AND (m.author_id IS NULL OR m.author_id <> ?)
          AND (? IS NULL OR m.id > ?)`,
      userId,
      channelId,
      userId,
      lastRead,
      lastRead,
    )!;
    return {
      channelId,
      lastReadMessageId: lastRead,
      unreadCount: r.unread as number,
      mentionCount: r.mentions as number,
    };
  }

  async readState(userId: string, channelId: string): Promise<ReadStateRow> {
    const r = this.get(
      'SELECT last_read_message_id FROM read_states WHERE user_id = ? AND channel_id = ?',
      userId,
      channelId,
    );
    return this.countsFor(
      userId,
      channelId,
      (r?.last_read_message_id as string | null | undefined) ?? null,
    );
  }

  async readStates(userId: string): Promise<ReadStateRow[]> {
    return this.db.transaction(() => {
      const marks = new Map(
        this.all(
          'SELECT channel_id, last_read_message_id FROM read_states WHERE user_id = ?',
          userId,
        ).map((r) => [r.channel_id as string, (r.last_read_message_id as string | null) ?? null]),
      );
      return this.all('SELECT id FROM channels ORDER BY position, created_at, id').map((c) =>
        this.countsFor(userId, c.id as string, marks.get(c.id as string) ?? null),
      );
    })();
  }

  async markRead(userId: string, channelId: string, messageId: string): Promise<ReadStateRow> {
    return this.db.transaction(() => {
      this.run(
        `INSERT INTO read_states (user_id, channel_id, last_read_message_id) VALUES (?, ?, ?)
         ON CONFLICT (user_id, channel_id) DO UPDATE SET last_read_message_id = excluded.last_read_message_id
          WHERE read_states.last_read_message_id IS NULL OR read_states.last_read_message_id < excluded.last_read_message_id`,
        userId,
        channelId,
        messageId,
      );
      const r = this.get(
        'SELECT last_read_message_id FROM read_states WHERE user_id = ? AND channel_id = ?',
        userId,
        channelId,
      );
      return this.countsFor(
        userId,
        channelId,
        (r?.last_read_message_id as string | null | undefined) ?? null,
      );
    })();
  }
}

export class DataFolderInUse extends Error {
  constructor(file: string) {
    super(`${file} is in use by another service`);
  }
}

export class AttachmentUnavailable extends Error {
  constructor() {
    super('attachment unavailable');
  }
}
