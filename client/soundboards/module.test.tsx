import { act, fireEvent, render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { plugAudio, type AudioPort } from '../core/audio.ts';
import { modules } from '../core/modules/registry.tsx';
import { settings, SETTINGS } from '../core/settings/index.ts';
import { coreStores } from '../core/stores/index.ts';
import { installSoundboards } from './install.ts';
import { Background } from './module.tsx';
import { deliverPlayed, soundPlayer } from './page.ts';
import { FakeAudio } from './testing.ts';

// The module's Background and install on the page's own player.

function plugFake() {
  const audio = new FakeAudio();
  const engine = {
    context: () => audio.ctx,
    bus: () => audio.busNode,
    resume: vi.fn(() => audio.resume()),
    running: () => audio.running(),
    setBusVolume: vi.fn(),
    busVolume: () => 1,
    isDeafened: () => false,
  };
  const port: AudioPort = {
    engine,
    connection: () => ({ phase: 'idle' }),
    heldChannel: () => null,
    subscribe: () => () => {},
  };
  plugAudio(port);
  return { audio, engine };
}

const event = {
  type: 'sound.played' as const,
  channelId: 'c1',
  soundId: 's1',
  userId: 'u2',
  name: 'toeter',
  emoji: null,
  url: '/f/s1.ogg',
  volume: 1,
  durationMs: 1000,
  at: Date.now(),
};

afterEach(() => {
  soundPlayer.store.setState({ plays: {}, blocked: false });
});

describe('the Background', () => {
  it('puts the stored volume on the bus', async () => {
    const { engine } = plugFake();
    settings.set(SETTINGS.soundboardVolume, 1.5);
    const view = render(<Background />);
    await waitFor(() => expect(engine.setBusVolume).toHaveBeenCalledWith('soundboard', 1.5));
    view.unmount();
  });

  it('turns the next press anywhere into an unblock while blocked', async () => {
    const { audio, engine } = plugFake();
    audio.state = 'suspended';
    const view = render(<Background />);
    act(() => soundPlayer.store.setState({ blocked: true }));
    await act(async () => fireEvent.pointerDown(document.body));
    expect(engine.resume).toHaveBeenCalled();
    expect(soundPlayer.store.getState().blocked).toBe(false);
    view.unmount();
  });

  it('hears events while shown and none after its end', async () => {
    plugFake();
    const view = render(<Background />);
    deliverPlayed({ ...event, at: Date.now() });
    expect(soundPlayer.store.getState().plays.s1).toBeDefined();
    view.unmount();
    expect(soundPlayer.store.getState().plays).toEqual({});
    deliverPlayed({ ...event, soundId: 's2', at: Date.now() });
    expect(soundPlayer.store.getState().plays.s2).toBeUndefined();
  });
});

describe('install', () => {
  it('plugs the module and follows sign-out', async () => {
    plugFake();
    installSoundboards();
    expect(modules.soundboard.Background).toBe(Background);
    const store = coreStores().find((s) => s.name === 'soundboards');
    expect(store).toBeDefined();
    const view = render(<Background />);
    store?.applyEvent?.({ ...event, at: Date.now() }, { meId: null, isReading: () => false });
    expect(soundPlayer.store.getState().plays.s1).toBeDefined();
    store?.reset();
    expect(soundPlayer.store.getState().plays).toEqual({});
    view.unmount();
  });
});
