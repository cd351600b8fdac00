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
