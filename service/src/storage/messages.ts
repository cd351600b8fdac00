import type { Row, Sql } from './database.ts';
import { searchIndex } from './search.ts';
import type { MessagePageRows, MessageRow, Storage } from './types.ts';

type MessageStore = Pick<
  Storage,
  | 'highestMessageId'
  | 'createMessage'
  | 'getMessage'
  | 'messageByNonce'
  | 'getMessages'
  | 'pendingEmbeds'
  | 'pageMessages'
  | 'updateMessageContent'
  | 'setEmbeds'
  | 'deleteMessage'
  | 'reactionsOf'
  | 'reactionEmojiCount'
  | 'addReaction'
  | 'removeReaction'
>;

export function toMessage(r: Row): MessageRow {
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

// Thrown inside the posting transaction so that nothing of the message stays.
class AttachmentUnavailable extends Error {
  constructor() {
    super('attachment unavailable');
  }
}

export function messageStore(sql: Sql): MessageStore {
  // Kept in step with each change of a message's text, in the same transaction.
  const index = searchIndex(sql);
  const getMessage = async (id: string): Promise<MessageRow | null> => {
    const r = sql.get('SELECT * FROM messages WHERE id = ?', id);
    return r ? toMessage(r) : null;
  };

  const earlierSend = (channelId: string, authorId: string, nonce: string) => {
    const r = sql.get(
      'SELECT * FROM messages WHERE channel_id = ? AND author_id = ? AND nonce = ? ORDER BY id LIMIT 1',
      channelId,
      authorId,
      nonce,
    );
    return r ? toMessage(r) : null;
  };

  const insertMessage = (m: MessageRow, attachmentIds: string[]): MessageRow =>
    sql.db
      .transaction((): MessageRow => {
        if (m.nonce !== null && m.authorId !== null) {
          const earlier = earlierSend(m.channelId, m.authorId, m.nonce);
          if (earlier) return earlier;
        }
        sql.run(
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
        const claim = sql.stmt(
          'UPDATE files SET message_id = ?, attach_position = ? WHERE id = ? AND owner_id = ? AND message_id IS NULL',
        );
        attachmentIds.forEach((fileId, i) => {
          if (claim.run(m.id, i, fileId, m.authorId).changes !== 1)
            throw new AttachmentUnavailable();
        });
        index.put(m);
        return m;
      })
      .immediate();

  // Each change moves updatedAt forward, even within one millisecond, so that
  // clients can tell a newer copy from an older one.
  const bumpUpdated = (messageId: string, at: number): void => {
    sql.run('UPDATE messages SET updated_at = max(updated_at + 1, ?) WHERE id = ?', at, messageId);
  };

  return {
    async highestMessageId() {
      return (sql.get('SELECT max(id) AS id FROM messages')!.id as string | null) ?? null;
    },

    async createMessage(m, attachmentIds) {
      try {
        return insertMessage(m, attachmentIds);
      } catch (err) {
        if (err instanceof AttachmentUnavailable) return null;
        throw err;
      }
    },

    getMessage,
    messageByNonce: async (channelId, authorId, nonce) => earlierSend(channelId, authorId, nonce),

    async pendingEmbeds() {
      return sql
        .all('SELECT * FROM messages WHERE embeds_pending = 1 AND deleted = 0 ORDER BY id')
        .map(toMessage);
    },

    async getMessages(ids) {
      if (ids.length === 0) return [];
      return sql
        .all(
          'SELECT * FROM messages WHERE id IN (SELECT value FROM json_each(?))',
          JSON.stringify(ids),
        )
        .map(toMessage);
    },

    async pageMessages(channelId, req) {
      const older = (id: string, n: number, inclusive: boolean) =>
        sql
          .all(
            `SELECT * FROM messages WHERE channel_id = ? AND id ${inclusive ? '<=' : '<'} ? ORDER BY id DESC LIMIT ?`,
            channelId,
            id,
            n,
          )
          .map(toMessage)
          .reverse();
      const newer = (id: string, n: number, inclusive: boolean) =>
        sql
          .all(
            `SELECT * FROM messages WHERE channel_id = ? AND id ${inclusive ? '>=' : '>'} ? ORDER BY id ASC LIMIT ?`,
            channelId,
            id,
            n,
          )
          .map(toMessage);
      const exists = (op: '<' | '>' | '<=' | '>=', id: string) =>
        sql.get(
          `SELECT 1 FROM messages WHERE channel_id = ? AND id ${op} ? LIMIT 1`,
          channelId,
          id,
        ) !== undefined;

      return sql.db.transaction((): MessagePageRows | null => {
        let messages: MessageRow[];
        switch (req.kind) {
          case 'newest':
            messages = sql
              .all(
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
              !sql.get('SELECT 1 FROM messages WHERE channel_id = ? AND id = ?', channelId, req.id)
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
        return {
          messages,
          hasMoreBefore: exists('<', first.id),
          hasMoreAfter: exists('>', last.id),
        };
      })();
    },

    async updateMessageContent(id, content, mentions, embedsPending, at) {
      return sql.db.transaction(() => {
        // The embeds of the old text go: the new text's links are resolved afresh, and without links there are none.
        const changed = sql.run(
          `UPDATE messages SET content = ?, mentions_json = ?, embeds_pending = ?, embeds_json = '[]',
             edited_at = ?, updated_at = ? WHERE id = ? AND deleted = 0`,
          content,
          JSON.stringify(mentions),
          embedsPending ? 1 : 0,
          at,
          at,
          id,
        ).changes;
        const r = sql.get('SELECT * FROM messages WHERE id = ?', id);
        if (!r) return null;
        const m = toMessage(r);
        if (changed > 0) index.put(m);
        return m;
      })();
    },

    async setEmbeds(id, content, embedsJson, at) {
      const changed = sql.run(
        `UPDATE messages SET embeds_json = ?, embeds_pending = 0, updated_at = max(updated_at + 1, ?)
          WHERE id = ? AND deleted = 0 AND embeds_pending = 1 AND content = ?`,
        embedsJson,
        at,
        id,
        content,
      ).changes;
      return changed > 0 ? getMessage(id) : null;
    },

    async deleteMessage(id, at) {
      return sql.db.transaction(() => {
        const r = sql.get('SELECT * FROM messages WHERE id = ? AND deleted = 0', id);
        if (!r) return null;
        const filePaths = sql
          .all('SELECT path FROM files WHERE message_id = ?', id)
          .map((f) => f.path as string);
        sql.run('DELETE FROM files WHERE message_id = ?', id);
        sql.run('DELETE FROM reactions WHERE message_id = ?', id);
        index.remove(id);
        sql.run(
          `UPDATE messages SET deleted = 1, content = '', embeds_json = '[]', embeds_pending = 0, mentions_json = '[]',
             updated_at = max(updated_at + 1, ?) WHERE id = ?`,
          at,
          id,
        );
        return {
          message: toMessage(sql.get('SELECT * FROM messages WHERE id = ?', id)!),
          filePaths,
        };
      })();
    },

    async reactionsOf(messageIds) {
      if (messageIds.length === 0) return [];
      return sql
        .all(
          `SELECT * FROM reactions WHERE message_id IN (SELECT value FROM json_each(?)) ORDER BY created_at, rowid`,
          JSON.stringify(messageIds),
        )
        .map((r) => ({
          messageId: r.message_id as string,
          emoji: r.emoji as string,
          userId: r.user_id as string,
          createdAt: r.created_at as number,
        }));
    },

    async reactionEmojiCount(messageId) {
      return sql.get(
        'SELECT count(DISTINCT emoji) AS n FROM reactions WHERE message_id = ?',
        messageId,
      )!.n as number;
    },

    async addReaction(row, updatedAt, maxEmoji) {
      return sql.db
        .transaction((): 'added' | 'exists' | 'full' | 'missing' => {
          if (!sql.get('SELECT 1 FROM messages WHERE id = ? AND deleted = 0', row.messageId))
            return 'missing';
          const there = sql.get(
            `SELECT count(DISTINCT emoji) AS n, max(emoji = ?) AS known,
                    max(emoji = ? AND user_id = ?) AS mine
               FROM reactions WHERE message_id = ?`,
            row.emoji,
            row.emoji,
            row.userId,
            row.messageId,
          )!;
          if (there.mine === 1) return 'exists';
          if (there.known !== 1 && (there.n as number) >= maxEmoji) return 'full';
          sql.run(
            'INSERT INTO reactions (message_id, emoji, user_id, created_at) VALUES (?, ?, ?, ?)',
            row.messageId,
            row.emoji,
            row.userId,
            row.createdAt,
          );
          bumpUpdated(row.messageId, updatedAt);
          return 'added';
        })
        .immediate();
    },

    async removeReaction(messageId, emoji, userId, updatedAt) {
      return sql.db.transaction(() => {
        const removed =
          sql.run(
            'DELETE FROM reactions WHERE message_id = ? AND emoji = ? AND user_id = ?',
            messageId,
            emoji,
            userId,
          ).changes > 0;
        if (removed) bumpUpdated(messageId, updatedAt);
        return removed;
      })();
    },
  };
}
