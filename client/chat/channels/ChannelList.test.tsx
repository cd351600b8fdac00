import { fireEvent, render, screen, within } from '@testing-library/react';
import { channel, me, readState } from '@jabberden/contract/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionStore } from '../../core/session/index.ts';
import type { MoveDeps } from './move.ts';
import { modules, plugModule } from '../../core/modules/registry.tsx';
import { channelsStore } from '../../core/stores/channels.ts';
import { dialogStore } from '../../core/stores/dialogs.ts';
import { UI_DEFAULTS, uiStore } from '../../core/stores/ui.ts';
import { stagesStore } from '../../core/stores/stages.ts';
import { usersStore } from '../../core/stores/users.ts';
import { voiceRoomsStore } from '../../core/stores/voice.ts';
import { playingStage, user, voiceRoom } from '@jabberden/contract/testing';
import { composerRequests } from '../seams.ts';
import { ChannelList, focusStep, STRIP_STEP_PX } from './ChannelList.tsx';

const roomBefore = modules.room;

beforeEach(() => {
  channelsStore.setState({
    channels: {
      a: channel('a', { name: 'algemeen', position: 1, topic: 'Van alles' }),
      b: channel('b', { name: 'bios', position: 0, topic: '' }),
      c: channel('c', { name: 'chaos', position: 2 }),
    },
    readStates: {},
  });
  uiStore.setState({ ...structuredClone(UI_DEFAULTS), openChannelId: 'a' });
  dialogStore.setState({ newChannel: false, resetToken: null });
});

const entries = () => within(screen.getByRole('navigation', { name: 'Kanalen' })).getAllByRole('link');
const entry = (name: string) => screen.getByRole('link', { name });
// The link with what stands beside it.
const box = (name: string) => entry(name).parentElement!;

describe.each([false, true])('channel list (horizontal: %s)', (horizontal) => {
  it('lists the channels in order, each linking to its room, the open one current', () => {
    render(<ChannelList horizontal={horizontal} />);
    expect(entries().map((link) => link.getAttribute('href'))).toEqual(['#/c/b', '#/c/a', '#/c/c']);
    expect(entry('algemeen').getAttribute('aria-current')).toBe('page');
    expect(entry('bios').getAttribute('aria-current')).toBeNull();
  });

  it('shows weight, the mention badge over the dot, and "99+"', () => {
    channelsStore.setState({
      readStates: {
        b: readState('b', { unreadCount: 3, mentionCount: 0 }),
        c: readState('c', { unreadCount: 150, mentionCount: 120 }),
      },
    });
    render(<ChannelList horizontal={horizontal} />);
    expect(entry('algemeen').className).toContain('channel-bold');
    expect(entry('bios').className).toContain('channel-semibold');
    within(box('bios')).getByRole('img', { name: 'Ongelezen' });
    expect(within(box('chaos')).getByLabelText('120 keer genoemd').textContent).toBe('99+');
    expect(within(box('chaos')).queryByRole('img', { name: 'Ongelezen' })).toBeNull();
  });

  it('titles entries with the topic, and opens the create dialog', () => {
    render(<ChannelList horizontal={horizontal} />);
    expect(entry('algemeen').title).toBe('Van alles · Openen en meedoen met spraak');
    expect(entry('bios').title).toBe('Openen en meedoen met spraak');
    fireEvent.click(screen.getByRole('button', { name: 'Kanaal maken' }));
    expect(dialogStore.getState().newChannel).toBe(true);
  });

  it('moves the focus with the keys of its direction and ignores modified keys', () => {
    render(<ChannelList horizontal={horizontal} />);
    const [first, second, third] = entries();
    const next = horizontal ? 'ArrowRight' : 'ArrowDown';
    first!.focus();
    fireEvent.keyDown(first!, { key: next });
    expect(document.activeElement).toBe(second);
    fireEvent.keyDown(second!, { key: next, ctrlKey: true });
    expect(document.activeElement).toBe(second);
    fireEvent.keyDown(second!, { key: 'End' });
    expect(document.activeElement).toBe(third);
    fireEvent.keyDown(third!, { key: next });
    expect(document.activeElement).toBe(first);
  });
});

describe('the open channel', () => {
  // The room decides when its chat is on screen; here a stand-in that follows the tab.
  beforeEach(() => plugModule('room', { ...roomBefore, chatVisible: (ui) => ui.roomTab === 'chat' }));
  afterEach(() => plugModule('room', roomBefore));

  it.each([
    ['chat', false],
    ['wachtrij', true],
  ])('with the room tab %s shows the unread dot: %s', (roomTab, dot) => {
    channelsStore.setState({ readStates: { a: readState('a', { unreadCount: 2, mentionCount: 0 }) } });
    uiStore.setState({ roomTab });
    render(<ChannelList horizontal />);
    expect(within(box('algemeen')).queryByRole('img', { name: 'Ongelezen' }) !== null).toBe(dot);
  });
});

