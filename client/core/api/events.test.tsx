import { render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { GatewayEvent } from '@jabberden/contract';
import { plugGateway, type GatewayPort } from '../seams.ts';
import { useRealtimeEvents } from './query.ts';

const listeners = new Set<(event: GatewayEvent) => void>();
const fakeGateway: GatewayPort = {
  start() {},
  stop() {},
  retryNow() {},
  onReady: () => () => {},
  onAny(handler) {
    listeners.add(handler);
    return () => listeners.delete(handler);
  },
  onStatus: () => () => {},
};
const emit = (event: GatewayEvent) => [...listeners].forEach((l) => l(event));

afterEach(() => listeners.clear());

describe('realtime event subscriptions of a screen', () => {
  it('reaches the latest handlers through one subscription, and ends with the screen', () => {
    plugGateway(fakeGateway);
    const seen: string[] = [];
    function Screen({ label }: { label: string }) {
      useRealtimeEvents({ 'sound.played': () => seen.push(`${label}: played`) });
      return null;
    }
    const { rerender, unmount } = render(<Screen label="eerst" />);
    emit({ type: 'sound.played' } as GatewayEvent);
    emit({ type: 'app.released', version: '0.7.0' });
    rerender(<Screen label="daarna" />);
    expect(listeners.size).toBe(1);
    emit({ type: 'sound.played' } as GatewayEvent);
    expect(seen).toEqual(['eerst: played', 'daarna: played']);
    unmount();
    expect(listeners.size).toBe(0);
  });
});
