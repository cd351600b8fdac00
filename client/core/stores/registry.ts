import type { GatewayEventLike } from '../seams.ts';

/**
 * The core stores that follow the gateway: each takes its part of the ready
 * snapshot, may react to events, and is emptied at sign-out.
 */
export interface CoreStoreHooks {
  name: string;
  applyReady?(snapshot: Record<string, unknown>): void;
  applyEvent?(event: GatewayEventLike): void;
  reset(): void;
}

const hooks: CoreStoreHooks[] = [];

export function registerCoreStore(store: CoreStoreHooks): void {
  if (!hooks.some((h) => h.name === store.name)) hooks.push(store);
}

export const coreStores = (): readonly CoreStoreHooks[] => hooks;
