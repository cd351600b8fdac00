// The group's playlists and each member's viewing progress, in the service's database.
// This area keeps its own tables and creates them when it is attached.
import { MediaItem } from '@jabberden/contract';
import type { Row, Sql } from '../storage/database.ts';

type MediaSource = MediaItem['source'];

export interface PlaylistRow {
  id: string;
  name: string;
  createdBy: string | null;
  createdAt: number;
  updatedAt: number;
}

export interface PlaylistItemRow {
  id: string;
  playlistId: string;
  position: number;
  media: MediaItem;
  addedBy: string | null;
  addedAt: number;
}

export interface ProgressRow {
  media: MediaItem;
  positionMs: number;
  completed: boolean;
  watchedAt: number;
}

const toList = (r: Row): PlaylistRow => ({
  id: r.id as string,
  name: r.name as string,
  createdBy: (r.created_by as string | null) ?? null,
  createdAt: r.created_at as number,
  updatedAt: r.updated_at as number,
});

/** A stored media item, or null when it no longer reads as one (it is then left out). */
function mediaOf(json: unknown): MediaItem | null {
  try {
    const parsed = MediaItem.safeParse(JSON.parse(json as string));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}

export class PlaylistStore {
  constructor(private readonly sql: Sql) {}

  list(): PlaylistRow[] {
    return this.sql.all('SELECT * FROM playlists ORDER BY updated_at DESC, id').map(toList);
  }

  get(id: string): PlaylistRow | null {
    const r = this.sql.get('SELECT * FROM playlists WHERE id = ?', id);
    return r ? toList(r) : null;
  }

  items(playlistId: string): PlaylistItemRow[] {
    const out: PlaylistItemRow[] = [];
    for (const r of this.sql.all(
      'SELECT * FROM playlist_items WHERE playlist_id = ? ORDER BY position, id',
      playlistId,
    )) {
      const media = mediaOf(r.media_json);
      if (media)
        out.push({
          id: r.id as string,
          playlistId,
          position: r.position as number,
          media,
          addedBy: (r.added_by as string | null) ?? null,
          addedAt: r.added_at as number,
        });
    }
    return out;
  }

  itemCount(playlistId: string): number {
    const r = this.sql.get(
      'SELECT count(*) AS n FROM playlist_items WHERE playlist_id = ?',
      playlistId,
    );
    return (r?.n as number) ?? 0;
  }

  create(row: PlaylistRow): void {
    this.sql.run(
      'INSERT INTO playlists (id, name, created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?)',
      row.id,
      row.name,
      row.createdBy,
      row.createdAt,
      row.updatedAt,
    );
  }

  rename(id: string, name: string, at: number): void {
    this.sql.run('UPDATE playlists SET name = ?, updated_at = ? WHERE id = ?', name, at, id);
  }

  delete(id: string): boolean {
    return this.sql.run('DELETE FROM playlists WHERE id = ?', id).changes > 0;
  }

  /**
   * Appends items in one transaction; 'full' (and nothing added) when the list would then
   * hold more than `max`.
   */
  append(
    playlistId: string,
    items: Omit<PlaylistItemRow, 'position' | 'playlistId'>[],
    max: number,
    at: number,
  ): 'ok' | 'full' {
    const tx = this.sql.db.transaction((): 'ok' | 'full' => {
      const r = this.sql.get(
        'SELECT count(*) AS n, coalesce(max(position), -1) AS last FROM playlist_items WHERE playlist_id = ?',
        playlistId,
      );
      const n = (r?.n as number) ?? 0;
      if (n + items.length > max) return 'full';
      let position = (r?.last as number) ?? -1;
      for (const it of items)
        this.sql.run(
          `INSERT INTO playlist_items (id, playlist_id, position, source, source_id, media_json, added_by, added_at)
           VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
          it.id,
          playlistId,
          ++position,
          it.media.source,
          it.media.sourceId,
          JSON.stringify(it.media),
          it.addedBy,
          it.addedAt,
        );
      this.touch(playlistId, at);
      return 'ok';
    });
    return tx();
  }

  removeItem(playlistId: string, itemId: string, at: number): boolean {
    const gone =
      this.sql.run(
        'DELETE FROM playlist_items WHERE playlist_id = ? AND id = ?',
        playlistId,
        itemId,
      ).changes > 0;
    if (gone) this.touch(playlistId, at);
    return gone;
  }

  /** Stores the positions of the list's items in the given order. */
  setOrder(playlistId: string, itemIds: string[], at: number): void {
    const tx = this.sql.db.transaction(() => {
      itemIds.forEach((id, i) =>
        this.sql.run(
          'UPDATE playlist_items SET position = ? WHERE playlist_id = ? AND id = ?',
          i,
          playlistId,
          id,
        ),
      );
      this.touch(playlistId, at);
    });
    tx();
  }

  /** The newest media item stored under this source and id in any playlist. */
  knownMedia(source: MediaSource, sourceId: string): MediaItem | null {
    const r = this.sql.get(
      'SELECT media_json FROM playlist_items WHERE source = ? AND source_id = ? ORDER BY added_at DESC LIMIT 1',
      source,
      sourceId,
    );
    return r ? mediaOf(r.media_json) : null;
  }

  putProgress(userId: string, p: ProgressRow): void {
    this.sql.run(
      `INSERT INTO watch_progress (user_id, source, source_id, media_json, position_ms, completed, watched_at)
       VALUES (?, ?, ?, ?, ?, ?, ?)
       ON CONFLICT (user_id, source, source_id) DO UPDATE SET
         media_json = excluded.media_json, position_ms = excluded.position_ms,
         completed = excluded.completed, watched_at = excluded.watched_at`,
      userId,
      p.media.source,
      p.media.sourceId,
      JSON.stringify(p.media),
      p.positionMs,
      p.completed ? 1 : 0,
      p.watchedAt,
    );
  }

  /** The member's progress, newest first, from `offset`. */
  progress(userId: string, offset: number, limit: number): ProgressRow[] {
    const out: ProgressRow[] = [];
    for (const r of this.sql.all(
      'SELECT * FROM watch_progress WHERE user_id = ? ORDER BY watched_at DESC, source, source_id LIMIT ? OFFSET ?',
      userId,
      limit,
      offset,
    )) {
      const media = mediaOf(r.media_json);
      if (media)
        out.push({
          media,
          positionMs: r.position_ms as number,
          completed: r.completed === 1,
          watchedAt: r.watched_at as number,
        });
    }
    return out;
  }

  private touch(playlistId: string, at: number): void {
    this.sql.run('UPDATE playlists SET updated_at = ? WHERE id = ?', at, playlistId);
  }
}
