import { channelsStoreHooks } from './channels.ts';
import { connectionStoreHooks } from './connection.ts';
import type { CoreStoreHooks } from './hooks.ts';
import { stagesStoreHooks } from './stages.ts';
import { settingsSectionStoreHooks } from './ui.ts';
import { usersStoreHooks } from './users.ts';
import { voiceStoreHooks } from './voice.ts';
import { watchersStoreHooks } from './watchers.ts';

export { NO_CONTEXT, type CoreStoreHooks, type EventContext } from './hooks.ts';

// The stores that follow the gateway and empty at sign-out, in the order events reach
// them: the core stores first, then those of features, in the order they were installed.
// The UI store is not among them: the layout survives sign-out.
let stores: readonly CoreStoreHooks[] = [
  usersStoreHooks,
  channelsStoreHooks,
  voiceStoreHooks,
  stagesStoreHooks,
  watchersStoreHooks,
  connectionStoreHooks,
  settingsSectionStoreHooks,
];

/** Adds a feature's store after the core stores; its install calls this once, at start-up. */
export function registerCoreStore(store: CoreStoreHooks): void {
  if (stores.some((s) => s.name === store.name)) return;
  stores = [...stores, store];
}

export const coreStores = (): readonly CoreStoreHooks[] => stores;
