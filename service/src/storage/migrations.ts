import type Database from 'better-sqlite3';
import { fillSearchIndex, SEARCH_INDEX_SCHEMA } from './search.ts';
import { PLAYLIST_SCHEMA } from './playlists.ts';
import { STAGE_SCHEMA } from './stages.ts';

// Migrations, applied in order; PRAGMA user_version records how many ran. A step is SQL,
// or code for what SQL alone cannot do.
type Migration = string | ((db: Database.Database) => void);

const MIGRATIONS: Migration[] = [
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
  // A message's attachments keep the order the sender attached them in, which need not be
  // the order their uploads finished.
  `
  ALTER TABLE files ADD COLUMN attach_position INTEGER;
  `,
  // Message search over a full-text index of what members see of each message; the
  // messages stored before it are indexed here.
  (db) => {
    db.exec(SEARCH_INDEX_SCHEMA);
    fillSearchIndex(db);
  },
  // Soundboards and their sounds. A board without a channel is one for every channel. A
  // sound's cut file is a files row marked as taken; when the sound goes (also with its
  // board or channel), the trigger hands the file back to the sweep of unattached uploads.
  `
  CREATE TABLE soundboards (
    id TEXT PRIMARY KEY,
    channel_id TEXT REFERENCES channels (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    emoji TEXT,
    position INTEGER NOT NULL,
    created_by TEXT,
    created_at INTEGER NOT NULL
  );
  CREATE INDEX soundboards_channel ON soundboards (channel_id, position);

  CREATE TABLE sounds (
    id TEXT PRIMARY KEY,
    soundboard_id TEXT NOT NULL REFERENCES soundboards (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    emoji TEXT,
    file_id TEXT NOT NULL,
    duration_ms INTEGER NOT NULL,
    volume REAL NOT NULL,
    created_by TEXT,
    created_at INTEGER NOT NULL,
    play_count INTEGER NOT NULL DEFAULT 0
  );
  CREATE INDEX sounds_board ON sounds (soundboard_id, created_at);

  CREATE TRIGGER sounds_release_file AFTER DELETE ON sounds BEGIN
    UPDATE files SET message_id = NULL, created_at = 0 WHERE id = OLD.file_id;
  END;
  `,
  // The stage of each channel and its play log.
  STAGE_SCHEMA,
  // Playlists, and each member's watch history with how far they got.
  PLAYLIST_SCHEMA,
];

/**
 * Brings the database up to the newest schema (or to step `upTo`, for tests of a later
 * step over older data), one transaction per step.
 */
export function migrate(db: Database.Database, upTo = MIGRATIONS.length): void {
  const version = db.pragma('user_version', { simple: true }) as number;
  for (let i = version; i < upTo; i++) {
    db.transaction(() => {
      const step = MIGRATIONS[i]!;
      if (typeof step === 'string') db.exec(step);
      else step(db);
      db.pragma(`user_version = ${i + 1}`);
    })();
  }
}
