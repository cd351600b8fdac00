import { channel, me, user } from '@jabberden/contract/testing';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { sessionStore } from '../../core/session/index.ts';
import {
  channelsStore,
  connectionStore,
  usersStore,
  voiceRoomsStore,
} from '../../core/stores/index.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { activeBoards } from '../boards.ts';
import { SoundboardEnvContext } from '../env.ts';
import { SoundboardSection } from '../SoundboardSection.tsx';
import { closeRequest, management } from './store.ts';
import { fakeService, testBoard, testEnv } from './testing.tsx';

// The section with the management screens plugged in: its buttons and pad menus open
// them, in the section's channel.

function showSection() {
  const t = testEnv();
  const env = { ...t.env, management };
  render(
    <SoundboardEnvContext.Provider value={env}>
      <SoundboardSection channelId="c1" />
    </SoundboardEnvContext.Provider>,
    { wrapper: t.wrapper },
  );
  return t;
}

beforeEach(() => {
  closeRequest();
  sessionStore.setState({ auth: { phase: 'signedIn', token: 'tok', me: me('u1') } });
  connectionStore.setState({ status: { state: 'ready' } });
  channelsStore.setState({ channels: { c1: channel('c1', { name: 'algemeen' }) } });
  usersStore.setState({ users: { u1: user('u1', { displayName: 'Ik' }) } });
  voiceRoomsStore.setState({ rooms: {} });
  activeBoards.setState({ byChannel: {} });
  uiStore.setState({ roomLayout: 'current', soundboardCollapsed: false });
});

describe('the section with management', () => {
  it('opens the dialog at the active board, and a board made there becomes the active one', async () => {
    const service = fakeService([testBoard('a', ['toeter'], { name: 'Eerste' })]);
    showSection();
    fireEvent.click(await screen.findByRole('button', { name: 'Borden en geluiden beheren' }));
    const dialog = await screen.findByRole('dialog', { name: 'Borden en geluiden' });
    expect(
      within(dialog).getByText('De borden van #algemeen, en die in elk kanaal staan.'),
    ).toBeTruthy();
    await within(dialog).findByRole('heading', { name: 'Eerste' });

    fireEvent.click(within(dialog).getByRole('button', { name: /Nieuw bord/ }));
    const form = await screen.findByRole('dialog', { name: 'Nieuw bord' });
    expect(within(form).getByRole('radio', { name: 'Alleen #algemeen' })).toBeTruthy();
    fireEvent.change(within(form).getByRole('textbox', { name: 'Naam' }), {
      target: { value: 'Tweede' },
    });
    fireEvent.click(within(form).getByRole('button', { name: 'Maken' }));
    await waitFor(() => expect(activeBoards.getState().byChannel.c1).toBe('new'));
    expect(service.sent[0]!.body).toEqual({ name: 'Tweede', emoji: null, channelId: 'c1' });
  });

  it("makes the first board from the section's empty state", async () => {
    fakeService([]);
    showSection();
    fireEvent.click(await screen.findByRole('button', { name: 'Bord maken' }));
    const form = await screen.findByRole('dialog', { name: 'Nieuw bord' });
    expect(
      within(form).getByText(
        'Een bord is een stapel geluiden. Iedereen kan er geluiden op zetten.',
      ),
    ).toBeTruthy();
  });

  it("deletes a pad's sound after the confirmation from its menu", async () => {
    const service = fakeService([testBoard('a', ['toeter'])]);
    service.boards[0]!.sounds[0]!.createdBy = 'u1';
    showSection();
    fireEvent.click(await screen.findByRole('button', { name: 'toeter: meer' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Weggooien' }));
    const confirm = await screen.findByRole('dialog', { name: '‘toeter’ weggooien?' });
    fireEvent.click(within(confirm).getByRole('button', { name: 'Weggooien' }));
    await waitFor(() =>
      expect(service.sent).toEqual([{ method: 'DELETE', path: '/api/sounds/a0', body: undefined }]),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it("opens a pad's sound in the edit view", async () => {
    const service = fakeService([testBoard('a', ['toeter'])]);
    service.boards[0]!.sounds[0]!.createdBy = 'u1';
    showSection();
    fireEvent.click(await screen.findByRole('button', { name: 'toeter: meer' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Aanpassen' }));
    const dialog = await screen.findByRole('dialog', { name: 'Borden en geluiden' });
    expect(await within(dialog).findByText('Geluid aanpassen')).toBeTruthy();
    expect(within(dialog).getByRole('button', { name: 'Terug naar ‘Bord a’' })).toBeTruthy();
  });
});
