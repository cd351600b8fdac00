// Page local storage under the `jabberden.` prefix. Keys of the former
// `pellow.` prefix are found on read and moved once.

const PREFIX = 'jabberden.';
const LEGACY_PREFIX = 'pellow.';

function legacyKey(key: string): string | null {
  return key.startsWith(PREFIX) ? LEGACY_PREFIX + key.slice(PREFIX.length) : null;
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null; // storage can be switched off; reading the property then throws
  }
}

/** Reads a key, moving a legacy item over. Throws only when storage itself fails. */
export function readStrict(key: string): string | null {
  const store = storage();
  if (!store) throw new Error('local storage is not available');
  const value = store.getItem(key);
  if (value !== null) return value;
  const legacy = legacyKey(key);
  if (legacy === null) return null;
  const old = store.getItem(legacy);
  if (old === null) return null;
  try {
    store.setItem(key, old);
    store.removeItem(legacy);
  } catch {
    // the value is still good; the move is retried on the next read
  }
  return old;
}

/** Writes a key and drops its legacy item. Throws when storage fails. */
export function writeStrict(key: string, value: string): void {
  const store = storage();
  if (!store) throw new Error('local storage is not available');
  store.setItem(key, value);
  const legacy = legacyKey(key);
  if (legacy !== null) store.removeItem(legacy);
}

export function readLocal(key: string): string | null {
  try {
    return readStrict(key);
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    writeStrict(key, value);
  } catch {
    // a lost write of a preference is not worth bothering anyone about
  }
}

export function removeLocal(key: string): void {
  const store = storage();
  if (!store) return;
  const legacy = legacyKey(key);
  try {
    if (legacy !== null) store.removeItem(legacy);
  } catch {
    // ignored, like every storage failure on delete
  }
  try {
    store.removeItem(key);
  } catch {
    // ignored
  }
}
