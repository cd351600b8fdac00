import { channel, me, user, voiceRoom } from '@jabberden/contract/testing';
import { act, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { sessionStore } from '../../core/session/index.ts';
import { channelsStore, usersStore, voiceRoomsStore } from '../../core/stores/index.ts';
import { VoiceController } from '../controller.ts';
import { SPEAKER_ATTRIBUTE } from '../speaking.ts';
import { VoiceUiContext, type VoiceUi } from './context.tsx';
import { ChannelParticipants } from './Participants.tsx';

let controller: VoiceController;
let ui: VoiceUi;
const wrapper = ({ children }: { children: ReactNode }) => (
  <VoiceUiContext.Provider value={ui}>{children}</VoiceUiContext.Provider>
);

beforeEach(() => {
  controller = new VoiceController();
  ui = {
    controller,
    addMeter: () => () => {},
    where: { isHost: true, platform: 'windows' },
    canChooseOutput: () => true,
  };
  sessionStore.setState({ auth: { phase: 'signedIn', token: 't', me: me('me') } });
  channelsStore.setState({ channels: { c1: channel('c1', { name: 'algemeen' }) } });
  usersStore.setState({
    users: { me: user('me', { displayName: 'Ikke' }), b: user('b', { displayName: 'Bram' }) },
  });
});
afterEach(() => {
  voiceRoomsStore.setState({ rooms: {} }, true);
  sessionStore.setState({ auth: { phase: 'signedOut', notice: null } });
});

describe('participants under a channel', () => {
  it('shows nothing for an empty room', () => {
    const view = render(<ChannelParticipants channelId="c1" />, { wrapper });
    expect(view.container.innerHTML).toBe('');
  });

  it('lists the room with speaker marks, and makes others adjustable only while connected there', () => {
    voiceRoomsStore.setState({ rooms: { c1: voiceRoom('c1', ['me', 'b', 'ghost']).participants } });
    render(<ChannelParticipants channelId="c1" />, { wrapper });
    const list = screen.getByRole('list', { name: 'Spraak in #algemeen' });
    expect(within(list).getAllByRole('listitem')).toHaveLength(2);
    expect(list.querySelector(`[${SPEAKER_ATTRIBUTE}="b"]`)).not.toBeNull();
    expect(within(list).queryByRole('button')).toBeNull();

    act(() =>
      controller.store.setState({
        connection: { phase: 'connected', channelId: 'c1', quality: 'good' },
      }),
    );
    expect(within(list).getByRole('button', { name: /Bram.*Volume aanpassen/ })).toBeTruthy();
    expect(within(list).queryByRole('button', { name: /Ikke/ })).toBeNull();

    // In another room, this one is only shown.
    act(() =>
      controller.store.setState({
        connection: { phase: 'connected', channelId: 'c2', quality: 'good' },
      }),
    );
    expect(within(list).queryByRole('button')).toBeNull();
  });
});
