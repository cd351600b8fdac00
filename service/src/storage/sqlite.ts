import type Database from 'better-sqlite3';
import { accountStore } from './accounts.ts';
import { channelStore } from './channels.ts';
import { openDatabase, Sql } from './database.ts';
import { fileStore } from './files.ts';
import { inviteStore } from './invites.ts';
import { messageStore } from './messages.ts';
import { migrate } from './migrations.ts';
import { searchStore } from './search.ts';
import { sessionStore } from './sessions.ts';
import { stageStore } from './stages.ts';
import type { Storage } from './types.ts';

/**
 * The storage in one SQLite file: each area's operations over one shared handle. The
 * service goes through the operations only; tests use `db` for rows that no route can
 * make (stored before a rule existed).
 */
export function openSqliteStorage(file: string): Storage & { readonly db: Database.Database } {
  const db = openDatabase(file);
  migrate(db);
  const sql = new Sql(db);
  return {
    db,
    close: () => db.close(),
    ...accountStore(sql),
    ...sessionStore(sql),
    ...inviteStore(sql),
    ...channelStore(sql),
    ...fileStore(sql),
    ...messageStore(sql),
    ...searchStore(sql),
    ...stageStore(sql),
  };
}
