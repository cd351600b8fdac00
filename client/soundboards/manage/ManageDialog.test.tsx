import { limits } from '@jabberden/contract';
import { me, sound, user } from '@jabberden/contract/testing';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionStore } from '../../core/session/index.ts';
import { usersStore } from '../../core/stores/index.ts';
import { toastStore } from '../../core/ui/toast/toasts.ts';
import { EmojiPicker } from './EmojiPicker.tsx';
import { ManageDialog } from './ManageScreens.tsx';
import { fakeService, testBoard, testEnv } from './testing.tsx';
import type { DialogStart } from './store.ts';

// The management dialog against a fake service: what it shows, what it sends, and
// what it refuses before sending.

const toastTitles = () => toastStore.getState().toasts.map((t) => t.title);

function open(start: DialogStart = { boardId: null }) {
  const t = testEnv();
  const show = vi.fn();
  const close = vi.fn();
  render(
    <ManageDialog channelId="c1" channelName="algemeen" start={start} close={close} show={show} />,
    { wrapper: t.wrapper },
  );
  return {
    ...t,
    show,
    close,
    dialog: () => screen.getByRole('dialog', { name: 'Borden en geluiden' }),
  };
}

beforeEach(() => {
  sessionStore.setState({
    auth: { phase: 'signedIn', token: 'tok', me: me('u1', { role: 'member' }) },
  });
  usersStore.setState({
    users: { u1: user('u1', { displayName: 'Ik' }), u2: user('u2', { displayName: 'Bas' }) },
  });
  toastStore.setState({ toasts: [] });
});

