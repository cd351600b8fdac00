import { render, renderHook } from '@testing-library/react';
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { gatewayClient } from '../core/gateway/index.ts';
import { modules } from '../core/modules/registry.tsx';
import { Background, currentStageHost, stageModule, useWatchedChannel } from './module.tsx';
import { watchStore } from './watch.ts';

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the stage module', () => {
  it('starts the stage host with the shell and stops it with a null watch', () => {
    const setWatching = vi.spyOn(gatewayClient, 'setWatching');
    const view = render(<Background />);
    const host = currentStageHost();
    expect(host).not.toBeNull();
    act(() => watchStore.setState({ channelId: 'c1' }));
    expect(setWatching).toHaveBeenLastCalledWith('c1');
    view.unmount();
    expect(currentStageHost()).toBeNull();
    expect(setWatching).toHaveBeenLastCalledWith(null);
    expect(watchStore.getState().channelId).toBeNull();
    expect(host?.engine.view.getState()).toMatchObject({ phase: 'idle', channelId: null });
  });

  it('tells the watched channel through its hook', () => {
    render(<Background />);
    const { result } = renderHook(() => useWatchedChannel());
    expect(result.current).toBeNull();
    act(() => watchStore.setState({ channelId: 'c2' }));
    expect(result.current).toBe('c2');
  });

  it('fills the stage entry with its Background and hook', () => {
    const entry = stageModule();
    expect(entry.Background).toBe(Background);
    expect(entry.useWatchedChannel).toBe(useWatchedChannel);
  });
});

describe('the stage module’s screens', () => {
  it('plugs the stage area and the queue panel, and the players’ place on the stage surface', async () => {
    const { pictureContainer } = await import('./seams.ts');
    const { stageSurface } = await import('./area/surface.ts');
    const entry = stageModule();
    expect(entry.Stage).not.toBe(modules.stage.Stage);
    expect(entry.Details).not.toBe(modules.stage.Details);
    expect(pictureContainer()).toBe(stageSurface().picture);
    expect(stageSurface().element.parentElement).toBe(document.body);
  });
});
