// Playlists with their items, and how far each member got with each piece of media.
export const PLAYLIST_SCHEMA = `
  CREATE TABLE playlists (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    created_by TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
  );
  CREATE TABLE playlist_items (
    id TEXT PRIMARY KEY,
    playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    source TEXT NOT NULL,
    source_id TEXT NOT NULL,
    media_json TEXT NOT NULL,
    added_by TEXT,
    added_at INTEGER NOT NULL
  );
  CREATE INDEX playlist_items_by_list ON playlist_items(playlist_id, position);
  CREATE TABLE watch_progress (
    user_id TEXT NOT NULL,
    source TEXT NOT NULL,
    source_id TEXT NOT NULL,
    media_json TEXT NOT NULL,
    position_ms INTEGER NOT NULL,
    completed INTEGER NOT NULL,
    watched_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, source, source_id)
  );
  CREATE INDEX watch_progress_by_time ON watch_progress(user_id, watched_at DESC);
`;
