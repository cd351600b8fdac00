import type { Bridge } from '../bridge/index.ts';
import { log } from '../log.ts';
import { readLocal, removeLocal, writeLocal } from '../storage/local.ts';

// User preferences as JSON values under dotted keys. Inside the desktop host
// they live in its settings.json (which the host reads too, for app.background);
// in a browser, in local storage. Reads are checked against the setting's
// record: anything else reads as absent and the caller uses its default.

/** A setting: its key and the check its stored value must pass. */
interface Setting<T> {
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

interface SettingsStore {
  get<T>(setting: Setting<T>): Promise<T | null>;
  /** Stores a value; in the host the file is saved shortly after the last change. Never fails. */
  set<T>(setting: Setting<T>, value: T): void;
  delete(setting: Setting<unknown>): void;
  /** Tells about changes made through this store; returns the unsubscribe. */
  subscribe(key: string, listener: () => void): () => void;
  /** Saves pending host changes now (also used before the page goes away). */
  flush(): Promise<void>;
}

const SETTINGS_FILE = 'settings.json';
const SETTING_PREFIX = 'jabberden.setting.';
/** The host saves settings.json this long after the last change, so a dragged slider costs one file write. */
export const SAVE_DELAY_MS = 200;

const DELETED = Symbol('deleted');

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

  // Host: every change goes to the host's store at once, so the host reads the
  // live value (it checks `app.background` when the window closes); only saving
  // the file waits until changes have paused.
  let timer: ReturnType<typeof setTimeout> | null = null;
  let unsaved = false;
  let writing: Promise<void> = Promise.resolve();
  const path = SETTINGS_FILE;

  /** Runs host calls one after the other, so an older value never lands last. */
  const queue = (run: () => Promise<unknown>) => {
    writing = writing.then(async () => {
      try {
        await run();
      } catch (error) {
        log.warn('settings: could not write settings.json', error);
      }
    });
  };

  const flush = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (unsaved) {
      unsaved = false;
      queue(() => bridge.invoke('plugin:store|save', { path }));
    }
    return writing;
  };

  const change = (key: string, value: unknown | typeof DELETED) => {
    queue(() =>
      value === DELETED
        ? bridge.invoke('plugin:store|delete', { path, key })
        : bridge.invoke('plugin:store|set', { path, key, value }),
    );
    unsaved = true;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => void flush(), SAVE_DELAY_MS);
    notify(key);
  };

  return {
    async get(setting) {
      try {
        await writing; // a change made just before is read back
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
