import type Database from 'better-sqlite3';
import { parseMarkup, plainText } from '@jabberden/contract';
import type { Sql } from './database.ts';
import { toMessage } from './messages.ts';
import type { Storage } from './types.ts';

type SearchStore = Pick<Storage, 'searchMessages'>;

/**
 * The full-text index of live user messages: `body` holds the plain text a member sees
 * (markup stripped, spoilers hidden), `channel` one token naming the channel. Contentless,
 * so the text is not stored twice; rows are deleted by rowid. The rowid is the message id
 * read as a number: ids are fixed-width digits that grow with time, so rowid order is id
 * order and a page can walk the index newest first and stop early. Word starts of up to 6
 * characters have their own index entries: without one, a word start is expanded into all
 * its words before the first match comes out, which for a common word costs tens of ms.
 */
export const SEARCH_INDEX_SCHEMA = `
  CREATE VIRTUAL TABLE message_search USING fts5(
    body, channel,
    content = '', contentless_delete = 1,
    tokenize = 'unicode61 remove_diacritics 2',
    prefix = '2 3 4 5 6'
  );
`;

const MAX_KEY = (1n << 63n) - 1n;

/** The index key of a message id, or null for an id that is not a time id (never indexed). */
export function searchKey(id: string): bigint | null {
  if (!/^\d{20}$/.test(id)) return null;
  const key = BigInt(id);
  return key <= MAX_KEY ? key : null;
}

/** The channel as one token: the tokenizer would split an id at `-` and `_`. */
function channelToken(channelId: string): string {
  return 'c' + Buffer.from(channelId, 'utf8').toString('hex');
}

/** What the index holds of a message's text: the plain text the client shows. */
export function searchableText(content: string): string {
  return plainText(parseMarkup(content));
}

/**
 * The index query for what a member typed, or null when nothing in it can be searched for.
 * Every piece is quoted as a string, so quotes, `*`, `-`, `:`, `^`, parentheses and the
 * words NEAR/AND/OR/NOT are only ever text; all pieces must occur, each as a word or a
 * word's start. A piece ending in a single letter or digit matches only that whole word:
 * as a start it would match a large part of all words, slowly and uselessly.
 * Pieces without a letter or digit hold no word the index knows and are left out.
 */
export function searchExpression(q: string): string | null {
  const pieces = q.split(/\s+/u).filter((p) => /[\p{L}\p{N}]/u.test(p));
  if (pieces.length === 0) return null;
  return pieces
    .map((p) => {
      const words = p.split(/[^\p{L}\p{N}\p{M}]+/u).filter((w) => w !== '');
      const last = words[words.length - 1]!.normalize('NFC');
      const quoted = `"${p.replace(/"/g, '""')}"`;
      return [...last].length > 1 ? `${quoted}*` : quoted;
    })
    .join(' ');
}

interface IndexedMessage {
  id: string;
  channelId: string;
  kind: string;
  content: string;
  deleted: boolean;
}

/** Index writes, for the message and channel stores to keep the index in step with the rows. */
export function searchIndex(sql: Sql) {
  const remove = (id: string): void => {
    const key = searchKey(id);
    if (key !== null) sql.run('DELETE FROM message_search WHERE rowid = ?', key);
  };
  return {
    /** Puts the message's current text in the index (or takes it out when it is not searchable). */
    put(m: IndexedMessage): void {
      remove(m.id);
      const key = searchKey(m.id);
      if (key === null || m.deleted || m.kind !== 'user') return;
      const body = searchableText(m.content);
      if (body === '') return;
      sql.run(
        'INSERT INTO message_search (rowid, body, channel) VALUES (?, ?, ?)',
        key,
        body,
        channelToken(m.channelId),
      );
    },
    remove,
    removeChannel(channelId: string): void {
      for (const r of sql.all('SELECT id FROM messages WHERE channel_id = ?', channelId))
        remove(r.id as string);
    },
  };
}

/** Indexes every live user message; for a fresh index over stored messages. */
export function fillSearchIndex(db: Database.Database): void {
  const insert = db.prepare('INSERT INTO message_search (rowid, body, channel) VALUES (?, ?, ?)');
  // Read in id order, a slice at a time: a connection cannot write while a read is open.
  const slice = db.prepare(
    "SELECT id, channel_id, content FROM messages WHERE id > ? AND kind = 'user' AND deleted = 0 ORDER BY id LIMIT 5000",
  );
  const tokens = new Map<string, string>();
  db.transaction(() => {
    let after = '';
    for (;;) {
      const rows = slice.all(after) as { id: string; channel_id: string; content: string }[];
      if (rows.length === 0) return;
      for (const r of rows) {
        const key = searchKey(r.id);
        const body = key === null ? '' : searchableText(r.content);
        if (key === null || body === '') continue;
        let token = tokens.get(r.channel_id);
        if (token === undefined) {
          token = channelToken(r.channel_id);
          tokens.set(r.channel_id, token);
        }
        insert.run(key, body, token);
      }
      after = rows[rows.length - 1]!.id;
    }
  })();
}

export function searchStore(sql: Sql): SearchStore {
  return {
    async searchMessages(q, opts) {
      const expression = searchExpression(q);
      if (expression === null) return null;
      const match =
        opts.channelId === undefined
          ? `body : (${expression})`
          : `body : (${expression}) AND channel : "${channelToken(opts.channelId)}"`;
      const where = ['message_search MATCH ?', 'm.deleted = 0'];
      const params: unknown[] = [match];
      if (opts.before !== undefined) {
        const key = searchKey(opts.before);
        if (key !== null) {
          where.push('f.rowid < ?');
          params.push(key);
        }
        // Ids compare as text; this also holds for a cursor that is not a time id.
        where.push('m.id < ?');
        params.push(opts.before);
      }
      const rows = sql
        .all(
          `SELECT m.* FROM message_search f JOIN messages m ON m.id = printf('%020d', f.rowid)
            WHERE ${where.join(' AND ')} ORDER BY f.rowid DESC LIMIT ?`,
          ...params,
          opts.limit + 1,
        )
        .map(toMessage);
      return { messages: rows.slice(0, opts.limit), hasMore: rows.length > opts.limit };
    },
  };
}
