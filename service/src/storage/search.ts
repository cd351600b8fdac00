import type Database from 'better-sqlite3';
import type { Sql } from './database.ts';
import { toMessage } from './messages.ts';
import type { Storage } from './types.ts';

type SearchStore = Pick<Storage, 'searchMessages'>;

/** SQLite folds case for ASCII letters only; search must also match "Één" to "één". */
export function addFoldCase(db: Database.Database): void {
  db.function('fold_case', { deterministic: true }, (v: unknown) =>
    typeof v === 'string' ? v.toLowerCase() : v,
  );
}

export function searchStore(sql: Sql): SearchStore {
  return {
    async searchMessages(q, opts) {
      // instr matches the text literally: no character of the query acts as a wildcard.
      const where = ['deleted = 0', "kind = 'user'", 'instr(fold_case(content), fold_case(?)) > 0'];
      const params: unknown[] = [q];
      if (opts.channelId !== undefined) {
        where.push('channel_id = ?');
        params.push(opts.channelId);
      }
      if (opts.before !== undefined) {
        where.push('id < ?');
        params.push(opts.before);
      }
      const rows = sql
        .all(
          `SELECT * FROM messages WHERE ${where.join(' AND ')} ORDER BY id DESC LIMIT ?`,
          ...params,
          opts.limit + 1,
        )
        .map(toMessage);
      return { messages: rows.slice(0, opts.limit), hasMore: rows.length > opts.limit };
    },
  };
}