describe('opening a channel', () => {
  const voiceBefore = modules.voice;
  let enterRoom: ReturnType<typeof vi.fn<(channelId: string) => void>>;
  beforeEach(() => {
    enterRoom = vi.fn<(channelId: string) => void>();
    plugModule('voice', { ...voiceBefore, enterRoom });
    sessionStore.setState({ auth: { phase: 'signedIn', token: 'tok', me: me('u1', { role: 'member' }) } });
    voiceRoomsStore.setState({ rooms: {} });
    window.location.hash = '#/c/a';
  });
  afterEach(() => plugModule('voice', voiceBefore));

  it('joins the voice room from the entry, and opens the chat with the caret in the composer', async () => {
    uiStore.setState({ roomLayout: 'current', roomTab: 'wachtrij' });
    const focused = vi.fn();
    const off = composerRequests.focus.on(focused);
    render(<ChannelList horizontal />);
    fireEvent.click(entry('bios'));
    expect(enterRoom).toHaveBeenCalledWith('b');
    expect(window.location.hash).toBe('#/c/b');
    expect(uiStore.getState().roomTab).toBe('chat');
    expect(focused).toHaveBeenCalledWith('b');
    off();
  });

  it('does not join again where the member already talks', () => {
    voiceRoomsStore.setState({ rooms: { b: voiceRoom('b', ['u1']).participants } });
    render(<ChannelList horizontal={false} />);
    fireEvent.click(entry('bios'));
    expect(enterRoom).not.toHaveBeenCalled();
    expect(window.location.hash).toBe('#/c/b');
  });

  it('offers "Alleen chat" on every channel but the open one, without voice', () => {
    uiStore.setState({ roomLayout: 'current', roomTab: 'wachtrij' });
    render(<ChannelList horizontal={false} />);
    expect(screen.queryByRole('button', { name: 'Alleen chat van #algemeen openen' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Alleen chat van #chaos openen' }));
    expect(enterRoom).not.toHaveBeenCalled();
    expect(window.location.hash).toBe('#/c/c');
    expect(uiStore.getState().roomTab).toBe('chat');
  });

  it('leaves a modified click (a new tab) to the browser', () => {
    render(<ChannelList horizontal={false} />);
    fireEvent.click(entry('bios'), { ctrlKey: true });
    expect(enterRoom).not.toHaveBeenCalled();
  });
});

describe('marks of voice and stage', () => {
  beforeEach(() => {
    usersStore.setState({ users: { u2: user('u2', { displayName: 'Anna' }), u3: user('u3', { displayName: 'Bas' }) } });
    voiceRoomsStore.setState({
      rooms: { b: voiceRoom('b', ['u2', 'u3']).participants },
    });
    stagesStore.setState({ stages: {} });
  });

  it('shows who talks with a green dot and in the tooltip, in the strip only', () => {
    const { unmount } = render(<ChannelList horizontal />);
    within(box('bios')).getByRole('img', { name: 'In spraak · Anna en Bas' });
    expect(entry('bios').title).toBe('In spraak · Anna en Bas · Openen en meedoen met spraak');
    unmount();
    render(<ChannelList horizontal={false} />);
    expect(within(box('bios')).queryByRole('img', { name: /In spraak/ })).toBeNull();
  });

  it.each([
    ['playing', true],
    ['paused', false],
  ] as const)('marks a stage that is %s: %s', (status, marked) => {
    const stage = playingStage('c', 1, 'q1');
    stagesStore.setState({ stages: { c: { ...stage, playback: { ...stage.playback, status } } } });
    render(<ChannelList horizontal={false} />);
    expect(within(box('chaos')).queryByRole('img', { name: 'Er speelt iets op het podium' }) !== null).toBe(marked);
  });
});

describe('the strip when it overflows', () => {
  afterEach(() => vi.restoreAllMocks());

  function layOut(scrollWidth: number, clientWidth: number) {
    vi.spyOn(HTMLElement.prototype, 'scrollWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('strip-scroll') ? scrollWidth : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('strip-scroll') ? clientWidth : 0;
    });
  }

  it('has no arrows while everything fits', () => {
    layOut(300, 300);
    render(<ChannelList horizontal />);
    expect(screen.queryByRole('button', { name: 'Vorige kanalen' })).toBeNull();
  });

  it('scrolls by a step each way, each arrow disabled where nothing more lies', () => {
    layOut(900, 300);
    const scrollBy = vi.fn(function (this: HTMLElement, options: ScrollToOptions) {
      this.scrollLeft += options.left ?? 0;
      fireEvent.scroll(this);
    });
    HTMLElement.prototype.scrollBy = scrollBy as never;
    render(<ChannelList horizontal />);
    const back = screen.getByRole('button', { name: 'Vorige kanalen' }) as HTMLButtonElement;
    const on = screen.getByRole('button', { name: 'Volgende kanalen' }) as HTMLButtonElement;
    expect([back.disabled, on.disabled]).toEqual([true, false]);
    fireEvent.click(on);
    expect(scrollBy).toHaveBeenLastCalledWith({ left: STRIP_STEP_PX, behavior: 'smooth' });
    expect([back.disabled, on.disabled]).toEqual([false, false]);
    fireEvent.click(on);
    fireEvent.click(on);
    expect(on.disabled).toBe(true);
  });
});

describe('dragging', () => {
  function dragMoves() {
    return {
      channels: () => channelsStore.getState().channels,
      applyOrder: vi.fn(),
      putChannel: vi.fn(),
      reorder: vi.fn(() => new Promise(() => {})),
      onOrderNews: () => () => {},
      toastError: vi.fn(),
    } satisfies MoveDeps;
  }
  // Every entry is 100 wide and 20 high at the origin.
  beforeEach(() => {
    sessionStore.setState({ auth: { phase: 'signedIn', token: 'tok', me: me('u1', { role: 'admin' }) } });
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(
      { left: 0, top: 0, width: 100, height: 20, right: 100, bottom: 20, x: 0, y: 0, toJSON: () => ({}) },
    );
  });
  afterEach(() => vi.restoreAllMocks());

  const dataTransfer = () => ({ effectAllowed: '', setData: () => {} });
  // jsdom has no DragEvent: a mouse event carries the pointer's place.
  const dragAt = (type: string, target: HTMLElement, clientX: number, clientY: number) => {
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY });
    Object.defineProperty(event, 'dataTransfer', { value: dataTransfer() });
    fireEvent(target, event);
  };

  it.each([
    // dragged, dropped on, at x, at y, horizontal, bar, new order
    ['c', 'bios', 10, 5, false, 'before', ['c', 'b', 'a']],
    ['b', 'chaos', 10, 15, false, 'after', ['a', 'c', 'b']],
    ['c', 'bios', 30, 15, true, 'before', ['c', 'b', 'a']],
    ['b', 'chaos', 70, 5, true, 'after', ['a', 'c', 'b']],
  ] as const)('%s onto %s at (%i, %i), horizontal %s: bar %s, order %j', (dragged, onto, x, y, horizontal, bar, order) => {
    const moves = dragMoves();
    render(<ChannelList horizontal={horizontal} moves={moves} />);
    const from = box({ a: 'algemeen', b: 'bios', c: 'chaos' }[dragged]);
    fireEvent.dragStart(from, { dataTransfer: dataTransfer() });
    expect(from.className).toContain('channel-dragged');
    dragAt('dragover', box(onto), x, y);
    expect(box(onto).getAttribute('data-drop')).toBe(bar);
    dragAt('drop', box(onto), x, y);
    expect(moves.reorder).toHaveBeenCalledWith(order);
    expect(box(onto).getAttribute('data-drop')).toBeNull();
  });

  it('sends nothing for a drop right after the predecessor, and offers no drag to a member', () => {
    const moves = dragMoves();
    const { unmount } = render(<ChannelList horizontal={false} moves={moves} />);
    fireEvent.dragStart(box('algemeen'), { dataTransfer: dataTransfer() });
    dragAt('drop', box('bios'), 10, 15);
    expect(moves.reorder).not.toHaveBeenCalled();
    unmount();
    sessionStore.setState({ auth: { phase: 'signedIn', token: 'tok', me: me('u1', { role: 'member' }) } });
    render(<ChannelList horizontal={false} moves={moves} />);
    expect(box('bios').getAttribute('draggable')).toBeNull();
  });
});

describe('focusStep', () => {
  it.each([
    ['Home', 2, false, 0],
    ['End', 0, false, 2],
    ['ArrowDown', 2, false, 0],
    ['ArrowUp', 0, false, 2],
    ['ArrowRight', 0, false, null],
    ['ArrowRight', 2, true, 0],
    ['ArrowLeft', 0, true, 2],
    ['ArrowDown', 0, true, null],
    ['a', 0, false, null],
  ] as const)('%s from %i (horizontal %s) goes to %s', (key, at, horizontal, to) => {
    expect(focusStep(key, at, 3, horizontal)).toBe(to);
  });
});
