import type { HistoryReportBody, StageCommand, StageState } from '@jabberden/contract';
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { api } from '../core/api/index.ts';
import { gatewayClient } from '../core/gateway/index.ts';
import { modules, type FeatureModules } from '../core/modules/registry.tsx';
import { queryClient } from '../core/query.ts';
import { sessionStore } from '../core/session/index.ts';
import { SETTINGS, settings } from '../core/settings/index.ts';
import { toast } from '../core/ui/toast/toasts.ts';
import { startStageHost, type StageHost } from './host.ts';
import { currentVoiceSource, pictureContainer, playerRegistry } from './seams.ts';
import { watchedStore } from './watch.ts';

// The `stage` module's entry. The stage area, its controls and the queue come
// later; until then the registry's stand-ins stay and only the engine runs.

let host: StageHost | null = null;

/** The running stage host (for the stage area's controls), or null. */
export const currentStageHost = (): StageHost | null => host;

const STAGE_VIEWS = new Set(['stage.log', 'stage.stats', 'stage.leftOff']);

function invalidateStageViews(channelId: string): void {
  void queryClient.invalidateQueries({
    predicate: (query) => {
      const [name, input] = query.queryKey as [unknown, { params?: { id?: unknown } } | undefined];
      return typeof name === 'string' && STAGE_VIEWS.has(name) && input?.params?.id === channelId;
    },
  });
}

function start(): StageHost {
  return startStageHost({
    session: sessionStore,
    voice: currentVoiceSource(),
    gateway: gatewayClient,
    command: (channelId: string, command: StageCommand): Promise<StageState> =>
      api('stage.command', { params: { id: channelId }, body: command }),
    resume: (channelId: string, playId: string): Promise<StageState> =>
      api('stage.resume', { params: { id: channelId }, body: { playId } }),
    putHistory: (body: HistoryReportBody) => api('history.put', { body }),
    invalidateStageViews,
    showError: (failure) => toast.error({ failure }),
    players: playerRegistry.lookup,
    container: pictureContainer,
    loadVolume: () => settings.get(SETTINGS.stageVolume),
    saveVolume: (volume) => settings.set(SETTINGS.stageVolume, volume),
  });
}

/** Runs while the signed-in shell is shown. */
export function Background() {
  useEffect(() => {
    const running = start();
    host = running;
    return () => {
      running.stop();
      if (host === running) host = null;
    };
  }, []);
  return null;
}

/** The channel whose stage the member watches, or null. */
export function useWatchedChannel(): string | null {
  return useStore(watchedStore, (s) => s.channelId);
}

/** The module entry for `plugModule('stage', …)`: the Background over the current screens. */
export function stageModule(): FeatureModules['stage'] {
  return { ...modules.stage, Background, useWatchedChannel };
}
