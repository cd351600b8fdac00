import { act, fireEvent, render, screen } from '@testing-library/react';
import { channel, me, meta } from '@jabberden/contract/testing';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { preloadShell } from '../../core/root/PhaseSwitch.tsx';
import { Root } from '../../core/root/Root.tsx';
import { sessionStore } from '../../core/session/index.ts';
import { channelsStore } from '../../core/stores/channels.ts';
import { connectionStore } from '../../core/stores/connection.ts';
import { dialogStore } from '../../core/stores/dialogs.ts';
import { UI_DEFAULTS, uiStore } from '../../core/stores/ui.ts';
import { plugChat } from './index.tsx';

// The shell's routes as the chat module decides them.

function signIn() {
  sessionStore.setState({
    auth: { phase: 'signedIn', token: 'tok', me: me('u1', { role: 'member' }) },
    meta: meta({ name: 'Jabberden' }),
  });
}

beforeAll(() => {
  plugChat();
  return preloadShell();
});

beforeEach(() => {
  sessionStore.setState({ auth: { phase: 'restoring' }, outdated: null, meta: null });
  channelsStore.setState({ channels: {}, readStates: {} });
  connectionStore.setState({ status: { state: 'idle' }, synced: false });
  uiStore.setState(structuredClone(UI_DEFAULTS));
  dialogStore.setState({ newChannel: false, resetToken: null });
  window.history.replaceState(null, '', '/');
});

describe('signed-in locations', () => {
  it('replaces an unknown path by /, and / by the last open channel', () => {
    window.location.hash = '#/nergens';
    signIn();
    channelsStore.setState({ channels: { a: channel('a', { position: 0 }), b: channel('b', { position: 1 }) } });
    uiStore.setState({ lastChannelId: 'b' });
    render(<Root />);
    expect(window.location.hash).toBe('#/c/b');
    expect(screen.getByRole('heading', { level: 1, name: 'kanaal-b' })).toBeTruthy();
    expect(uiStore.getState().openChannelId).toBe('b');
  });

  it('goes to the first channel in order when the last one is gone', () => {
    signIn();
    channelsStore.setState({ channels: { z: channel('z', { position: 2 }), y: channel('y', { position: 1 }) } });
    uiStore.setState({ lastChannelId: 'weg' });
    render(<Root />);
    expect(window.location.hash).toBe('#/c/y');
  });

  it('shows placeholders before the first sync and the empty states after it', () => {
    signIn();
    window.location.hash = '#/c/onbekend';
    render(<Root />);
    expect(screen.getByRole('status', { name: 'Kanaal laden' })).toBeTruthy();
    act(() => connectionStore.setState({ synced: true }));
    expect(screen.getByRole('heading', { name: 'Dit kanaal is er niet (meer)' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Naar een kanaal dat er wel is' }));
    expect(window.location.hash).toBe('#/');
    expect(screen.getByRole('heading', { name: 'Nog geen kanalen' })).toBeTruthy();
    expect(uiStore.getState().openChannelId).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Eerste kanaal maken' }));
    expect(dialogStore.getState().newChannel).toBe(true);
  });
});


describe('ids that are not channels', () => {
  // Names every plain object inherits must not pass for a channel.
  it.each(['constructor', 'toString', '__proto__', 'hasOwnProperty'])('/c/%s is a missing channel', (id) => {
    signIn();
    connectionStore.setState({ synced: true });
    channelsStore.setState({ channels: { a: channel('a', { position: 0 }) } });
    window.location.hash = `#/c/${id}`;
    render(<Root />);
    expect(screen.getByRole('heading', { name: 'Dit kanaal is er niet (meer)' })).toBeTruthy();
  });

  it.each(['constructor', 'toString'])('a last channel %s is passed over for the first one', (id) => {
    signIn();
    channelsStore.setState({ channels: { a: channel('a', { position: 0 }) } });
    uiStore.setState({ lastChannelId: id });
    render(<Root />);
    expect(window.location.hash).toBe('#/c/a');
  });
});
