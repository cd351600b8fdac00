import type { StageState } from '@jabberden/contract';
import { createMapStore, entryOf, keyed } from './maps.ts';
import { isNewerStage } from './ordering.ts';
import type { CoreStoreHooks } from './hooks.ts';

// The stage of each channel. Stage states carry a revision: an older one
// arriving late (a slow route answer, say) never replaces a newer one.

interface StagesState {
  stages: Record<string, StageState>;
}

const maps = createMapStore<StagesState>({ stages: {} });

export const stagesStore = maps.store;

/** Stores a stage state from an event or a route answer unless the held one is as new or newer. */
export function acceptStage(stage: StageState): boolean {
  if (!isNewerStage(entryOf(maps.current().stages, stage.channelId), stage)) return false;
  maps.set('stages', stage.channelId, stage);
  return true;
}

export const stagesStoreHooks: CoreStoreHooks = {
  name: 'stages',
  applyReady(snapshot) {
    maps.replace({ stages: keyed(snapshot.stages, 'channelId') });
  },
  applyEvent(event) {
    if (event.type === 'stage.updated') acceptStage(event.stage);
    else if (event.type === 'channel.deleted') maps.remove('stages', event.channelId);
  },
  reset: maps.reset,
};
