import type { Row, Sql } from './database.ts';
import type { FileRow } from './types.ts';

export interface SoundboardRow {
  id: string;
  /** null: a board for every channel */
  channelId: string | null;
  name: string;
  emoji: string | null;
  position: number;
  createdBy: string | null;
  createdAt: number;
}

export interface SoundRow {
  id: string;
  soundboardId: string;
  name: string;
  emoji: string | null;
  fileId: string;
  /** the stored file's name, for its address */
  fileName: string;
  durationMs: number;
  volume: number;
  createdBy: string | null;
  createdAt: number;
  playCount: number;
}

export interface SoundboardChange {
  name?: string | undefined;
  emoji?: string | null | undefined;
  /** the board's new index within its group (clamped to the group) */
  position?: number | undefined;
}

export interface SoundChange {
  name?: string | undefined;
  emoji?: string | null | undefined;
  volume?: number | undefined;
  soundboardId?: string | undefined;
}

/** Stands in the message column of files that are a sound's cut; no message id looks like it. */
export const SOUND_FILE_MARK = 'sound';

/** Boards and sounds, as domain operations; each change that must be atomic is one call. */
export interface SoundboardStorage {
  /** the channel's boards, then the boards for every channel, each group in its order */
  boardsFor(channelId: string): Promise<Array<SoundboardRow & { sounds: SoundRow[] }>>;
  getBoard(id: string): Promise<SoundboardRow | null>;
  boardWithSounds(id: string): Promise<(SoundboardRow & { sounds: SoundRow[] }) | null>;
  soundCount(boardId: string): Promise<number>;
  /** Adds the board at the end of its group; 'full' when the group holds `max` already. */
  createBoard(row: Omit<SoundboardRow, 'position'>, max: number): Promise<SoundboardRow | 'full'>;
  updateBoard(id: string, change: SoundboardChange): Promise<SoundboardRow | null>;
  /** Removes the board and its sounds; answers the stored paths of their files. */
  deleteBoard(id: string): Promise<string[] | null>;
  getSound(id: string): Promise<SoundRow | null>;
  /**
   * Stores the cut file and its sound together; 'gone' when the board vanished meanwhile,
   * 'full' when it holds `max` sounds.
   */
  createSound(
    sound: Omit<SoundRow, 'fileName' | 'playCount'>,
    file: FileRow,
    max: number,
  ): Promise<SoundRow | 'gone' | 'full'>;
  /** 'gone' when the sound or the target board is not there, 'full' when the target holds `max`. */
  updateSound(id: string, change: SoundChange, max: number): Promise<SoundRow | 'gone' | 'full'>;
  /** Removes the sound and its file row; answers the file's stored path. */
  deleteSound(id: string): Promise<string | null>;
  countPlay(id: string): Promise<void>;
}

function toBoard(r: Row): SoundboardRow {
  return {
    id: r.id as string,
    channelId: (r.channel_id as string | null) ?? null,
    name: r.name as string,
    emoji: (r.emoji as string | null) ?? null,
    position: r.position as number,
    createdBy: (r.created_by as string | null) ?? null,
    createdAt: r.created_at as number,
  };
}

function toSound(r: Row): SoundRow {
  return {
    id: r.id as string,
    soundboardId: r.soundboard_id as string,
    name: r.name as string,
    emoji: (r.emoji as string | null) ?? null,
    fileId: r.file_id as string,
    fileName: r.file_name as string,
    durationMs: r.duration_ms as number,
    volume: r.volume as number,
    createdBy: (r.created_by as string | null) ?? null,
    createdAt: r.created_at as number,
    playCount: r.play_count as number,
  };
}

const SOUND_SELECT = `SELECT s.*, f.name AS file_name FROM sounds s JOIN files f ON f.id = s.file_id`;
const GROUP = '(channel_id IS ? OR channel_id = ?)';

