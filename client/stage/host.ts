import type { HistoryReportBody, StageCommand, StageState } from '@jabberden/contract';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { meOf } from '../core/session/store.ts';
import type { SessionState } from '../core/session/store.ts';
import { channelsStore } from '../core/stores/channels.ts';
import { connectionStore } from '../core/stores/connection.ts';
import { stagesStore, acceptStage } from '../core/stores/stages.ts';
import { uiStore } from '../core/stores/ui.ts';
import { StageCommands } from './commands.ts';
import { emptyView, StageEngine, type EngineTimers } from './engine.ts';
import type { PlayerRegistry } from './player.ts';
import {
  followsOwnStart,
  voiceChannelOf,
  watchedChannel,
  watchedStore,
  watchStore,
  type VoiceLink,
} from './watch.ts';

// The stage host: runs while a member is signed in. It decides which stage is
// watched, reports it to the gateway, feeds that stage to the engine and keeps
// the member's stage volume.

export interface VoiceSource {
  current(): VoiceLink | null;
  subscribe(listener: () => void): () => void;
}

export interface StageVolume {
  volume: number;
  muted: boolean;
}

export const DEFAULT_VOLUME: StageVolume = Object.freeze({ volume: 0.8, muted: false });

export interface StageHostDeps {
  session: StoreApi<SessionState>;
  voice: VoiceSource;
  gateway: { setWatching(channelId: string | null): void; serverNow(): number };
  command(channelId: string, command: StageCommand): Promise<StageState>;
  resume(channelId: string, playId: string): Promise<StageState>;
  putHistory(body: HistoryReportBody): Promise<unknown>;
  /** Marks a channel's play log, statistics and left-off answer stale. */
  invalidateStageViews(channelId: string): void;
  showError(failure: unknown): void;
  players: PlayerRegistry;
  container(): HTMLElement;
  loadVolume(): Promise<StageVolume | null>;
  saveVolume(volume: StageVolume): void;
  localNow?: () => number;
  timers?: EngineTimers;
}

export interface StageHost {
  readonly engine: StageEngine;
  readonly commands: StageCommands;
  readonly volume: StoreApi<StageVolume>;
  /** Sets the volume; `commit` (slider released, mute toggled) also stores it. */
  setVolume(volume: StageVolume, commit: boolean): void;
  stop(): void;
}

const playPair = (s: StageState | undefined) =>
  s === undefined ? '' : `${s.current?.id ?? ''}|${s.playback.status}`;

export function startStageHost(deps: StageHostDeps): StageHost {
  const engine = new StageEngine({
    serverNow: () => deps.gateway.serverNow(),
    localNow: deps.localNow ?? (() => performance.now()),
    ...(deps.timers ? { timers: deps.timers } : {}),
    players: deps.players,
    container: deps.container,
    command: (channelId, command) => deps.command(channelId, command),
    putHistory: deps.putHistory,
  });
  const commands = new StageCommands({
    command: deps.command,
    resume: deps.resume,
    accept: (state) => void acceptStage(state),
    showError: deps.showError,
  });
  const volume = createStore<StageVolume>(() => ({ ...DEFAULT_VOLUME }));
  let stopped = false;
  let volumeTouched = false;

  const setVolume = (next: StageVolume, commit: boolean) => {
    volumeTouched = true;
    const v = { volume: Math.min(1, Math.max(0, next.volume)), muted: next.muted };
    volume.setState(v, true);
    engine.setVolume(v.volume, v.muted);
    if (commit) deps.saveVolume(v);
  };
  engine.setVolume(DEFAULT_VOLUME.volume, DEFAULT_VOLUME.muted);
  deps.loadVolume().then(
    (stored) => {
      // A change made before the stored value came in wins.
      if (stopped || volumeTouched || stored === null) return;
      volume.setState({ ...stored }, true);
      engine.setVolume(stored.volume, stored.muted);
    },
    () => {},
  );

  let current: string | null = null;
  const sync = () => {
    if (stopped) return;
    const channelId = watchedChannel(deps.voice.current(), watchStore.getState().channelId);
    if (channelId !== current) {
      current = channelId;
      watchedStore.setState({ channelId });
      deps.gateway.setWatching(channelId);
    }
    engine.setStage(
      channelId,
      channelId === null ? null : (stagesStore.getState().stages[channelId] ?? null),
    );
  };

  const offStages = stagesStore.subscribe((next, prev) => {
    const openChannelId = uiStore.getState().openChannelId;
    const watched = watchStore.getState().channelId;
    if (
      openChannelId !== null &&
      followsOwnStart({
        openChannelId,
        meId: meOf(deps.session.getState())?.id ?? null,
        inVoice: voiceChannelOf(deps.voice.current()) !== null,
        watched,
        before: prev.stages[openChannelId],
        after: next.stages[openChannelId],
      })
    )
      watchStore.setState({ channelId: openChannelId });
    for (const [channelId, stage] of Object.entries(next.stages))
      if (
        playPair(stage) !== playPair(prev.stages[channelId]) &&
        prev.stages[channelId] !== undefined
      )
        deps.invalidateStageViews(channelId);
    sync();
  });

  // A watched channel that is gone (after the first sync told us what exists) is let go.
  const dropGone = () => {
    const watched = watchStore.getState().channelId;
    if (
      watched !== null &&
      connectionStore.getState().synced &&
      channelsStore.getState().channels[watched] === undefined
    )
      watchStore.setState({ channelId: null });
  };
  const offChannels = channelsStore.subscribe(dropGone);
  const offConnection = connectionStore.subscribe(dropGone);

  const offWatch = watchStore.subscribe(sync);
  const offVoice = deps.voice.subscribe(sync);
  sync();

  return {
    engine,
    commands,
    volume,
    setVolume,
    stop() {
      if (stopped) return;
      stopped = true;
      offStages();
      offChannels();
      offConnection();
      offWatch();
      offVoice();
      engine.destroy();
      commands.reset();
      deps.gateway.setWatching(null);
      engine.view.setState(emptyView(), true);
      watchStore.setState({ channelId: null });
      watchedStore.setState({ channelId: null });
    },
  };
}
