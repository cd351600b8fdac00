import type { Row, Sql } from './database.ts';
import type { SessionRow, Storage } from './types.ts';

type SessionStore = Pick<
  Storage,
  | 'createSession'
  | 'findSessionByTokenHash'
  | 'touchSession'
  | 'listSessions'
  | 'deleteSession'
  | 'deleteSessionsOfUser'
>;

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

/** Ends the account's sessions but the one kept; returns the ended ids. Runs inside the caller's transaction. */
export function endSessions(sql: Sql, userId: string, keepSessionId: string | null): string[] {
  const ids = sql
    .all('SELECT id FROM sessions WHERE user_id = ?', userId)
    .map((r) => r.id as string)
    .filter((id) => id !== keepSessionId);
  const del = sql.stmt('DELETE FROM sessions WHERE id = ?');
  for (const id of ids) del.run(id);
  return ids;
}

export function sessionStore(sql: Sql): SessionStore {
  return {
    async createSession(s) {
      sql.run(
        'INSERT INTO sessions (id, user_id, token_hash, device, created_at, last_seen_at) VALUES (?, ?, ?, ?, ?, ?)',
        s.id,
        s.userId,
        s.tokenHash,
        s.device,
        s.createdAt,
        s.lastSeenAt,
      );
    },

    async findSessionByTokenHash(tokenHash) {
      const r = sql.get('SELECT * FROM sessions WHERE token_hash = ?', tokenHash);
      return r ? toSession(r) : null;
    },

    async touchSession(id, at) {
      sql.run('UPDATE sessions SET last_seen_at = ? WHERE id = ? AND last_seen_at < ?', at, id, at);
    },

    async listSessions(userId) {
      return sql
        .all('SELECT * FROM sessions WHERE user_id = ? ORDER BY created_at DESC, id', userId)
        .map(toSession);
    },

    async deleteSession(id) {
      return sql.run('DELETE FROM sessions WHERE id = ?', id).changes > 0;
    },

    async deleteSessionsOfUser(userId) {
      return sql.db.transaction(() => endSessions(sql, userId, null))();
    },
  };
}