describe('the board list and the board view', () => {
  it('lists both groups with their counts, and shows the chosen board', async () => {
    fakeService([
      testBoard('a', ['toeter'], { name: 'Eerste', createdBy: 'u1' }),
      testBoard('b', [], { name: 'Tweede' }),
      testBoard('x', ['gong', 'bel'], { name: 'Overal', channelId: null }),
    ]);
    const { dialog, show } = open({ boardId: 'x' });
    const list = within(dialog()).getByRole('navigation', { name: 'Borden' });
    expect(await within(list).findByRole('heading', { name: '#algemeen' })).toBeTruthy();
    expect(within(list).getByRole('button', { name: /Eerste\s*1 geluid/ })).toBeTruthy();
    expect(within(list).getByRole('button', { name: /Tweede\s*Nog leeg/ })).toBeTruthy();
    expect(within(list).getByRole('button', { name: /Overal\s*2 geluiden/ })).toBeTruthy();
    expect(within(dialog()).getByText('2 geluiden · in elk kanaal')).toBeTruthy();

    fireEvent.click(within(list).getByRole('button', { name: /Tweede/ }));
    expect(show).toHaveBeenCalledWith('b');
    expect(within(dialog()).getByText('Dit bord is nog stil')).toBeTruthy();
  });

  it("gives the board's controls only to who may change it, and the sound's only for their own", async () => {
    fakeService([
      testBoard('a', [], { createdBy: 'u2' }),
      {
        ...testBoard('b', [], { createdBy: 'u1' }),
        sounds: [
          sound('mine', {
            soundboardId: 'b',
            name: 'mijn',
            createdBy: 'u1',
            volume: 1.5,
            durationMs: 1234,
          }),
          sound('theirs', { soundboardId: 'b', name: 'hun', createdBy: 'u2', volume: 1 }),
        ],
      },
    ]);
    const { dialog } = open({ boardId: 'a' });
    await within(dialog()).findByRole('heading', { name: 'Bord a' });
    expect(within(dialog()).queryByRole('button', { name: 'Bord aanpassen' })).toBeNull();
    expect(within(dialog()).queryByRole('button', { name: 'Bord weggooien' })).toBeNull();
    expect(
      within(dialog()).getAllByRole('button', { name: 'Geluid toevoegen' }).length,
    ).toBeGreaterThan(0);

    fireEvent.click(within(dialog()).getByRole('button', { name: /Bord b/ }));
    expect(within(dialog()).getByRole('button', { name: 'Bord aanpassen' })).toBeTruthy();
    expect(within(dialog()).getByRole('button', { name: 'mijn aanpassen' })).toBeTruthy();
    expect(within(dialog()).queryByRole('button', { name: 'hun aanpassen' })).toBeNull();
    expect(within(dialog()).getByRole('button', { name: 'hun voorbeluisteren' })).toBeTruthy();
    expect(within(dialog()).getByText('Ik · 150 % · 1,2 s')).toBeTruthy();
    expect(within(dialog()).getByText('Bas · 1,2 s')).toBeTruthy();
  });

  it('moves a board within its group, and not past its ends', async () => {
    sessionStore.setState({
      auth: { phase: 'signedIn', token: 'tok', me: me('u1', { role: 'admin' }) },
    });
    const service = fakeService([
      testBoard('a', []),
      testBoard('b', []),
      testBoard('x', [], { channelId: null }),
    ]);
    const { dialog } = open({ boardId: 'a' });
    const up = await within(dialog()).findByRole('button', { name: 'Bord omhoog' });
    expect(up.getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(up);
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Bord omlaag' }));
    await waitFor(() =>
      expect(service.sent).toEqual([
        { method: 'PATCH', path: '/api/soundboards/a', body: { position: 1 } },
      ]),
    );
  });

  it('keeps the order and says why when a move fails', async () => {
    sessionStore.setState({
      auth: { phase: 'signedIn', token: 'tok', me: me('u1', { role: 'owner' }) },
    });
    const service = fakeService([testBoard('a', []), testBoard('b', [])]);
    service.reply = () => ({
      status: 403,
      body: { error: { code: 'forbidden', message: 'Mag niet.' } },
    });
    const { dialog } = open({ boardId: 'b' });
    fireEvent.click(await within(dialog()).findByRole('button', { name: 'Bord omhoog' }));
    await waitFor(() => expect(toastTitles()).toContain('Mag niet.'));
    expect(toastStore.getState().toasts[0]!.kind).toBe('error');
  });

  it('goes back to the board with Escape from the edit view, and closes from the board view', async () => {
    fakeService([testBoard('a', ['toeter'], { createdBy: 'u1' })]);
    const { dialog, close } = open({ boardId: 'a', edit: { soundId: 'a0' } });
    await within(dialog()).findByText('Geluid aanpassen');
    fireEvent.keyDown(within(dialog()).getByRole('textbox', { name: 'Naam' }), { key: 'Escape' });
    await within(dialog()).findByRole('heading', { name: 'Bord a' });
    expect(close).not.toHaveBeenCalled();
    fireEvent.keyDown(dialog(), { key: 'Escape' });
    expect(close).toHaveBeenCalled();
  });
});

describe('the board form', () => {
  it('sends nothing without a name, then makes the board in the chosen group', async () => {
    const service = fakeService([testBoard('a', [])]);
    const { dialog, show } = open({ boardId: 'a' });
    fireEvent.click(await within(dialog()).findByRole('button', { name: /Nieuw bord/ }));
    const form = await screen.findByRole('dialog', { name: 'Nieuw bord' });
    fireEvent.change(within(form).getByRole('textbox', { name: 'Naam' }), {
      target: { value: '   ' },
    });
    fireEvent.click(within(form).getByRole('button', { name: 'Maken' }));
    expect(within(form).getByText('Geef het bord een naam.')).toBeTruthy();
    expect(service.sent).toEqual([]);

    fireEvent.change(within(form).getByRole('textbox', { name: 'Naam' }), {
      target: { value: ' Klassiekers ' },
    });
    fireEvent.click(within(form).getByRole('radio', { name: 'Alle kanalen' }));
    fireEvent.click(within(form).getByRole('button', { name: 'Maken' }));
    await waitFor(() => expect(show).toHaveBeenCalledWith('new'));
    expect(service.sent).toEqual([
      {
        method: 'POST',
        path: '/api/soundboards',
        body: { name: 'Klassiekers', emoji: null, channelId: null },
      },
    ]);
    expect(toastTitles()).toContain('Bord ‘Klassiekers’ gemaakt');
    expect(screen.queryByRole('dialog', { name: 'Nieuw bord' })).toBeNull();
  });

  it('refuses a new board in a full group, and takes one in the other group', async () => {
    const full = Array.from({ length: limits.soundboardsPerChannel }, (_, i) =>
      testBoard(`k${i}`, []),
    );
    const service = fakeService(full);
    const { dialog } = open();
    fireEvent.click(await within(dialog()).findByRole('button', { name: /Nieuw bord/ }));
    const form = await screen.findByRole('dialog', { name: 'Nieuw bord' });
    fireEvent.change(within(form).getByRole('textbox', { name: 'Naam' }), {
      target: { value: 'Nog een' },
    });
    expect(within(form).getByText(/Dit kanaal heeft al 12 borden/)).toBeTruthy();
    fireEvent.click(within(form).getByRole('button', { name: 'Maken' }));
    expect(service.sent).toEqual([]);
    fireEvent.click(within(form).getByRole('radio', { name: 'Alle kanalen' }));
    expect(within(form).queryByText(/Dit kanaal heeft al 12 borden/)).toBeNull();
    fireEvent.click(within(form).getByRole('button', { name: 'Maken' }));
    await waitFor(() => expect(service.sent).toHaveLength(1));
  });

  it("shows the service's refusal in the form and keeps what was typed", async () => {
    sessionStore.setState({
      auth: { phase: 'signedIn', token: 'tok', me: me('u1', { role: 'owner' }) },
    });
    const service = fakeService([testBoard('a', [])]);
    service.reply = () => ({ status: 409, body: { error: { code: 'conflict', message: 'Vol.' } } });
    const { dialog } = open({ boardId: 'a' });
    fireEvent.click(await within(dialog()).findByRole('button', { name: 'Bord aanpassen' }));
    const form = await screen.findByRole('dialog', { name: 'Bord aanpassen' });
    fireEvent.change(within(form).getByRole('textbox', { name: 'Naam' }), {
      target: { value: 'Anders' },
    });
    fireEvent.click(within(form).getByRole('button', { name: 'Opslaan' }));
    await within(form).findByText('Vol.');
    expect((within(form).getByRole('textbox', { name: 'Naam' }) as HTMLInputElement).value).toBe(
      'Anders',
    );
  });
});

describe('the sound form', () => {
  const boards = () => [
    testBoard('a', ['toeter'], { createdBy: 'u1' }),
    testBoard(
      'b',
      Array.from({ length: limits.soundsPerBoard }, (_, i) => `vol ${i}`),
      { name: 'Vol' },
    ),
    testBoard('c', [], { name: 'Leeg' }),
  ];
  const editFirst = async () => {
    sessionStore.setState({
      auth: { phase: 'signedIn', token: 'tok', me: me('u1', { role: 'admin' }) },
    });
    const service = fakeService(boards());
    const t = open({ boardId: 'a', edit: { soundId: 'a0' } });
    await within(t.dialog()).findByText('Geluid aanpassen');
    return { ...t, service };
  };

  it('sends nothing when nothing changed, and goes back', async () => {
    const { dialog, service } = await editFirst();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Opslaan' }));
    await within(dialog()).findByRole('heading', { name: 'Bord a' });
    expect(service.sent).toEqual([]);
  });

  it('refuses a move to a full board on the client', async () => {
    const { dialog, service } = await editFirst();
    fireEvent.change(within(dialog()).getByRole('combobox', { name: 'Bord' }), {
      target: { value: 'b' },
    });
    expect(within(dialog()).getByText('Dat bord is vol: er passen 100 geluiden op.')).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Opslaan' }));
    expect(service.sent).toEqual([]);
  });

  it('sends only what changed, and names the board a sound moved to', async () => {
    const { dialog, service } = await editFirst();
    fireEvent.change(within(dialog()).getByRole('textbox', { name: 'Naam' }), {
      target: { value: 'hoorn ' },
    });
    fireEvent.change(within(dialog()).getByRole('slider', { name: 'Volume van dit geluid' }), {
      target: { value: '55' },
    });
    fireEvent.change(within(dialog()).getByRole('combobox', { name: 'Bord' }), {
      target: { value: 'c' },
    });
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Opslaan' }));
    await waitFor(() =>
      expect(service.sent).toEqual([
        {
          method: 'PATCH',
          path: '/api/sounds/a0',
          body: { name: 'hoorn', volume: 0.55, soundboardId: 'c' },
        },
      ]),
    );
    await waitFor(() => expect(toastTitles()).toContain('‘hoorn’ staat nu op ‘Leeg’'));
  });

  it('refuses an empty name', async () => {
    const { dialog, service } = await editFirst();
    fireEvent.change(within(dialog()).getByRole('textbox', { name: 'Naam' }), {
      target: { value: ' ' },
    });
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Opslaan' }));
    expect(within(dialog()).getByText('Een geluid zonder naam vindt niemand terug.')).toBeTruthy();
    expect(service.sent).toEqual([]);
  });

  it('returns to the board with a notice when someone else deletes the sound', async () => {
    const { dialog, service, client } = await editFirst();
    service.boards = service.boards.map((b) => (b.id === 'a' ? { ...b, sounds: [] } : b));
    await act(() => client.invalidateQueries());
    await within(dialog()).findByText('Dit bord is nog stil');
    expect(toastStore.getState().toasts.map((t) => [t.title, t.description])).toContainEqual([
      'Dat is er niet meer',
      'Iemand anders heeft het net weggegooid.',
    ]);
  });
});

describe('deleting', () => {
  it('names what goes with a board of one sound, then deletes it', async () => {
    sessionStore.setState({
      auth: { phase: 'signedIn', token: 'tok', me: me('u1', { role: 'owner' }) },
    });
    const service = fakeService([testBoard('a', ['toeter'], { name: 'Klassiekers' })]);
    const { dialog } = open({ boardId: 'a' });
    fireEvent.click(await within(dialog()).findByRole('button', { name: 'Bord weggooien' }));
    const confirm = await screen.findByRole('dialog', { name: '‘Klassiekers’ weggooien?' });
    expect(
      within(confirm).getByText('1 geluid gaat mee, voor iedereen. Dat is niet terug te draaien.'),
    ).toBeTruthy();
    fireEvent.click(within(confirm).getByRole('button', { name: 'Weggooien' }));
    await waitFor(() => expect(toastTitles()).toContain('Bord ‘Klassiekers’ weggegooid'));
    expect(service.sent).toEqual([
      { method: 'DELETE', path: '/api/soundboards/a', body: undefined },
    ]);
  });

  it('closes a sound confirmation when someone else deleted the sound first', async () => {
    const service = fakeService([testBoard('a', ['toeter'], { createdBy: 'u1' })]);
    service.boards[0]!.sounds[0]!.createdBy = 'u1';
    const { dialog, client } = open({ boardId: 'a' });
    fireEvent.click(await within(dialog()).findByRole('button', { name: 'toeter weggooien' }));
    await screen.findByRole('dialog', { name: '‘toeter’ weggooien?' });
    service.boards = [testBoard('a', [])];
    await act(() => client.invalidateQueries());
    await waitFor(() =>
      expect(screen.queryByRole('dialog', { name: '‘toeter’ weggooien?' })).toBeNull(),
    );
    expect(service.sent).toEqual([]);
  });
});

describe('the emoji picker', () => {
  function picker(value: string | null = null) {
    const onChange = vi.fn();
    render(<EmojiPicker value={value} onChange={onChange} />);
    return onChange;
  }

  it('takes the first emoji typed after a word, at once', () => {
    const onChange = picker();
    fireEvent.click(screen.getByRole('button', { name: 'Emoji kiezen' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Of typ of plak een emoji' }), {
      target: { value: 'vuur🔥' },
    });
    expect(onChange).toHaveBeenCalledWith('🔥');
    expect(screen.queryByRole('dialog', { name: 'Kies een emoji' })).toBeNull();
  });

  it('keeps text without an emoji in the field, and clears with "Geen"', () => {
    const onChange = picker('🔥');
    fireEvent.click(screen.getByRole('button', { name: 'Emoji: 🔥' }));
    const grid = screen.getByRole('dialog', { name: 'Kies een emoji' });
    expect(within(grid).getByRole('button', { name: '🔥' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
    fireEvent.change(within(grid).getByRole('textbox'), { target: { value: 'vuur' } });
    expect(onChange).not.toHaveBeenCalled();
    expect((within(grid).getByRole('textbox') as HTMLInputElement).value).toBe('vuur');
    fireEvent.click(within(grid).getByRole('button', { name: 'Geen' }));
    expect(onChange).toHaveBeenCalledWith(null);
  });
});
