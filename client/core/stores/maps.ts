import { createStore, type StoreApi } from 'zustand/vanilla';

// Most core stores are a few maps by id, and most events change one entry.
// Copying a map of a few thousand users on every change made busy evenings
// slow, so a map that the store made itself is changed in place for as long
// as nothing outside the store can hold it, and copied once when something
// may: a read of the state, a subscriber being told, an updater being called.
// Whoever holds a map therefore never sees it change, as if every change copied.

type Maps<S> = { [K in keyof S]: Record<string, unknown> };
type EntryOf<M> = M extends Record<string, infer V> ? V : never;

/** Sets an own entry; an id such as "__proto__" is an entry like any other, not the prototype. */
export function setOwn<T>(map: Record<string, T>, key: string, value: T): void {
  if (key === '__proto__')
    Object.defineProperty(map, key, {
      value,
      enumerable: true,
      writable: true,
      configurable: true,
    });
  else map[key] = value;
}

/** The entry of an id; an inherited name such as "constructor" is no entry. */
export function entryOf<T>(map: Record<string, T>, key: string): T | undefined {
  return Object.hasOwn(map, key) ? map[key] : undefined;
}

/** A map keyed by one field of each record. */
export function keyed<T, K extends keyof T>(list: readonly T[], key: K): Record<string, T> {
  const out: Record<string, T> = {};
  for (const item of list) setOwn(out, item[key] as unknown as string, item);
  return out;
}

function copyOf<T>(map: Record<string, T>): Record<string, T> {
  const out: Record<string, T> = {};
  for (const k of Object.keys(map)) setOwn(out, k, map[k]!);
  return out;
}

/**
 * Calls `seen` whenever the state may reach somebody outside the store: a read,
 * a subscriber being told (a new one is later told the state held now as the
 * previous one), a change from outside. Returns the store's own unwatched read
 * and write, for the store's code alone.
 */
export function watchReads<S>(
  store: StoreApi<S>,
  seen: () => void,
): { current: () => S; put: StoreApi<S>['setState'] } {
  const { getState: current, setState: put, subscribe } = store;
  store.getState = () => {
    seen();
    return current();
  };
  store.subscribe = (listener) => {
    seen();
    return subscribe((state, previous) => {
      seen();
      listener(state, previous);
    });
  };
  store.setState = ((...args: Parameters<typeof put>) => {
    seen();
    put(...args);
  }) as typeof put;
  return { current, put };
}

interface MapEdit<S> {
  /** Adds the entry at the end, or replaces it in place. */
  set<K extends keyof S>(map: K, id: string, value: EntryOf<S[K]>): void;
  /** Removes the entry, if there is one. */
  remove<K extends keyof S>(map: K, id: string): void;
}

interface MapStore<S> {
  /** The store that screens and other modules read and subscribe to. */
  readonly store: StoreApi<S>;
  /** The state for the store's own reads: not handed out, so it does not count as seen. */
  current(): S;
  /** Makes the changes as one state change; when none was made, nothing happens. */
  edit(change: (edit: MapEdit<S>) => void): void;
  /** One `set` or `remove` as a state change of its own. */
  set<K extends keyof S>(map: K, id: string, value: EntryOf<S[K]>): void;
  remove<K extends keyof S>(map: K, id: string): void;
  /** Replaces the whole state (a ready snapshot) with maps built for this call alone. */
  replace(state: S): void;
  /** Back to the initial state (sign-out). */
  reset(): void;
}

export function createMapStore<S extends Maps<S>>(initial: S): MapStore<S> {
  const store = createStore<S>(() => initial);
  // Maps made here that nothing outside has been handed since (a store has only a few).
  let unseen: object[] = [];
  const { current, put } = watchReads(store, () => {
    if (unseen.length > 0) unseen = [];
  });

  const edit = (change: (edit: MapEdit<S>) => void) => {
    const changed: Partial<Record<keyof S, Record<string, unknown>>> = {};
    let any = false;
    const mapOf = (key: keyof S): Record<string, unknown> => changed[key] ?? current()[key];
    const draft = (key: keyof S): Record<string, unknown> => {
      let map = mapOf(key);
      if (!unseen.includes(map)) {
        map = copyOf(map);
        unseen.push(map);
      }
      changed[key] = map;
      any = true;
      return map;
    };
    change({
      set: (key, id, value) => setOwn(draft(key), id, value),
      remove: (key, id) => {
        if (Object.hasOwn(mapOf(key), id)) delete draft(key)[id];
      },
    });
    if (any) put(changed as Partial<S>);
  };

  return {
    store,
    current,
    edit,
    set: (key, id, value) => edit((e) => e.set(key, id, value)),
    remove: (key, id) => edit((e) => e.remove(key, id)),
    replace(state) {
      unseen = Object.values(state);
      put(state, true);
    },
    reset() {
      // The initial maps are shared with every later reset: never the store's to change.
      unseen = [];
      put(initial, true);
    },
  };
}
