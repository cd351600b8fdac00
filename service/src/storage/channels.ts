import type { Row, Sql } from './database.ts';
import { searchIndex } from './search.ts';
import type { ChannelRow, ReadStateRow, Storage } from './types.ts';

type ChannelStore = Pick<
  Storage,
  | 'createChannel'
  | 'getChannel'
  | 'listChannels'
  | 'updateChannel'
  | 'deleteChannel'
  | 'reorderChannels'
  | 'maxChannelPosition'
  | 'readState'
  | 'readStates'
  | 'markRead'
>;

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

export function channelStore(sql: Sql): ChannelStore {
  const index = searchIndex(sql);
  const getChannel = async (id: string): Promise<ChannelRow | null> => {
    const r = sql.get('SELECT * FROM channels WHERE id = ?', id);
    return r ? toChannel(r) : null;
  };

  // Unread and mention counts after the read mark: others' live messages, not system ones.
  const countsFor = (userId: string, channelId: string, lastRead: string | null): ReadStateRow => {
    const r = sql.get(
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
  };

  const readMark = (userId: string, channelId: string): string | null => {
    const r = sql.get(
      'SELECT last_read_message_id FROM read_states WHERE user_id = ? AND channel_id = ?',
      userId,
      channelId,
    );
    return (r?.last_read_message_id as string | null | undefined) ?? null;
  };

  return {
    async createChannel(c, max) {
      return sql.db
        .transaction((): boolean => {
          if ((sql.get('SELECT count(*) AS n FROM channels')!.n as number) >= max) return false;
          sql.run(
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
    },

    getChannel,

    async listChannels() {
      return sql.all('SELECT * FROM channels ORDER BY position, created_at, id').map(toChannel);
    },

    async updateChannel(id, patch) {
      if (patch.name !== undefined)
        sql.run('UPDATE channels SET name = ? WHERE id = ?', patch.name, id);
      if (patch.topic !== undefined)
        sql.run('UPDATE channels SET topic = ? WHERE id = ?', patch.topic, id);
      return getChannel(id);
    },

    async deleteChannel(id) {
      return sql.db
        .transaction((): { outcome: 'deleted' | 'missing' | 'last'; filePaths: string[] } => {
          if (!sql.get('SELECT 1 FROM channels WHERE id = ?', id))
            return { outcome: 'missing', filePaths: [] };
          // Counted in the same write transaction, so two deletes side by side never take both of the last two.
          if ((sql.get('SELECT count(*) AS n FROM channels')!.n as number) <= 1)
            return { outcome: 'last', filePaths: [] };
          const files = sql
            .all(
              'SELECT f.path FROM files f JOIN messages m ON m.id = f.message_id WHERE m.channel_id = ?',
              id,
            )
            .map((r) => r.path as string);
          sql.run(
            'DELETE FROM files WHERE message_id IN (SELECT id FROM messages WHERE channel_id = ?)',
            id,
          );
          index.removeChannel(id);
          sql.run('DELETE FROM channels WHERE id = ?', id);
          return { outcome: 'deleted', filePaths: files };
        })
        .immediate();
    },

    async reorderChannels(ids) {
      sql.db.transaction(() => {
        const set = sql.stmt('UPDATE channels SET position = ? WHERE id = ?');
        ids.forEach((id, i) => set.run(i, id));
      })();
    },

    async maxChannelPosition() {
      return (sql.get('SELECT max(position) AS p FROM channels')!.p as number | null) ?? null;
    },

    async readState(userId, channelId) {
      return countsFor(userId, channelId, readMark(userId, channelId));
    },

    async readStates(userId) {
      return sql.db.transaction(() => {
        const marks = new Map(
          sql
            .all(
              'SELECT channel_id, last_read_message_id FROM read_states WHERE user_id = ?',
              userId,
            )
            .map((r) => [
              r.channel_id as string,
              (r.last_read_message_id as string | null) ?? null,
            ]),
        );
        return sql
          .all('SELECT id FROM channels ORDER BY position, created_at, id')
          .map((c) => countsFor(userId, c.id as string, marks.get(c.id as string) ?? null));
      })();
    },

    async markRead(userId, channelId, messageId) {
      return sql.db.transaction(() => {
        sql.run(
          `INSERT INTO read_states (user_id, channel_id, last_read_message_id) VALUES (?, ?, ?)
           ON CONFLICT (user_id, channel_id) DO UPDATE SET last_read_message_id = excluded.last_read_message_id
            WHERE read_states.last_read_message_id IS NULL OR read_states.last_read_message_id < excluded.last_read_message_id`,
          userId,
          channelId,
          messageId,
        );
        return countsFor(userId, channelId, readMark(userId, channelId));
      })();
    },
  };
}
