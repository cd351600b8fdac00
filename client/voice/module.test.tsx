import type { GatewayEvent } from '@jabberden/contract';
import { render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { gatewayClient } from '../core/gateway/index.ts';
import { voiceController } from './index.ts';
import { Background } from './module.tsx';

afterEach(() => vi.restoreAllMocks());

describe('the voice module Background', () => {
  it('runs the controller while shown and passes on ready and deleted channels', async () => {
    let onEvent: ((e: GatewayEvent) => void) | null = null;
    let onReady: (() => void) | null = null;
    vi.spyOn(gatewayClient, 'onAny').mockImplementation((h) => {
      onEvent = h;
      return () => (onEvent = null);
    });
    vi.spyOn(gatewayClient, 'onReady').mockImplementation((h) => {
      onReady = h as () => void;
      return () => (onReady = null);
    });
    const gone = vi.spyOn(voiceController, 'channelGone');
    const ready = vi.spyOn(voiceController, 'serverReady');

    const view = render(<Background />);
    await waitFor(() => expect(voiceController.store.getState().loaded).toBe(true));
    onEvent!({ type: 'channel.deleted', channelId: 'c9' } as GatewayEvent);
    onReady!();
    expect(gone).toHaveBeenCalledWith('c9');
    expect(ready).toHaveBeenCalledTimes(1);

    view.unmount();
    expect(voiceController.store.getState().loaded).toBe(false);
    expect(onEvent).toBeNull();
    expect(onReady).toBeNull();
  });
});
