import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { gatewayClient } from '../gateway/index.ts';
import { channelsStore } from '../stores/channels.ts';
import { connectionStore } from '../stores/connection.ts';
import { channel, presence, user, voiceRoom } from '@jabberden/contract/testing';
import { usersStore } from '../stores/users.ts';
import { voiceRoomsStore } from '../stores/voice.ts';
import { MembersPanel } from './MembersPanel.tsx';

// The member actions of each row send their changes through the query cache.
const wrapper = ({ children }: { children: ReactNode }) => (
  <QueryClientProvider client={new QueryClient()}>{children}</QueryClientProvider>
);

afterEach(() => {
  vi.restoreAllMocks();
  usersStore.setState({ users: {}, presence: {} }, true);
  voiceRoomsStore.setState({ rooms: {} }, true);
  channelsStore.setState({ channels: {}, readStates: {} }, true);
  connectionStore.setState({ status: { state: 'idle' }, synced: false }, true);
});

describe('members panel', () => {
  it('waits for the first sync, then follows the stores live', () => {
    render(<MembersPanel />, { wrapper });
    expect(screen.getByRole('status', { name: 'Leden laden' }).getAttribute('aria-busy')).toBe(
      'true',
    );

    act(() => connectionStore.setState({ synced: true }));
    expect(screen.getByText('Nog niemand hier')).toBeTruthy();

    act(() => {
      channelsStore.setState({ channels: { c2: channel('c2', { name: 'muziek' }) } });
      usersStore.setState({
        users: {
          a: user('a', { displayName: 'Anna', role: 'admin' }),
          b: user('b', { displayName: 'Bram', username: 'bram' }),
        },
        presence: {
          a: presence('a'),
          b: presence('b', false, { lastSeenAt: Date.now() - 3.5 * 3_600_000 }),
        },
      });
    });
    const online = screen.getByRole('region', { name: 'Online: 1' });
    expect(within(online).getByText('Anna')).toBeTruthy();
    expect(within(online).getByText('Beheerder')).toBeTruthy();
    expect(within(online).getByRole('img', { name: 'Online' })).toBeTruthy();
    const offline = screen.getByRole('region', { name: 'Offline: 1' });
    expect(within(offline).getByText('Gezien 3 uur geleden')).toBeTruthy();
    expect(within(offline).getByRole('img', { name: 'Offline' })).toBeTruthy();

    // Offline but in a voice room: the room, not the time.
    act(() => voiceRoomsStore.setState({ rooms: { c2: voiceRoom('c2', ['b']).participants } }));
    expect(
      within(screen.getByRole('region', { name: 'Offline: 1' })).getByText('In #muziek'),
    ).toBeTruthy();
    expect(screen.queryByText(/^Gezien/)).toBeNull();

    act(() => usersStore.setState((s) => ({ presence: { ...s.presence, b: presence('b') } })));
    expect(screen.getByRole('region', { name: 'Online: 2' })).toBeTruthy();
    expect(screen.queryByRole('region', { name: /^Offline/ })).toBeNull();
  });

  it('tells "Gezien" by the service clock, as last-seen times are', () => {
    // The service clock runs two hours ahead of this computer's.
    const ahead = Date.now() + 2 * 3_600_000;
    vi.spyOn(gatewayClient, 'serverNow').mockReturnValue(ahead);
    act(() => {
      connectionStore.setState({ synced: true });
      usersStore.setState({
        users: { b: user('b', { displayName: 'Bram' }) },
        presence: { b: presence('b', false, { lastSeenAt: ahead - 5 * 60_000 }) },
      });
    });
    render(<MembersPanel />, { wrapper });
    expect(screen.getByText('Gezien 5 minuten geleden')).toBeTruthy();
  });
});
