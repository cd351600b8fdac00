import type { StageState } from '@jabberden/contract';
import {
  channel,
  dumpertItem,
  playingStage,
  queueItem,
  stage,
  T0,
  user,
  youtubeItem,
} from '@jabberden/contract/testing';
import { QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import { gatewayClient } from '../../core/gateway/index.ts';
import { queryClient } from '../../core/query.ts';
import { channelsStore } from '../../core/stores/channels.ts';
import { connectionStore } from '../../core/stores/connection.ts';
import { stagesStore } from '../../core/stores/stages.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { usersStore } from '../../core/stores/users.ts';
import { watchersStore } from '../../core/stores/watchers.ts';
import { StageCommands } from '../commands.ts';
import { emptyView, type EngineView } from '../engine.ts';
import { DEFAULT_VOLUME, type StageHost, type StageVolume } from '../host.ts';
import { plugVoiceSource } from '../seams.ts';
import { watchedStore, watchStore, type VoiceLink } from '../watch.ts';
import { hostStore } from './running.ts';
import { StageArea } from './StageArea.tsx';

// The stage area against the core stores, with a stand-in engine and real commands.

let voice: VoiceLink | null = null;
const voiceListeners = new Set<() => void>();
plugVoiceSource({
  current: () => voice,
  subscribe: (l) => {
    voiceListeners.add(l);
    return () => voiceListeners.delete(l);
  },
});
const setVoice = (v: VoiceLink | null) => {
  voice = v;
  for (const l of voiceListeners) l();
};

function fakeHost() {
  const sent: Array<[string, unknown]> = [];
  const command = vi.fn(async (channelId: string, cmd: unknown): Promise<StageState> => {
    sent.push([channelId, cmd]);
    return stagesStore.getState().stages[channelId]!;
  });
  const commands = new StageCommands({
    command: command as never,
    resume: vi.fn() as never,
    accept: () => {},
    showError: () => {},
  });
  const view = createStore<EngineView>(() => emptyView());
  const volume = createStore<StageVolume>(() => ({ ...DEFAULT_VOLUME }));
  const host = {
    engine: { view, catchUp: vi.fn(), retry: vi.fn() },
    commands,
    volume,
    setVolume: vi.fn((v: StageVolume) => volume.setState(v, true)),
    stop: () => {},
  } as unknown as StageHost;
  return { host, sent, view, volume };
}

const put = (...stages: StageState[]) =>
  stagesStore.setState({ stages: Object.fromEntries(stages.map((s) => [s.channelId, s])) });

beforeEach(() => {
  vi.spyOn(gatewayClient, 'serverNow').mockReturnValue(T0 + 10_000);
  channelsStore.setState({
    channels: { a: channel('a', { name: 'alfa' }), b: channel('b', { name: 'beta' }) },
  });
  usersStore.setState({
    users: { u1: user('u1', { displayName: 'Ank' }), u2: user('u2', { displayName: 'Bas' }) },
  });
  connectionStore.setState({ status: { state: 'ready' }, synced: true });
  uiStore.setState({ roomTab: 'chat', sidePanel: null });
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  setVoice(null);
  watchStore.setState({ channelId: null });
  watchedStore.setState({ channelId: null });
  stagesStore.setState({ stages: {} });
  watchersStore.setState({ watchers: {} });
  hostStore.setState({ host: null });
});

function show(channelId: string, watched: string | null) {
  const h = fakeHost();
  hostStore.setState({ host: h.host });
  watchedStore.setState({ channelId: watched });
  render(
    <QueryClientProvider client={queryClient}>
      <section aria-label="Podium">
        <StageArea channelId={channelId} collapsed={false} />
      </section>
    </QueryClientProvider>,
  );
  return h;
}

describe('which stage the area shows', () => {
  it('shows the voice room’s stage in another room, with the way back and no offer to watch', () => {
    setVoice({ phase: 'connected', channelId: 'a' });
    put(
      playingStage('a', 1, 'qa'),
      playingStage('b', 1, 'qb', { current: queueItem('qb', { media: dumpertItem() }) }),
    );
    show('b', 'a');
    expect(screen.getByRole('link', { name: youtubeItem().title })).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Terug naar #alfa' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Kijk mee/ })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Niet meer meekijken' })).toBeNull();
  });

  it('offers a member out of voice who watches A to watch B, where B plays', () => {
    watchStore.setState({ channelId: 'a' });
    put(playingStage('a', 1, 'qa'), playingStage('b', 1, 'qb'));
    show('b', 'a');
    expect(screen.getByRole('button', { name: 'Niet meer meekijken' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Kijk mee in beta' }));
    expect(watchStore.getState().channelId).toBe('b');
  });

  it('tells who watches, in the service’s order, skipping unknown ids', () => {
    put(playingStage('a', 1, 'qa'));
    watchersStore.setState({ watchers: { a: ['u2', 'ghost', 'u1'] } });
    show('a', 'a');
    expect(screen.getByRole('img', { name: 'Bas en Ank kijken mee' })).toBeTruthy();
  });

  it('offers to go on with the queue when nothing plays', () => {
    put(stage('a', 2, { queue: [queueItem('q1'), queueItem('q2')] }));
    const { sent } = show('a', null);
    expect(screen.getByText('Er staan nog 2 items klaar')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Verder met de wachtrij' }));
    expect(sent).toEqual([['a', { type: 'resume' }]]);
  });

  it('drops the queue tab when the last item leaves the stage', () => {
    put(playingStage('a', 1, 'qa', { queue: [queueItem('q1')] }));
    show('a', 'a');
    expect(screen.getByRole('button', { name: 'Wachtrij · 1 item' })).toBeTruthy();
    act(() => put(stage('a', 2)));
    expect(screen.queryByRole('button', { name: /^Wachtrij/ })).toBeNull();
  });
});

describe('the transport bar', () => {
  it('is disabled while the realtime connection is offline', () => {
    put(playingStage('a', 1, 'qa'));
    show('a', 'a');
    const pause = screen.getByRole('button', {
      name: 'Pauzeren, voor iedereen',
    }) as HTMLButtonElement;
    expect(pause.disabled).toBe(false);
    act(() => connectionStore.setState({ status: { state: 'waiting', attempt: 1, retryAt: 0 } }));
    expect(pause.disabled).toBe(true);
    expect(
      (screen.getByRole('button', { name: 'Overslaan, voor iedereen' }) as HTMLButtonElement)
        .disabled,
    ).toBe(true);
  });

  it('sends one seek 400 ms after the last of held arrow presses, 5 s further per press', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    put(
      playingStage('a', 1, 'qa', {
        playback: { status: 'paused', positionMs: 20_000, anchorMs: T0, rate: 1 },
      }),
    );
    const { sent } = show('a', 'a');
    const slider = screen.getByRole('slider', { name: 'Positie, voor iedereen' });
    for (let i = 0; i < 3; i++) {
      fireEvent.keyDown(slider, { key: 'ArrowRight' });
      act(() => vi.advanceTimersByTime(300));
    }
    expect(sent).toEqual([]);
    expect(slider.getAttribute('aria-valuetext')).toBe('35 seconden van 3 minuten en 33 seconden');
    await act(async () => vi.advanceTimersByTime(400));
    expect(sent).toEqual([['a', { type: 'seek', itemId: 'qa', positionMs: 35_000 }]]);
  });

  it('cannot be keyed with an unknown duration', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    put(playingStage('a', 1, 'qa', { current: queueItem('qa', { media: dumpertItem() }) }));
    const { sent } = show('a', 'a');
    // A stream's bar lies on the (here unplaced, so hidden) stage surface.
    const slider = screen.getByRole('slider', { name: 'Positie, voor iedereen', hidden: true });
    expect(slider.getAttribute('aria-disabled')).toBe('true');
    fireEvent.keyDown(slider, { key: 'End' });
    await act(async () => vi.advanceTimersByTime(1000));
    expect(sent).toEqual([]);
  });

  it('mutes, and unmutes a volume of 0 to a half', () => {
    put(playingStage('a', 1, 'qa'));
    const { host, volume } = show('a', 'a');
    fireEvent.click(screen.getByRole('button', { name: 'Geluid uit' }));
    expect(host.setVolume).toHaveBeenLastCalledWith({ volume: 0.8, muted: true }, true);
    act(() => volume.setState({ volume: 0, muted: false }, true));
    fireEvent.click(screen.getByRole('button', { name: 'Geluid aan' }));
    expect(host.setVolume).toHaveBeenLastCalledWith({ volume: 0.5, muted: false }, true);
  });
});

describe('the status over the picture', () => {
  it('shows a failure with its title, message and retry', () => {
    put(playingStage('a', 1, 'qa', { current: queueItem('qa', { media: dumpertItem() }) }));
    const { view, host } = show('a', 'a');
    act(() =>
      view.setState({
        ...emptyView('a'),
        itemId: 'qa',
        phase: 'failed',
        error: { code: 'network', message: 'Deze video komt hier niet binnen.' },
      }),
    );
    const alert = within(document.body).getByRole('alert', { hidden: true });
    expect(alert.textContent).toContain('Hij komt niet binnen');
    expect(alert.textContent).toContain('De rest kijkt gewoon verder.');
    fireEvent.click(within(alert).getByRole('button', { name: 'Opnieuw proberen', hidden: true }));
    expect(host.engine.retry).toHaveBeenCalled();
  });
});
