import { usernameStem } from '@jabberden/contract';
import type { Row, Sql } from './database.ts';
import { toInvite } from './invites.ts';
import { inviteUsable } from './rules.ts';
import { endSessions } from './sessions.ts';
import type { NewUser, RegisterOutcome, Role, Storage, UserRow } from './types.ts';

type AccountStore = Pick<
  Storage,
  | 'countUsers'
  | 'createUser'
  | 'getUser'
  | 'findUserByLogin'
  | 'listUsers'
  | 'updateUser'
  | 'setPassword'
  | 'registerWithInvite'
  | 'rememberSignIn'
  | 'signedInFrom'
  | 'createResetToken'
  | 'useResetToken'
>;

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

export function accountStore(sql: Sql): AccountStore {
  const addUser = (user: NewUser): void => {
    sql.run(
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
  };

  const insertUser = (user: NewUser): UserRow => {
    sql.db.transaction(() => {
      addUser(user);
      // A newcomer starts with every channel read up to its newest message, so the history
      // from before they joined is not unread; channels made later start at null (empty then).
      sql.run(
        `INSERT INTO read_states (user_id, channel_id, last_read_message_id)
         SELECT ?, channel_id, max(id) FROM messages GROUP BY channel_id`,
        user.id,
      );
    })();
    return toUser(sql.get('SELECT * FROM users WHERE id = ?', user.id)!);
  };

  const getUser = async (id: string): Promise<UserRow | null> => {
    const r = sql.get('SELECT * FROM users WHERE id = ?', id);
    return r ? toUser(r) : null;
  };

  return {
    async countUsers() {
      return (sql.get('SELECT count(*) AS n FROM users')!.n as number) ?? 0;
    },

    async createUser(user) {
      return insertUser(user);
    },

    getUser,

    async findUserByLogin(login) {
      const r = login.includes('@')
        ? sql.get('SELECT * FROM users WHERE lower(email) = lower(?)', login)
        : sql.get('SELECT * FROM users WHERE username = ?', login.toLowerCase());
      return r ? toUser(r) : null;
    },

    async listUsers() {
      return sql.all('SELECT * FROM users ORDER BY created_at, id').map(toUser);
    },

    async updateUser(id, patch) {
      const sets: string[] = [];
      const params: unknown[] = [];
      const set = (column: string, value: unknown) => {
        sets.push(`${column} = ?`);
        params.push(value);
      };
      if (patch.displayName !== undefined) set('display_name', patch.displayName);
      if (patch.avatarFileId !== undefined) set('avatar_file_id', patch.avatarFileId);
      if (patch.role !== undefined) set('role', patch.role);
      if (patch.disabled !== undefined) set('disabled', patch.disabled ? 1 : 0);
      if (patch.lastSeenAt !== undefined) set('last_seen_at', patch.lastSeenAt);
      if (sets.length > 0)
        sql.run(`UPDATE users SET ${sets.join(', ')} WHERE id = ?`, ...params, id);
      return getUser(id);
    },

    async setPassword(userId, passwordHash, keepSessionId) {
      return sql.db.transaction(() => {
        sql.run('UPDATE users SET password_hash = ? WHERE id = ?', passwordHash, userId);
        return endSessions(sql, userId, keepSessionId);
      })();
    },

    async registerWithInvite(code, now, user) {
      return sql.db
        .transaction((): RegisterOutcome => {
          const r = sql.get('SELECT * FROM invites WHERE code = ?', code);
          if (!r || !inviteUsable(toInvite(r), now)) return { ok: false, reason: 'invite_invalid' };
          // A name that differs from another only by its trailing `.`, `_` or `-` would take
          // that member's mentions at the end of a sentence; names already held both stay.
          const stem = usernameStem(user.username);
          const alike = sql.all(
            'SELECT username FROM users WHERE substr(username, 1, ?) = ?',
            stem.length,
            stem,
          );
          if (alike.some((r) => usernameStem(r.username as string) === stem))
            return { ok: false, reason: 'username_taken' };
          if (sql.get('SELECT 1 FROM users WHERE lower(email) = lower(?)', user.email))
            return { ok: false, reason: 'email_taken' };
          const created = insertUser(user);
          sql.run('UPDATE invites SET uses = uses + 1 WHERE code = ?', code);
          return { ok: true, user: created };
        })
        .immediate();
    },

    async rememberSignIn(userId, ip, at, forgetBefore) {
      sql.db.transaction(() => {
        sql.run(
          `INSERT INTO sign_in_addresses (user_id, ip, last_at) VALUES (?, ?, ?)
           ON CONFLICT (user_id, ip) DO UPDATE SET last_at = max(last_at, excluded.last_at)`,
          userId,
          ip,
          at,
        );
        sql.run(
          'DELETE FROM sign_in_addresses WHERE user_id = ? AND last_at < ?',
          userId,
          forgetBefore,
        );
      })();
    },

    async signedInFrom(userId, ip, since) {
      return (
        sql.get(
          'SELECT 1 FROM sign_in_addresses WHERE user_id = ? AND ip = ? AND last_at >= ?',
          userId,
          ip,
          since,
        ) !== undefined
      );
    },

    async createResetToken(tokenHash, userId, createdAt, expiresAt) {
      sql.db.transaction(() => {
        // One link per account at a time: a new link makes the earlier ones unusable.
        sql.run(
          'UPDATE reset_tokens SET used_at = ? WHERE user_id = ? AND used_at IS NULL',
          createdAt,
          userId,
        );
        sql.run(
          'INSERT INTO reset_tokens (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)',
          tokenHash,
          userId,
          createdAt,
          expiresAt,
        );
      })();
    },

    async useResetToken(tokenHash, now, passwordHash) {
      return sql.db
        .transaction(() => {
          const r = sql.get('SELECT * FROM reset_tokens WHERE token_hash = ?', tokenHash);
          if (!r || r.used_at !== null || (r.expires_at as number) <= now) return null;
          const userId = r.user_id as string;
          sql.run('UPDATE reset_tokens SET used_at = ? WHERE token_hash = ?', now, tokenHash);
          // One link per account at a time: a used link retires any older ones too.
          sql.run(
            'UPDATE reset_tokens SET used_at = ? WHERE user_id = ? AND used_at IS NULL',
            now,
            userId,
          );
          sql.run('UPDATE users SET password_hash = ? WHERE id = ?', passwordHash, userId);
          return { userId, endedSessionIds: endSessions(sql, userId, null) };
        })
        .immediate();
    },
  };
}
