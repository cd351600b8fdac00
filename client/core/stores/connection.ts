import { createStore } from 'zustand/vanilla';
import type { GatewayStatus } from '../seams.ts';
import type { CoreStoreHooks } from './hooks.ts';

export interface ConnectionState {
  status: GatewayStatus;
  /** True from the first ready snapshot after sign-in until sign-out; a disconnect keeps it. */
  synced: boolean;
}

const initial: ConnectionState = { status: { state: 'idle' }, synced: false };

export const connectionStore = createStore<ConnectionState>(() => initial);

export const connectionStoreHooks: CoreStoreHooks = {
  name: 'connection',
  applyReady: () => connectionStore.setState({ synced: true }),
  reset: () => connectionStore.setState(initial, true),
};

/** The connection banner (and the settings warning) show while retrying, or reconnecting after the first sync. */
export function bannerShown({ status, synced }: ConnectionState): boolean {
  return status.state === 'waiting' || (status.state === 'connecting' && synced);
}
