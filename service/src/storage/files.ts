import type { Row, Sql } from './database.ts';
import type { FileRow, Storage } from './types.ts';

type FileStore = Pick<
  Storage,
  | 'createFile'
  | 'getFile'
  | 'filesOfMessages'
  | 'reserveAvatarFile'
  | 'releaseAvatarFile'
  | 'storedBytes'
  | 'dropUnattachedFiles'
  | 'filePaths'
>;

// Stands in the message column of files that serve as avatars; no message id looks like it.
const AVATAR_MARK = 'avatar';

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

export function fileStore(sql: Sql): FileStore {
  return {
    async createFile(f) {
      sql.run(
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
    },

    async getFile(id) {
      const r = sql.get('SELECT * FROM files WHERE id = ?', id);
      return r ? toFile(r) : null;
    },

    async filesOfMessages(messageIds) {
      if (messageIds.length === 0) return [];
      return sql
        .all(
          `SELECT * FROM files WHERE message_id IN (SELECT value FROM json_each(?))
            ORDER BY message_id, attach_position, created_at, id`,
          JSON.stringify(messageIds),
        )
        .map(toFile);
    },

    async reserveAvatarFile(fileId, userId) {
      const r = sql.run(
        'UPDATE files SET message_id = ? WHERE id = ? AND owner_id = ? AND (message_id IS NULL OR message_id = ?)',
        AVATAR_MARK,
        fileId,
        userId,
        AVATAR_MARK,
      );
      return r.changes === 1;
    },

    async releaseAvatarFile(fileId) {
      return sql.db.transaction(() => {
        const r = sql.get(
          `SELECT path FROM files WHERE id = ? AND message_id = ?
             AND NOT EXISTS (SELECT 1 FROM users WHERE avatar_file_id = files.id)`,
          fileId,
          AVATAR_MARK,
        );
        if (!r) return null;
        sql.run('DELETE FROM files WHERE id = ?', fileId);
        return r.path as string;
      })();
    },

    async storedBytes(ownerId) {
      return sql.get('SELECT coalesce(sum(size), 0) AS n FROM files WHERE owner_id = ?', ownerId)!
        .n as number;
    },

    async dropUnattachedFiles(createdBefore) {
      return sql.db.transaction(() => {
        const paths = sql
          .all('SELECT path FROM files WHERE message_id IS NULL AND created_at < ?', createdBefore)
          .map((r) => r.path as string);
        sql.run('DELETE FROM files WHERE message_id IS NULL AND created_at < ?', createdBefore);
        return paths;
      })();
    },

    async filePaths() {
      return sql.all('SELECT path FROM files').map((r) => r.path as string);
    },
  };
}
