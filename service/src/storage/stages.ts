// The stages of the channels and their play log. A stage is stored whole as its record
// (it is small and always read whole); plays are rows, since the log pages and the
// statistics count over them.
import type { MediaItem, StageState } from '@jabberden/contract';
import type { Row, Sql } from './database.ts';

export const STAGE_SCHEMA = `
  CREATE TABLE stages (
    channel_id TEXT PRIMARY KEY REFERENCES channels (id) ON DELETE CASCADE,
    state_json TEXT NOT NULL,
    play_id TEXT,
    accounted_at INTEGER NOT NULL
  );

  CREATE TABLE plays (
    id TEXT PRIMARY KEY,
    channel_id TEXT NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
    source TEXT NOT NULL,
    source_id TEXT NOT NULL,
    media_json TEXT NOT NULL,
    duration_ms INTEGER,
    added_by TEXT,
    started_at INTEGER NOT NULL,
    start_ms INTEGER NOT NULL,
    position_ms INTEGER NOT NULL,
    played_ms INTEGER NOT NULL,
    ended_at INTEGER,
    end_reason TEXT
  );
  CREATE INDEX plays_channel ON plays (channel_id, id);
  CREATE INDEX plays_channel_started ON plays (channel_id, started_at);
  CREATE INDEX plays_media ON plays (source, source_id, id);
`;

type MediaSource = MediaItem['source'];

export type PlayEnd = 'finished' | 'skipped' | 'replaced' | 'stopped' | 'idle' | 'interrupted';

export interface PlayRow {
  id: string;
  channelId: string;
  media: MediaItem;
  addedBy: string | null;
  startedAt: number;
  startMs: number;
  positionMs: number;
  playedMs: number;
  endedAt: number | null;
  end: PlayEnd | null;
}

/** A stored stage: its record, the play of its current item (null once that play ended), and up to when its play time is counted. */
export interface StageRow {
  state: StageState;
  playId: string | null;
  accountedAt: number;
}

export interface StatsRows {
  playedMs: number;
  items: number;
  top: Array<{ media: MediaItem; plays: number; playedMs: number }>;
  members: Array<{ userId: string; items: number; playedMs: number }>;
  sources: Array<{ source: MediaSource; items: number; playedMs: number }>;
}

export interface StageStorage {
  listStages(): Promise<StageRow[]>;
  /** Stores the stage and the plays it changed, in one transaction. */
  saveStage(stage: StageRow, plays: PlayRow[]): Promise<void>;
  getPlay(id: string): Promise<PlayRow | null>;
  highestPlayId(): Promise<string | null>;
  /** A channel's plays, newest first, below `before` when given. */
  listPlays(channelId: string, before: string | null, limit: number): Promise<PlayRow[]>;
  /** The newest ended play of the channel that can be picked up again. */
  lastResumablePlay(channelId: string, minPositionMs: number): Promise<PlayRow | null>;
  /** The media item last played for a source id, on any stage. */
  knownMedia(source: MediaSource, sourceId: string): Promise<MediaItem | null>;
  /** Counts over a channel's plays started at `since` or later. */
  stageStats(
    channelId: string,
    since: number,
    topMax: number,
    membersMax: number,
  ): Promise<StatsRows>;
}

function toPlay(r: Row): PlayRow {
  return {
    id: r.id as string,
    channelId: r.channel_id as string,
    media: JSON.parse(r.media_json as string) as MediaItem,
    addedBy: (r.added_by as string | null) ?? null,
    startedAt: r.started_at as number,
    startMs: r.start_ms as number,
    positionMs: r.position_ms as number,
    playedMs: r.played_ms as number,
    endedAt: (r.ended_at as number | null) ?? null,
    end: (r.end_reason as PlayEnd | null) ?? null,
  };
}

