import type { HistoryReportBody, StageCommand, StageState } from '@jabberden/contract';
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { bridge } from '../core/bridge/index.ts';
import { lazyScreen } from '../core/modules/lazyScreen.tsx';
import { Placeholder, PlaceholderBlock } from '../core/ui/Placeholder.tsx';
import { api, invalidateRoute } from '../core/api/index.ts';
import { gatewayClient } from '../core/gateway/index.ts';
import { modules, type ChannelProps, type FeatureModules } from '../core/modules/registry.tsx';
import { queryClient } from '../core/query.ts';
import { sessionStore } from '../core/session/index.ts';
import { SETTINGS, settings } from '../core/settings/index.ts';
import { toast } from '../core/ui/toast/toasts.ts';
import { startStageHost, type StageHost } from './host.ts';
import { hostStore } from './area/running.ts';
import { configureSurface, stageSurface } from './area/surface.ts';
import { currentVoiceSource, pictureContainer, playerRegistry, plugPicture } from './seams.ts';
import { watchedStore } from './watch.ts';

// The `stage` module's entry: the engine's host while the shell is shown, the stage
// area and the queue panel (both loaded with the signed-in screens, lazily).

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
    // The member's own history changes only here: the library's marks follow it.
    putHistory: (body: HistoryReportBody) =>
      api('history.put', { body }).then((answer) => {
        void invalidateRoute(queryClient, 'history.list');
        return answer;
      }),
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
    hostStore.setState({ host: running });
    return () => {
      running.stop();
      if (host === running) {
        host = null;
        hostStore.setState({ host: null });
      }
    };
  }, []);
  return null;
}

/** The channel whose stage the member watches, or null. */
export function useWatchedChannel(): string | null {
  return useStore(watchedStore, (s) => s.channelId);
}

const Stage = lazyScreen<ChannelProps & { collapsed: boolean }>(
  async () => ({ default: (await import('./area/StageArea.tsx')).StageArea }),
  <Placeholder label="Podium laden" bars={2} />,
);
const Details = lazyScreen<ChannelProps & { tab: string }>(
  async () => ({ default: (await import('./queue/QueuePanel.tsx')).StageDetails }),
  <PlaceholderBlock />,
);

/** The module entry for `plugModule('stage', …)`. */
export function stageModule(): FeatureModules['stage'] {
  // The players mount into the stage surface's picture layer.
  configureSurface({
    ...(bridge.isHost ? { frameCursor: (idle: boolean | null) => bridge.frameCursor(idle) } : {}),
    appRoot: () => document.getElementById('root'),
  });
  plugPicture(() => stageSurface().picture);
  return { ...modules.stage, Background, Stage, Details, useWatchedChannel };
}
