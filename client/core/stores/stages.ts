import type { StageState } from '@jabberden/contract';
import { createStore } from 'zustand/vanilla';
import { isNewerStage } from './ordering.ts';
import { keyed, registerCoreStore, withEntry, without } from './registry.ts';

// The stage of each channel. Stage states carry a revision: an older one
// arriving late (a slow route answer, say) never replaces a newer one.

export interface StagesState {
  stages: Record<string, StageState>;
}

const initial: StagesState = { stages: {} };

export const stagesStore = createStore<StagesState>(() => initial);

/** Stores a stage state from an event or a route answer unless the held one is as new or newer. */
export function acceptStage(stage: StageState): boolean {
  if (!isNewerStage(stagesStore.getState().stages[stage.channelId], stage)) return false;
  stagesStore.setState((s) => ({ stages: withEntry(s.stages, stage.channelId, stage) }));
  return true;
}

registerCoreStore({
  name: 'stages',
  applyReady(snapshot) {
    stagesStore.setState({ stages: keyed(snapshot.stages, 'channelId') }, true);
  },
  applyEvent(event) {
    if (event.type === 'stage.updated') acceptStage(event.stage);
    else if (event.type === 'channel.deleted') {
      stagesStore.setState((s) => {
        const stages = without(s.stages, event.channelId);
        return stages === s.stages ? s : { stages };
      });
    }
  },
  reset: () => stagesStore.setState(initial, true),
});
