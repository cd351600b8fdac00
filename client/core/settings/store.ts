import type { Bridge } from '../bridge/index.ts';
import { log } from '../log.ts';
import { readLocal, removeLocal, writeLocal } from '../storage/local.ts';

// User preferences as JSON values under dotted keys. Inside the desktop host
// they live in its settings.json (which the host reads too, for app.background);
// in a browser, in local storage. Reads are checked against the setting's
// record: anything else reads as absent and the caller uses its default.

/** A setting: its key and the check its stored value must pass. */
export interface Setting<T> {
  readonly key: string;
  /** The value when it fits the setting's record, else null. */
  read(value: unknown): T | null;
}

export function defineSetting<T>(key: string, check: (value: unknown) => value is T): Setting<T> {
  return { key, read: (value) => (check(value) ? value : null) };
}

/** A setting checked by a record validator (a contract schema, say); its parsed output is what reads return. */
export function schemaSetting<T>(
  key: string,
  schema: { safeParse(value: unknown): { success: true; data: T } | { success: false } },
): Setting<T> {
  return {
    key,
    read(value) {
      const r = schema.safeParse(value);
      return r.success ? r.data : null;
    },
  };
}

export interface SettingsStore {
  get<T>(setting: Setting<T>): Promise<T | null>;
  /** Stores a value; in the host it is written shortly after the last change. Never fails. */
  set<T>(setting: Setting<T>, value: T): void;
  delete(setting: Setting<unknown>): void;
  /** Tells about changes made through this store; returns the unsubscribe. */
  subscribe(key: string, listener: () => void): () => void;
  /** Writes pending host changes now (also used before the page goes away). */
  flush(): Promise<void>;
}

export const SETTINGS_FILE = 'settings.json';
export const SETTING_PREFIX = 'jabberden.setting.';
/** Host writes wait this long after the last change, so a dragged slider costs one write. */
export const SAVE_DELAY_MS = 200;

const DELETED = Symbol('deleted');
type Pending = unknown | typeof DELETED;

export function createSettingsStore(bridge: Pick<Bridge, 'isHost' | 'invoke'>): SettingsStore {
  const listeners = new Map<string, Set<() => void>>();
  const notify = (key: string) => {
    for (const l of [...(listeners.get(key) ?? [])]) {
      try {
        l();
      } catch (error) {
        log.error('settings: a listener failed', error);
      }
    }
  };
  const subscribe = (key: string, listener: () => void) => {
    let set = listeners.get(key);
    if (!set) listeners.set(key, (set = new Set()));
    set.add(listener);
    return () => void set.delete(listener);
  };

  if (!bridge.isHost) {
    return {
      async get(setting) {
        const text = readLocal(SETTING_PREFIX + setting.key);
        if (text === null) return null;
        try {
          return setting.read(JSON.parse(text));
        } catch {
          return null; // unparsable text reads as absent
        }
      },
      set(setting, value) {
        writeLocal(SETTING_PREFIX + setting.key, JSON.stringify(value));
        notify(setting.key);
      },
      delete(setting) {
        removeLocal(SETTING_PREFIX + setting.key);
        notify(setting.key);
      },
      subscribe,
      flush: () => Promise.resolve(),
    };
  }

  // Host: changes wait in `pending` (reads see them) until the write.
  const pending = new Map<string, Pending>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let writing: Promise<void> = Promise.resolve();
  const path = SETTINGS_FILE;

  const write = async (changes: [string, Pending][]) => {
    try {
      for (const [key, value] of changes) {
        if (value === DELETED) await bridge.invoke('plugin:store|delete', { path, key });
        else await bridge.invoke('plugin:store|set', { path, key, value });
      }
      await bridge.invoke('plugin:store|save', { path });
    } catch (error) {
      log.warn('settings: could not write settings.json', error);
    }
  };

  const flush = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (pending.size > 0) {
      const changes = [...pending];
      pending.clear();
      // One write after the other, so an older value never lands last.
      writing = writing.then(() => write(changes));
    }
    return writing;
  };

  const change = (key: string, value: Pending) => {
    pending.set(key, value);
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => void flush(), SAVE_DELAY_MS);
    notify(key);
  };

  return {
    async get(setting) {
      if (pending.has(setting.key)) {
        const value = pending.get(setting.key);
        return value === DELETED ? null : setting.read(value);
      }
      try {
        await writing;
        return setting.read(await bridge.invoke('plugin:store|get', { path, key: setting.key }));
      } catch (error) {
        log.warn(`settings: could not read ${setting.key}`, error);
        return null;
      }
    },
    set: (setting, value) => change(setting.key, value),
    delete: (setting) => change(setting.key, DELETED),
    subscribe,
    flush,
  };
}
