import type { StageState } from '@jabberden/contract';
import {
  channel,
  me,
  playingStage,
  queueItem,
  snapshot,
  stage,
  T0,
} from '@jabberden/contract/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import type { SessionState } from '../core/session/store.ts';
import { coreStores, NO_CONTEXT } from '../core/stores/registry.ts';
import { acceptStage } from '../core/stores/stages.ts';
import { channelsStoreHooks } from '../core/stores/channels.ts';
import { uiStore } from '../core/stores/ui.ts';
import { startStageHost, type StageHost, type StageHostDeps, type StageVolume } from './host.ts';
import { CAPS, fakeKind } from './testing/fakePlayer.ts';
import { watchStore, type VoiceLink } from './watch.ts';

const ready = (over: Parameters<typeof snapshot>[0] = {}) => {
  const snap = snapshot({ channels: [channel('c1'), channel('c2')], ...over });
  for (const store of coreStores()) store.applyReady?.(snap);
};

function setup(over: Partial<StageHostDeps> = {}) {
  const kind = fakeKind('youtube', CAPS.youtube, { now: () => Date.now() });
  let voice: VoiceLink | null = null;
  const voiceListeners = new Set<() => void>();
  const watching: Array<string | null> = [];
  const invalidated: string[] = [];
  const saved: StageVolume[] = [];
  const session = createStore<SessionState>(
    () => ({ auth: { phase: 'signedIn', token: 't', me: me('u1') } }) as unknown as SessionState,
  );
  const host: StageHost = startStageHost({
    session,
    voice: {
      current: () => voice,
      subscribe: (l) => {
        voiceListeners.add(l);
        return () => voiceListeners.delete(l);
      },
    },
    gateway: { setWatching: (id) => watching.push(id), serverNow: () => Date.now() },
    command: (channelId) => Promise.resolve(stage(channelId, 100)),
    resume: (channelId) => Promise.resolve(stage(channelId, 100)),
    putHistory: () => Promise.resolve(),
    invalidateStageViews: (id) => invalidated.push(id),
    showError: () => {},
    players: () => kind,
    container: () => document.createElement('div'),
    loadVolume: () => Promise.resolve(null),
    saveVolume: (v) => saved.push(v),
    localNow: () => Date.now(),
    ...over,
  });
  const setVoice = (v: VoiceLink | null) => {
    voice = v;
    for (const l of voiceListeners) l();
  };
  return { host, kind, watching, invalidated, saved, setVoice };
}

let running: StageHost | null = null;
const start = (over: Partial<StageHostDeps> = {}) => {
  const t = setup(over);
  running = t.host;
  return t;
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});
afterEach(() => {
  running?.stop();
  running = null;
  for (const store of coreStores()) store.reset();
  uiStore.getState().enterRoom(null);
  vi.useRealTimers();
});

describe('the watched stage', () => {
  it('reports the watch store channel, and the voice channel over it while in voice', () => {
    const t = start();
    ready();
    watchStore.setState({ channelId: 'c1' });
    t.setVoice({ phase: 'connected', channelId: 'c2' });
    t.setVoice({ phase: 'idle', channelId: null });
    expect(t.watching).toEqual(['c1', 'c2', 'c1']);
  });

  it('lets go of a watched channel that is deleted after the first sync', () => {
    start();
    ready();
    watchStore.setState({ channelId: 'c2' });
    channelsStoreHooks.applyEvent?.({ type: 'channel.deleted', channelId: 'c2' }, NO_CONTEXT);
    expect(watchStore.getState().channelId).toBeNull();
  });

  it('a first snapshot without the watched channel clears it too', () => {
    start();
    watchStore.setState({ channelId: 'gone' });
    ready();
    expect(watchStore.getState().channelId).toBeNull();
  });

  it('follows the member own start on the open channel', () => {
    start();
    ready();
    uiStore.getState().enterRoom('c1');
    acceptStage(playingStage('c1', 1, 'q1', { updatedBy: 'u1' }));
    expect(watchStore.getState().channelId).toBe('c1');
  });

  it('stopping reports no watch, clears the watch store and destroys the player', async () => {
    const t = start();
    ready({ stages: [playingStage('c1', 1, 'q1')] });
    watchStore.setState({ channelId: 'c1' });
    await vi.advanceTimersByTimeAsync(0);
    t.host.stop();
    expect(t.watching.at(-1)).toBeNull();
    expect(watchStore.getState().channelId).toBeNull();
    expect(t.kind.last().destroyed).toBe(true);
    expect(t.host.engine.view.getState().phase).toBe('idle');
  });
});

describe('stage states reaching the engine', () => {
  const withItem = (rev: number, itemId: string): StageState =>
    playingStage('c1', rev, itemId, {
      current: queueItem(itemId),
      playback: { status: 'playing', positionMs: 0, anchorMs: T0, rate: 1 },
    });

  it.each([
    ['equal', 3, false],
    ['lower', 2, false],
    ['higher', 4, true],
  ])(
    'a state with a %s rev than the held one (even with another item) loads: %s',
    async (_n, rev, loads) => {
      const t = start();
      ready({ stages: [withItem(3, 'q1')] });
      watchStore.setState({ channelId: 'c1' });
      await vi.advanceTimersByTimeAsync(0);
      const player = t.kind.last();
      acceptStage(withItem(rev, 'q2'));
      await vi.advanceTimersByTimeAsync(0);
      expect(player.calls.filter((c) => c === 'load')).toHaveLength(loads ? 2 : 1);
      expect(t.host.engine.view.getState().itemId).toBe(loads ? 'q2' : 'q1');
    },
  );

  it('marks the stage views stale when the pair of item and status changes', () => {
    const t = start();
    ready({ stages: [withItem(1, 'q1')] });
    acceptStage({ ...withItem(2, 'q1'), queue: [] });
    expect(t.invalidated).toEqual([]);
    acceptStage(withItem(3, 'q2'));
    acceptStage({
      ...withItem(4, 'q2'),
      playback: { status: 'paused', positionMs: 0, anchorMs: T0, rate: 1 },
    });
    expect(t.invalidated).toEqual(['c1', 'c1']);
  });

  it('applies command answers through the stages store', async () => {
    const t = start();
    ready({ stages: [withItem(1, 'q1')] });
    await t.host.commands.skip('c1', 'q1');
    expect(t.host.commands.store.getState().busy).toEqual({});
  });
});

describe('volume', () => {
  it('applies the stored volume to the player and stores committed changes only', async () => {
    const t = start({ loadVolume: () => Promise.resolve({ volume: 0.3, muted: true }) });
    await vi.advanceTimersByTimeAsync(0);
    ready({ stages: [playingStage('c1', 1, 'q1')] });
    watchStore.setState({ channelId: 'c1' });
    expect(t.kind.last().volume).toEqual([0.3, true]);
    t.host.setVolume({ volume: 0.5, muted: true }, false);
    t.host.setVolume({ volume: 0.6, muted: false }, true);
    expect(t.kind.last().volume).toEqual([0.6, false]);
    expect(t.saved).toEqual([{ volume: 0.6, muted: false }]);
  });
});
