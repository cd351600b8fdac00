import { channel, me, meta, user, voiceRoom } from '@jabberden/contract/testing';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionStore } from '../../core/session/index.ts';
import { channelsStore, usersStore, voiceRoomsStore } from '../../core/stores/index.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { VoiceController } from '../controller.ts';
import type { Connection } from '../state.ts';
import { VoiceUiContext, type VoiceUi } from './context.tsx';
import { RoomCard } from './RoomCard.tsx';

// A controller that was never started: its state and rules are real, its
// network and audio are absent, and the strip is drawn from what a test sets.
let controller: VoiceController;
let ui: VoiceUi;

const wrapper = ({ children }: { children: ReactNode }) => (
  <VoiceUiContext.Provider value={ui}>{children}</VoiceUiContext.Provider>
);

const phase = (connection: Connection) => act(() => controller.store.setState({ connection }));
const strip = () => screen.getByRole('region', { name: 'Spraakkamer' });
const button = (name: string) => within(strip()).getByRole('button', { name });

beforeEach(() => {
  controller = new VoiceController();
  ui = {
    controller,
    addMeter: () => () => {},
    where: { isHost: false, platform: 'other' },
    canChooseOutput: () => true,
  };
  sessionStore.setState({
    auth: { phase: 'signedIn', token: 't', me: me('me') },
    meta: meta({ features: { youtubeSearch: false, spotifyClientId: null, voice: true } }),
  });
  channelsStore.setState({
    channels: { c1: channel('c1', { name: 'algemeen' }), c2: channel('c2', { name: 'muziek' }) },
  });
  usersStore.setState({
    users: { me: user('me', { displayName: 'Ikke' }), b: user('b', { displayName: 'Bram' }) },
  });
  uiStore.setState({ openChannelId: 'c1', roomLayout: 'current' });
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  voiceRoomsStore.setState({ rooms: {} }, true);
  sessionStore.setState({ auth: { phase: 'signedOut', notice: null }, meta: null });
});

describe('the join card', () => {
  it('is not there without an open channel', () => {
    act(() => uiStore.setState({ openChannelId: null }));
    render(<RoomCard />, { wrapper });
    expect(screen.queryByRole('region', { name: 'Spraakkamer' })).toBeNull();
  });

  it('joins the open channel with "Meedoen" and lists who is there', () => {
    const join = vi.spyOn(controller, 'join').mockImplementation(() => {});
    voiceRoomsStore.setState({ rooms: { c1: voiceRoom('c1', ['b']).participants } });
    render(<RoomCard />, { wrapper });
    expect(within(strip()).getByText('Niet in de spraak')).toBeTruthy();
    const list = within(strip()).getByRole('list', { name: 'In de spraakkamer' });
    expect(within(list).getByText('Bram')).toBeTruthy();
    // Not in the room: rows are not adjustable.
    expect(within(list).queryByRole('button')).toBeNull();
    fireEvent.click(button('Meedoen'));
    expect(join).toHaveBeenCalledWith('c1');
  });

  it('refuses to join while voice is off on the service', () => {
    const join = vi.spyOn(controller, 'join').mockImplementation(() => {});
    sessionStore.setState({
      meta: meta({ features: { youtubeSearch: false, spotifyClientId: null, voice: false } }),
    });
    render(<RoomCard />, { wrapper });
    expect(within(strip()).getByText('Spraak staat uit op deze server.')).toBeTruthy();
    fireEvent.click(button('Meedoen'));
    expect(button('Meedoen').getAttribute('aria-disabled')).toBe('true');
    expect(join).not.toHaveBeenCalled();
  });

  it.each([
    ['c1', 'Je zit hier al via een ander apparaat. Meedoen haalt je naar deze computer.'],
    ['c2', 'Je zit via een ander apparaat in #muziek. Meedoen haalt je hierheen.'],
  ])('tells the member they are in %s from elsewhere', (room, text) => {
    voiceRoomsStore.setState({ rooms: { [room]: voiceRoom(room, ['me']).participants } });
    render(<RoomCard />, { wrapper });
    expect(within(strip()).getByText(text)).toBeTruthy();
  });

  it('does not claim "already here" for ten seconds after leaving this channel', () => {
    vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
    phase({ phase: 'connected', channelId: 'c1', quality: 'good' });
    voiceRoomsStore.setState({ rooms: { c1: voiceRoom('c1', ['me']).participants } });
    render(<RoomCard />, { wrapper });
    phase({ phase: 'idle' });
    const here = 'Je zit hier al via een ander apparaat. Meedoen haalt je naar deze computer.';
    expect(within(strip()).queryByText(here)).toBeNull();
    act(() => vi.advanceTimersByTime(10_001));
    expect(within(strip()).getByText(here)).toBeTruthy();
  });
});

