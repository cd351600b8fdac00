import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { plugGateway, type GatewayPort } from '../seams.ts';
import { connectionStore } from '../stores/connection.ts';
import { ConnectionBanner } from './ConnectionBanner.tsx';

afterEach(() => {
  vi.useRealTimers();
  connectionStore.setState({ status: { state: 'idle' }, synced: false });
});

describe('the connection banner', () => {
  it('counts down in whole seconds, never below 1, and retries on request', () => {
    vi.useFakeTimers();
    const retryNow = vi.fn();
    plugGateway({ retryNow } as unknown as GatewayPort);
    connectionStore.setState({
      synced: true,
      status: { state: 'waiting', attempt: 4, retryAt: Date.now() + 2100 },
    });
    const { container } = render(<ConnectionBanner />);
    const text = () => container.querySelector('.banner')?.textContent ?? null;
    const live = () => screen.getByRole('status').textContent;

    expect(text()).toContain('Geen verbinding met de server. Over 3 s proberen we het opnieuw.');
    expect(live()).toBe('Geen verbinding met de server.');
    act(() => void vi.advanceTimersByTime(1000));
    expect(text()).toContain('Over 2 s');
    expect(live()).toBe('Geen verbinding met de server.');
    act(() => void vi.advanceTimersByTime(1000));
    expect(text()).toContain('Over 1 s');
    act(() => void vi.advanceTimersByTime(1500)); // past the retry time, still waiting
    expect(text()).toContain('Over 1 s');

    // A new pause shows at once, not at the next redraw.
    act(() => void vi.advanceTimersByTime(250));
    act(() =>
      connectionStore.setState({
        status: { state: 'waiting', attempt: 5, retryAt: Date.now() + 8900 },
      }),
    );
    expect(text()).toContain('Over 9 s');

    fireEvent.click(screen.getByRole('button', { name: 'Nu proberen' }));
    expect(retryNow).toHaveBeenCalledTimes(1);

    // Another attempt is no new outage: the live region says nothing new.
    act(() => connectionStore.setState({ status: { state: 'connecting', attempt: 5 } }));
    expect(text()).toBe('Verbinding maken met de server…');
    expect(live()).toBe('Geen verbinding met de server.');
    act(() => connectionStore.setState({ status: { state: 'ready' } }));
    expect(text()).toBeNull();
    expect(live()).toBe('');
  });
});
