import Database from 'better-sqlite3';
import { chmodSync, closeSync, mkdirSync, openSync } from 'node:fs';
import { dirname } from 'node:path';

export type Row = Record<string, unknown>;

export class DataFolderInUse extends Error {
  constructor(file: string) {
    super(`${file} is in use by another service`);
  }
}

/** Opens the service's database, private to this account and held by this service alone. */
export function openDatabase(file: string): Database.Database {
  // Password hashes, token digests and e-mail addresses live here: only this account
  // may read them. A folder that already existed keeps its own mode, so the database
  // is made private itself; SQLite gives its journal files the database's mode.
  mkdirSync(dirname(file), { recursive: true, mode: 0o700 });
  closeSync(openSync(file, 'a', 0o600));
  for (const f of [file, `${file}-wal`, `${file}-shm`]) {
    try {
      chmodSync(f, 0o600);
    } catch (err) {
      if ((err as { code?: string }).code !== 'ENOENT') throw err;
    }
  }
  // No waiting while opening: a folder held by another service is refused at once.
  const db = new Database(file, { timeout: 0 });
  try {
    // One service per data folder: its ids and presence live in its memory. The
    // exclusive lock, taken by the first write, keeps a second start out.
    db.pragma('locking_mode = EXCLUSIVE');
    // WAL with synchronous=FULL: every committed transaction is on disk before
    // the call returns, so whatever the service acknowledged survives a kill.
    db.pragma('journal_mode = WAL');
    db.pragma('synchronous = FULL');
    db.pragma('foreign_keys = ON');
    db.exec('BEGIN IMMEDIATE; COMMIT');
  } catch (err) {
    db.close();
    if ((err as { code?: string }).code?.startsWith('SQLITE_BUSY')) throw new DataFolderInUse(file);
    throw err;
  }
  db.pragma('busy_timeout = 5000');
  return db;
}

/**
 * The database handle as the storage areas use it. Statements are prepared once per
 * text and shared by every area; each text is built in this folder from a small fixed set.
 */
export class Sql {
  private readonly statements = new Map<string, Database.Statement>();

  constructor(readonly db: Database.Database) {}

  stmt(sql: string): Database.Statement {
    let s = this.statements.get(sql);
    if (!s) {
      s = this.db.prepare(sql);
      this.statements.set(sql, s);
    }
    return s;
  }

  all(sql: string, ...params: unknown[]): Row[] {
    return this.stmt(sql).all(...params) as Row[];
  }

  get(sql: string, ...params: unknown[]): Row | undefined {
    return this.stmt(sql).get(...params) as Row | undefined;
  }

  run(sql: string, ...params: unknown[]): Database.RunResult {
    return this.stmt(sql).run(...params);
  }
}
