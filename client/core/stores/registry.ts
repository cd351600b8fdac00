import type { GatewayEvent, ReadySnapshot } from '@jabberden/contract';

/** What the event dispatch tells the stores besides the event itself. */
export interface EventContext {
  /** The signed-in account's id, when known. */
  meId: string | null;
  /** Whether the member is reading that channel right now (its newest messages on screen, window in front). */
  isReading(channelId: string): boolean;
}

/**
 * The core stores that follow the gateway: each takes its part of the ready
 * snapshot, may react to events, and is emptied at sign-out.
 */
export interface CoreStoreHooks {
  name: string;
  applyReady?(snapshot: ReadySnapshot): void;
  applyEvent?(event: GatewayEvent, context: EventContext): void;
  reset(): void;
}

/** For applying a record as an event outside the dispatch: nobody in particular saw it. */
export const NO_CONTEXT: EventContext = { meId: null, isReading: () => false };

// Events reach the stores in this order, whatever order their modules load in.
const ORDER = ['users', 'channels', 'voice', 'stages', 'watchers', 'connection'];
const rank = (name: string) => {
  const i = ORDER.indexOf(name);
  return i < 0 ? ORDER.length : i;
};

const hooks: CoreStoreHooks[] = [];

export function registerCoreStore(store: CoreStoreHooks): void {
  if (hooks.some((h) => h.name === store.name)) return;
  hooks.push(store);
  hooks.sort((a, b) => rank(a.name) - rank(b.name));
}

export const coreStores = (): readonly CoreStoreHooks[] => hooks;

/** A copy of a map without one key; the same object when the key is absent. */
export function without<T>(map: Record<string, T>, key: string): Record<string, T> {
  if (!(key in map)) return map;
  const { [key]: _gone, ...rest } = map;
  return rest;
}

/** Sets an own entry; an id such as "__proto__" is an entry like any other, not the prototype. */
function setOwn<T>(map: Record<string, T>, key: string, value: T): void {
  if (key === '__proto__')
    Object.defineProperty(map, key, {
      value,
      enumerable: true,
      writable: true,
      configurable: true,
    });
  else map[key] = value;
}

/**
 * A copy of a map with one entry set (added at the end, or replaced in place).
 * Copied key by key: for a map of a few thousand entries, such as the users,
 * that takes about half the time of an object spread.
 */
export function withEntry<T>(map: Record<string, T>, key: string, value: T): Record<string, T> {
  const out: Record<string, T> = {};
  for (const k of Object.keys(map)) setOwn(out, k, map[k]!);
  setOwn(out, key, value);
  return out;
}

/** A map keyed by one field of each record. */
export function keyed<T, K extends keyof T>(list: readonly T[], key: K): Record<string, T> {
  const out: Record<string, T> = {};
  for (const item of list) setOwn(out, item[key] as unknown as string, item);
  return out;
}