describe('mute and deafen', () => {
  it('couple through the controller: deafen mutes, undeafen brings back the earlier mute', () => {
    render(<RoomCard />, { wrapper });
    fireEvent.click(button('Microfoon uit'));
    expect(button('Microfoon aan').getAttribute('aria-pressed')).toBe('true');

    fireEvent.click(button('Geluid uit'));
    expect(controller.store.getState().self).toEqual({
      muted: true,
      deafened: true,
      mutedBeforeDeafen: true,
    });
    expect(button('Geluid aan').getAttribute('aria-pressed')).toBe('true');

    fireEvent.click(button('Geluid aan'));
    expect(controller.store.getState().self).toMatchObject({ muted: true, deafened: false });
    expect(button('Microfoon aan')).toBeTruthy();
  });

  it('undeafening when not muted before leaves the microphone on; mute while deafened ends both', () => {
    render(<RoomCard />, { wrapper });
    fireEvent.click(button('Geluid uit'));
    // Deafened counts as muted on the mute button.
    expect(button('Microfoon aan').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(button('Geluid aan'));
    expect(button('Microfoon uit').getAttribute('aria-pressed')).toBe('false');

    fireEvent.click(button('Geluid uit'));
    fireEvent.click(button('Microfoon aan'));
    expect(controller.store.getState().self).toMatchObject({ muted: false, deafened: false });
  });

  it('shows the chosen shortcut as key caps', () => {
    act(() =>
      controller.store.setState({
        settings: {
          ...controller.store.getState().settings,
          shortcuts: { pushToTalk: null, toggleMute: 'Ctrl+KeyM', toggleDeafen: null },
        },
      }),
    );
    render(<RoomCard />, { wrapper });
    const caps = button('Microfoon uit').querySelectorAll('kbd');
    expect([...caps].map((k) => k.textContent)).toEqual(['Ctrl', 'M']);
  });
});

describe('the phases', () => {
  it.each<[Connection, string[], string[]]>([
    [{ phase: 'joining', channelId: 'c1' }, ['Verbinden…', 'algemeen'], ['Afbreken']],
    [
      { phase: 'connected', channelId: 'c1', quality: 'poor' },
      ['Matige verbinding'],
      ['Volumes', 'Verlaten'],
    ],
    [
      { phase: 'connected', channelId: 'c1', quality: 'unknown' },
      ['Spraak verbonden'],
      ['Verlaten'],
    ],
    [{ phase: 'reconnecting', channelId: 'c1' }, ['Verbinding herstellen…'], ['Verlaten']],
    [
      { phase: 'lost', channelId: 'c1', rejoins: 1 },
      ['Verbinding kwijt', ' · zo opnieuw'],
      ['Laat maar', 'Opnieuw'],
    ],
    [
      { phase: 'replaced', channelId: 'c1' },
      ['Je zit via een ander apparaat in spraak', 'Dit apparaat heeft #algemeen losgelaten.'],
      ['Laat maar', 'Hier verder'],
    ],
    [
      {
        phase: 'failed',
        channelId: 'c1',
        problem: { kind: 'server', code: 'forbidden', message: 'Dat mag je niet.' },
      },
      ['Meedoen lukte niet', 'Dat mag je niet.'],
      ['Laat maar', 'Opnieuw'],
    ],
    [
      { phase: 'failed', channelId: 'c1', problem: { kind: 'microphone', problem: 'busy' } },
      [
        'Je microfoon is bezet',
        'Een andere app houdt hem vast. Sluit die, of kies een andere microfoon.',
      ],
      ['Opnieuw'],
    ],
    [
      { phase: 'failed', channelId: 'c1', problem: { kind: 'unreachable' } },
      ['De spraakserver reageert niet'],
      ['Opnieuw'],
    ],
  ])('%j shows its texts and actions', (connection, texts, actions) => {
    phase(connection);
    render(<RoomCard />, { wrapper });
    for (const text of texts) expect(strip().textContent).toContain(text);
    for (const action of actions) expect(button(action)).toBeTruthy();
  });

  it('stops counting on "zo opnieuw" after the third automatic attempt', () => {
    phase({ phase: 'lost', channelId: 'c1', rejoins: 3 });
    render(<RoomCard />, { wrapper });
    expect(strip().textContent).not.toContain('zo opnieuw');
  });

  it('names an unknown channel "het kanaal"', () => {
    phase({ phase: 'joining', channelId: 'c-unknown' });
    render(<RoomCard />, { wrapper });
    expect(within(strip()).getByRole('link', { name: 'het kanaal' })).toBeTruthy();
  });

  it.each([
    ['Opnieuw', { phase: 'failed', channelId: 'c2', problem: { kind: 'unreachable' } }],
    ['Hier verder', { phase: 'replaced', channelId: 'c2' }],
    ['Opnieuw', { phase: 'lost', channelId: 'c2', rejoins: 3 }],
  ] as Array<[string, Connection]>)('"%s" joins the same channel again', (name, connection) => {
    const join = vi.spyOn(controller, 'join').mockImplementation(() => {});
    phase(connection);
    render(<RoomCard />, { wrapper });
    fireEvent.click(button(name));
    expect(join).toHaveBeenCalledWith('c2');
  });

  it('leaves with "Verlaten", a text button in the classic layout', () => {
    const leave = vi.spyOn(controller, 'leave');
    uiStore.setState({ roomLayout: 'classic' });
    phase({ phase: 'connected', channelId: 'c1', quality: 'good' });
    render(<RoomCard />, { wrapper });
    fireEvent.click(button('Verlaten'));
    expect(leave).toHaveBeenCalledTimes(1);
  });

  it('offers "Geluid aan" while playback is blocked', () => {
    const resume = vi.spyOn(controller, 'resumePlayback').mockResolvedValue();
    act(() =>
      controller.store.setState({
        connection: { phase: 'connected', channelId: 'c1', quality: 'good' },
        playbackBlocked: true,
      }),
    );
    render(<RoomCard />, { wrapper });
    expect(within(strip()).getByText('Je hoort de anderen nog niet.')).toBeTruthy();
    // The deafen button carries the same words, so take the text button.
    const buttons = within(strip()).getAllByRole('button', { name: 'Geluid aan' });
    fireEvent.click(buttons.find((b) => b.classList.contains('btn'))!);
    expect(resume).toHaveBeenCalledTimes(1);
  });
});

describe('participants and volumes in the room', () => {
  beforeEach(() => {
    voiceRoomsStore.setState({ rooms: { c1: voiceRoom('c1', ['me', 'b']).participants } });
    phase({ phase: 'connected', channelId: 'c1', quality: 'good' });
  });

  it('shows the others’ muted and deafened states from the voice-rooms store', () => {
    render(<RoomCard />, { wrapper });
    const list = within(strip()).getByRole('list', { name: 'In de spraakkamer' });
    expect(within(list).queryByRole('img', { name: 'Microfoon uit' })).toBeNull();
    act(() =>
      voiceRoomsStore.setState({
        rooms: {
          c1: [
            { userId: 'me', muted: false, deafened: false, joinedAt: 1 },
            { userId: 'b', muted: true, deafened: false, joinedAt: 2 },
          ],
        },
      }),
    );
    expect(within(list).getByRole('img', { name: 'Microfoon uit' })).toBeTruthy();
    act(() =>
      voiceRoomsStore.setState({
        rooms: { c1: [{ userId: 'b', muted: true, deafened: true, joinedAt: 2 }] },
      }),
    );
    expect(within(list).getByRole('img', { name: 'Hoort niets' })).toBeTruthy();
  });

  it('opens the volumes panel on another member, not on oneself', () => {
    render(<RoomCard />, { wrapper });
    const list = within(strip()).getByRole('list', { name: 'In de spraakkamer' });
    // Only Bram's row is a button.
    const rows = within(list).getAllByRole('button');
    expect(rows).toHaveLength(1);
    fireEvent.click(rows[0]!);
    expect(controller.store.getState().roomPanel).toEqual({ open: true, focusUserId: 'b' });
    const dialog = screen.getByRole('dialog', { name: 'Volumes in #algemeen' });
    const slider = within(dialog).getByRole('slider', { name: 'Volume van Bram' });
    fireEvent.change(slider, { target: { value: '0' } });
    expect(controller.volumeOf('b')).toBe(0);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Terug naar 100 %' }));
    expect(controller.volumeOf('b')).toBe(1);
    // At 100 % the panel hides the reset.
    expect(within(dialog).queryByRole('button', { name: 'Terug naar 100 %' })).toBeNull();
  });

  it('focuses the chosen member’s slider shortly after opening, and marks the name', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    // Bram is not the first: the dialog's own start would be Chris's slider.
    usersStore.setState({
      users: { ...usersStore.getState().users, c: user('c', { displayName: 'Chris' }) },
    });
    voiceRoomsStore.setState({ rooms: { c1: voiceRoom('c1', ['me', 'c', 'b']).participants } });
    render(<RoomCard />, { wrapper });
    act(() => controller.openRoomPanel('b'));
    const dialog = screen.getByRole('dialog', { name: 'Volumes in #algemeen' });
    const slider = within(dialog).getByRole('slider', { name: 'Volume van Bram' });
    act(() => vi.advanceTimersByTime(60));
    expect(document.activeElement).toBe(slider);
    expect(slider.closest('li')!.classList.contains('voice-focused')).toBe(true);
  });

  it('says so when nobody else is there', () => {
    voiceRoomsStore.setState({ rooms: { c1: voiceRoom('c1', ['me']).participants } });
    render(<RoomCard />, { wrapper });
    fireEvent.click(button('Volumes'));
    expect(
      screen.getByText('Nog niemand anders hier. Even wachten op de rest van de groep.'),
    ).toBeTruthy();
  });

  it('sets a volume from the secondary click, shown in percent', () => {
    render(<RoomCard />, { wrapper });
    const row = within(within(strip()).getByRole('list', { name: 'In de spraakkamer' })).getByRole(
      'button',
    );
    fireEvent.contextMenu(row);
    const popover = screen.getByRole('dialog', { name: 'Volume van Bram' });
    const reset = within(popover).getByRole('button', { name: 'Terug naar 100 %' });
    expect(reset.hasAttribute('disabled')).toBe(true);
    fireEvent.change(within(popover).getByRole('slider'), { target: { value: '150' } });
    expect(controller.volumeOf('b')).toBe(1.5);
    expect(within(popover).getByText('150 %')).toBeTruthy();
    expect(reset.hasAttribute('disabled')).toBe(false);
  });
});