export function soundboardStore(sql: Sql): SoundboardStorage {
  const board = (id: string) => {
    const r = sql.get('SELECT * FROM soundboards WHERE id = ?', id);
    return r ? toBoard(r) : null;
  };
  const sound = (id: string) => {
    const r = sql.get(`${SOUND_SELECT} WHERE s.id = ?`, id);
    return r ? toSound(r) : null;
  };
  const soundsOf = (boardIds: string[]) =>
    sql
      .all(
        `${SOUND_SELECT} WHERE s.soundboard_id IN (SELECT value FROM json_each(?))
          ORDER BY s.created_at, s.id`,
        JSON.stringify(boardIds),
      )
      .map(toSound);
  const withSounds = (boards: SoundboardRow[]) => {
    const sounds = soundsOf(boards.map((b) => b.id));
    return boards.map((b) => ({ ...b, sounds: sounds.filter((s) => s.soundboardId === b.id) }));
  };
  const groupOf = (channelId: string | null) =>
    sql
      .all(
        `SELECT * FROM soundboards WHERE ${GROUP} ORDER BY position, created_at, id`,
        channelId,
        channelId,
      )
      .map(toBoard);
  const count = (boardId: string) =>
    sql.get('SELECT count(*) AS n FROM sounds WHERE soundboard_id = ?', boardId)!.n as number;

  return {
    async boardsFor(channelId) {
      const boards = sql
        .all(
          `SELECT * FROM soundboards WHERE channel_id = ? OR channel_id IS NULL
            ORDER BY channel_id IS NULL, position, created_at, id`,
          channelId,
        )
        .map(toBoard);
      return withSounds(boards);
    },

    async getBoard(id) {
      return board(id);
    },

    async boardWithSounds(id) {
      const b = board(id);
      return b ? withSounds([b])[0]! : null;
    },

    async soundCount(boardId) {
      return count(boardId);
    },

    async createBoard(row, max) {
      return sql.db.transaction(() => {
        const group = groupOf(row.channelId);
        if (group.length >= max) return 'full' as const;
        const position = group.length === 0 ? 0 : group[group.length - 1]!.position + 1;
        sql.run(
          `INSERT INTO soundboards (id, channel_id, name, emoji, position, created_by, created_at)
           VALUES (?, ?, ?, ?, ?, ?, ?)`,
          row.id,
          row.channelId,
          row.name,
          row.emoji,
          position,
          row.createdBy,
          row.createdAt,
        );
        return { ...row, position };
      })();
    },

    async updateBoard(id, change) {
      return sql.db.transaction(() => {
        const b = board(id);
        if (!b) return null;
        if (change.name !== undefined)
          sql.run('UPDATE soundboards SET name = ? WHERE id = ?', change.name, id);
        if (change.emoji !== undefined)
          sql.run('UPDATE soundboards SET emoji = ? WHERE id = ?', change.emoji, id);
        if (change.position !== undefined) {
          // The group is renumbered 0, 1, 2… with the board moved to its new index.
          const others = groupOf(b.channelId).filter((o) => o.id !== id);
          const at = Math.max(0, Math.min(change.position, others.length));
          others.splice(at, 0, b);
          others.forEach((o, i) =>
            sql.run('UPDATE soundboards SET position = ? WHERE id = ?', i, o.id),
          );
        }
        return board(id);
      })();
    },

    async deleteBoard(id) {
      return sql.db.transaction(() => {
        if (!board(id)) return null;
        const paths = sql
          .all(
            `SELECT f.path FROM sounds s JOIN files f ON f.id = s.file_id WHERE s.soundboard_id = ?`,
            id,
          )
          .map((r) => r.path as string);
        sql.run(
          'DELETE FROM files WHERE id IN (SELECT file_id FROM sounds WHERE soundboard_id = ?)',
          id,
        );
        sql.run('DELETE FROM soundboards WHERE id = ?', id);
        return paths;
      })();
    },

    async getSound(id) {
      return sound(id);
    },

    async createSound(s, f, max) {
      return sql.db.transaction(() => {
        if (!board(s.soundboardId)) return 'gone' as const;
        if (count(s.soundboardId) >= max) return 'full' as const;
        sql.run(
          `INSERT INTO files (id, owner_id, name, mime, kind, size, path, created_at, message_id, width, height)
           VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL)`,
          f.id,
          f.ownerId,
          f.name,
          f.mime,
          f.kind,
          f.size,
          f.path,
          f.createdAt,
          SOUND_FILE_MARK,
        );
        sql.run(
          `INSERT INTO sounds (id, soundboard_id, name, emoji, file_id, duration_ms, volume, created_by, created_at)
           VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
          s.id,
          s.soundboardId,
          s.name,
          s.emoji,
          f.id,
          s.durationMs,
          s.volume,
          s.createdBy,
          s.createdAt,
        );
        return sound(s.id)!;
      })();
    },

    async updateSound(id, change, max) {
      return sql.db.transaction(() => {
        const s = sound(id);
        if (!s) return 'gone' as const;
        if (change.soundboardId !== undefined && change.soundboardId !== s.soundboardId) {
          if (!board(change.soundboardId)) return 'gone' as const;
          if (count(change.soundboardId) >= max) return 'full' as const;
          sql.run('UPDATE sounds SET soundboard_id = ? WHERE id = ?', change.soundboardId, id);
        }
        if (change.name !== undefined)
          sql.run('UPDATE sounds SET name = ? WHERE id = ?', change.name, id);
        if (change.emoji !== undefined)
          sql.run('UPDATE sounds SET emoji = ? WHERE id = ?', change.emoji, id);
        if (change.volume !== undefined)
          sql.run('UPDATE sounds SET volume = ? WHERE id = ?', change.volume, id);
        return sound(id)!;
      })();
    },

    async deleteSound(id) {
      return sql.db.transaction(() => {
        const r = sql.get(
          'SELECT f.id, f.path FROM sounds s JOIN files f ON f.id = s.file_id WHERE s.id = ?',
          id,
        );
        if (!r) return null;
        sql.run('DELETE FROM sounds WHERE id = ?', id);
        sql.run('DELETE FROM files WHERE id = ?', r.id);
        return r.path as string;
      })();
    },

    async countPlay(id) {
      sql.run('UPDATE sounds SET play_count = play_count + 1 WHERE id = ?', id);
    },
  };
}
