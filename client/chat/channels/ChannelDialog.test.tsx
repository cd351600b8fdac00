import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { Channel } from '@jabberden/contract';
import { channel } from '@jabberden/contract/testing';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { dialogStore } from '../../core/stores/dialogs.ts';
import { UI_DEFAULTS, uiStore } from '../../core/stores/ui.ts';
import type { ChannelActionDeps } from './actions.ts';
import { composerRequests } from '../seams.ts';
import { EditChannelDialog, NewChannelDialog } from './ChannelDialog.tsx';

function fakeDeps(answer: (body: { name: string; topic: string }) => Promise<Channel>) {
  return {
    create: vi.fn(answer),
    update: vi.fn((_id: string, body: { name: string; topic: string }) => answer(body)),
    remove: vi.fn(),
    putChannel: vi.fn(),
    forgetChannel: vi.fn(),
    openChannelId: () => null,
    goHome: vi.fn(),
    toastSuccess: vi.fn(),
    toastError: vi.fn(),
    failureText: (failure: unknown) => (failure as Error).message,
  } satisfies ChannelActionDeps;
}

const made = (body: { name: string; topic: string }) => Promise.resolve(channel('n1', body));

beforeEach(() => {
  dialogStore.setState({ newChannel: true, resetToken: null });
  uiStore.setState({ ...structuredClone(UI_DEFAULTS), roomLayout: 'current', roomTab: 'wachtrij' });
  window.history.replaceState(null, '', '/');
});

const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('the new-channel dialog', () => {
  it('carries its title, description, fields and limits', () => {
    render(<NewChannelDialog deps={fakeDeps(made)} />);
    screen.getByRole('dialog', { name: 'Nieuw kanaal' });
    screen.getByText('Elk kanaal heeft een chat, een spraakkamer en een eigen podium.');
    const name = screen.getByLabelText('Naam');
    expect([name.getAttribute('placeholder'), name.getAttribute('maxlength')]).toEqual(['bijvoorbeeld filmavond', '40']);
    const topic = screen.getByLabelText('Onderwerp');
    expect([topic.tagName, topic.getAttribute('rows'), topic.getAttribute('maxlength')]).toEqual(['TEXTAREA', '2', '200']);
    screen.getByText('Staat bovenaan het kanaal. Mag leeg blijven.');
  });

  it('opens with the caret in the name field', async () => {
    render(<NewChannelDialog deps={fakeDeps(made)} />);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText('Naam')));
  });

  it.each([
    ['', 'Een kanaal heeft een naam nodig.'],
    ['   ', 'Een kanaal heeft een naam nodig.'],
    [` ${'x'.repeat(41)} `, 'Hooguit 40 tekens.'],
  ])('refuses the name %j with %s and sends nothing', async (name, error) => {
    const deps = fakeDeps(made);
    render(<NewChannelDialog deps={deps} />);
    type('Naam', name);
    fireEvent.click(screen.getByRole('button', { name: 'Kanaal maken' }));
    await screen.findByText(error);
    expect(deps.create).not.toHaveBeenCalled();
  });

  it('sends the trimmed values, stores the channel and opens its chat with the composer focused', async () => {
    const focused = vi.fn();
    const off = composerRequests.focus.on(focused);
    const deps = fakeDeps(made);
    render(<NewChannelDialog deps={deps} />);
    type('Naam', '  filmavond ');
    type('Onderwerp', '   ');
    fireEvent.click(screen.getByRole('button', { name: 'Kanaal maken' }));
    await waitFor(() => expect(dialogStore.getState().newChannel).toBe(false));
    expect(deps.create).toHaveBeenCalledWith({ name: 'filmavond', topic: '' });
    expect(deps.putChannel).toHaveBeenCalledWith(expect.objectContaining({ id: 'n1', name: 'filmavond' }));
    expect(window.location.hash).toBe('#/c/n1');
    expect(uiStore.getState().roomTab).toBe('chat');
    expect(focused).toHaveBeenCalledWith('n1');
    off();
  });

  it('keeps a failure in the form with the values, and cancels with "Laat maar"', async () => {
    const deps = fakeDeps(() => Promise.reject(new Error('De server is even weg.')));
    render(<NewChannelDialog deps={deps} />);
    type('Naam', 'bios');
    fireEvent.click(screen.getByRole('button', { name: 'Kanaal maken' }));
    expect((await screen.findByRole('alert')).textContent).toBe('De server is even weg.');
    expect((screen.getByLabelText('Naam') as HTMLInputElement).value).toBe('bios');
    expect(dialogStore.getState().newChannel).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Laat maar' }));
    expect(dialogStore.getState().newChannel).toBe(false);
  });
});

describe('the edit dialog', () => {
  it('starts from the channel and saves through update', async () => {
    const deps = fakeDeps(made);
    const onClose = vi.fn();
    render(<EditChannelDialog channel={channel('k', { name: 'bios', topic: 'Films' })} deps={deps} onClose={onClose} />);
    screen.getByRole('dialog', { name: '#bios aanpassen' });
    expect((screen.getByLabelText('Onderwerp') as HTMLTextAreaElement).value).toBe('Films');
    type('Naam', 'bioscoop');
    fireEvent.click(screen.getByRole('button', { name: 'Opslaan' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(deps.update).toHaveBeenCalledWith('k', { name: 'bioscoop', topic: 'Films' });
  });
});
