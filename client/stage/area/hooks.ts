import type { StageState } from '@jabberden/contract';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useStore } from 'zustand';
import { resolveAssetUrl } from '../../core/api/index.ts';
import { useSession } from '../../core/session/index.ts';
import { connectionStore } from '../../core/stores/connection.ts';
import { stagesStore } from '../../core/stores/stages.ts';
import type { CommandsState } from '../commands.ts';
import { emptyView, type EngineView } from '../engine.ts';
import type { StageHost } from '../host.ts';
import { currentVoiceSource } from '../seams.ts';
import { voiceChannelOf } from '../watch.ts';
import { DEFAULT_VOLUME, type StageVolume } from '../host.ts';
import { createStore } from 'zustand/vanilla';

// Hooks the stage area and the queue panel share.

/** Whether the realtime connection is up: stage commands are offered only then. */
export const useOnline = (): boolean =>
  useStore(connectionStore, (s) => s.status.state === 'ready');

export const useStage = (channelId: string | null): StageState | undefined =>
  useStore(stagesStore, (s) => (channelId === null ? undefined : s.stages[channelId]));

/** The member's voice channel, or null when not in voice. */
export function useVoiceChannel(): string | null {
  const source = currentVoiceSource();
  return useSyncExternalStore(
    (listener) => source.subscribe(listener),
    () => voiceChannelOf(source.current()),
  );
}

const EMPTY_VIEW = createStore<EngineView>(() => emptyView());
const NO_VOLUME = createStore<StageVolume>(() => DEFAULT_VOLUME);
const NO_COMMANDS = createStore<CommandsState>(() => ({ busy: {}, pendingSeeks: {} }));

export const useEngineView = (host: StageHost | null): EngineView =>
  useStore(host?.engine.view ?? EMPTY_VIEW);

export const useVolume = (host: StageHost | null): StageVolume =>
  useStore(host?.volume ?? NO_VOLUME);

export function useCommands(host: StageHost | null) {
  return useStore(host?.commands.store ?? NO_COMMANDS);
}

/** Renders again on every animation frame while `on`; answers the frame's time. */
export function useFrame(on: boolean): number {
  const [t, setT] = useState(0);
  useEffect(() => {
    if (!on) return;
    let frame = requestAnimationFrame(function step(now) {
      setT(now);
      frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, [on]);
  return t;
}

/** A thumbnail's address as the page loads it, or null. */
export function useThumb(url: string | null | undefined): string | null {
  const server = useSession((s) => s.server);
  if (!url) return null;
  const resolved = resolveAssetUrl(server, url);
  return resolved === 'about:blank' ? null : resolved;
}

/** Whether the element is narrower than `px` (0 until measured counts as wide). */
export function useNarrow(ref: { current: HTMLElement | null }, px: number): boolean {
  const [narrow, setNarrow] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => {
      const w = el.getBoundingClientRect().width;
      setNarrow(w > 0 && w < px);
    });
    ro.observe(el);
    return () => ro.disconnect();
  }, [ref, px]);
  return narrow;
}