export function stageStore(sql: Sql): StageStorage {
  const writePlay = (p: PlayRow) =>
    sql.run(
      `INSERT INTO plays (id, channel_id, source, source_id, media_json, duration_ms, added_by, started_at,
         start_ms, position_ms, played_ms, ended_at, end_reason)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
       ON CONFLICT (id) DO UPDATE SET media_json = excluded.media_json, duration_ms = excluded.duration_ms,
         position_ms = excluded.position_ms, played_ms = excluded.played_ms,
         ended_at = excluded.ended_at, end_reason = excluded.end_reason`,
      p.id,
      p.channelId,
      p.media.source,
      p.media.sourceId,
      JSON.stringify(p.media),
      p.media.durationMs,
      p.addedBy,
      p.startedAt,
      p.startMs,
      Math.max(0, Math.round(p.positionMs)),
      Math.max(0, Math.round(p.playedMs)),
      p.endedAt,
      p.end,
    );
  const save = sql.db.transaction((stage: StageRow, plays: PlayRow[]) => {
    sql.run(
      `INSERT INTO stages (channel_id, state_json, play_id, accounted_at) VALUES (?, ?, ?, ?)
       ON CONFLICT (channel_id) DO UPDATE SET state_json = excluded.state_json,
         play_id = excluded.play_id, accounted_at = excluded.accounted_at`,
      stage.state.channelId,
      JSON.stringify(stage.state),
      stage.playId,
      stage.accountedAt,
    );
    for (const p of plays) writePlay(p);
  });

  const where = 'channel_id = ? AND started_at >= ?';
  return {
    async listStages() {
      return sql.all('SELECT * FROM stages').map((r) => ({
        state: JSON.parse(r.state_json as string) as StageState,
        playId: (r.play_id as string | null) ?? null,
        accountedAt: r.accounted_at as number,
      }));
    },

    async saveStage(stage, plays) {
      save(stage, plays);
    },

    async getPlay(id) {
      const r = sql.get('SELECT * FROM plays WHERE id = ?', id);
      return r ? toPlay(r) : null;
    },

    async highestPlayId() {
      return (sql.get('SELECT max(id) AS id FROM plays')?.id as string | null) ?? null;
    },

    async listPlays(channelId, before, limit) {
      const rows =
        before === null
          ? sql.all(
              'SELECT * FROM plays WHERE channel_id = ? ORDER BY id DESC LIMIT ?',
              channelId,
              limit,
            )
          : sql.all(
              'SELECT * FROM plays WHERE channel_id = ? AND id < ? ORDER BY id DESC LIMIT ?',
              channelId,
              before,
              limit,
            );
      return rows.map(toPlay);
    },

    async lastResumablePlay(channelId, minPositionMs) {
      const r = sql.get(
        `SELECT * FROM plays WHERE channel_id = ? AND end_reason IS NOT NULL AND end_reason <> 'finished'
           AND position_ms >= ? AND (duration_ms IS NULL OR position_ms < duration_ms - ?)
         ORDER BY id DESC LIMIT 1`,
        channelId,
        minPositionMs,
        minPositionMs,
      );
      return r ? toPlay(r) : null;
    },

    async knownMedia(source, sourceId) {
      const r = sql.get(
        'SELECT media_json FROM plays WHERE source = ? AND source_id = ? ORDER BY id DESC LIMIT 1',
        source,
        sourceId,
      );
      return r ? (JSON.parse(r.media_json as string) as MediaItem) : null;
    },

    async stageStats(channelId, since, topMax, membersMax) {
      const total = sql.get(
        `SELECT count(*) AS n, coalesce(sum(played_ms), 0) AS ms FROM plays WHERE ${where}`,
        channelId,
        since,
      )!;
      const top = sql
        .all(
          `SELECT count(*) AS n, coalesce(sum(played_ms), 0) AS ms, max(id) AS last FROM plays WHERE ${where}
           GROUP BY source, source_id ORDER BY n DESC, ms DESC, last DESC LIMIT ?`,
          channelId,
          since,
          topMax,
        )
        .map((r) => ({
          media: JSON.parse(
            sql.get('SELECT media_json FROM plays WHERE id = ?', r.last)!.media_json as string,
          ) as MediaItem,
          plays: r.n as number,
          playedMs: r.ms as number,
        }));
      const members = sql
        .all(
          `SELECT added_by, count(*) AS n, coalesce(sum(played_ms), 0) AS ms FROM plays
           WHERE ${where} AND added_by IS NOT NULL
           GROUP BY added_by ORDER BY n DESC, ms DESC, added_by LIMIT ?`,
          channelId,
          since,
          membersMax,
        )
        .map((r) => ({
          userId: r.added_by as string,
          items: r.n as number,
          playedMs: r.ms as number,
        }));
      const sources = sql
        .all(
          `SELECT source, count(*) AS n, coalesce(sum(played_ms), 0) AS ms FROM plays WHERE ${where}
           GROUP BY source ORDER BY ms DESC, n DESC, source`,
          channelId,
          since,
        )
        .map((r) => ({
          source: r.source as MediaSource,
          items: r.n as number,
          playedMs: r.ms as number,
        }));
      return { playedMs: total.ms as number, items: total.n as number, top, members, sources };
    },
  };
}
