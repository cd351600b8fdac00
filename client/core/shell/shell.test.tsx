import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { bridge } from '../bridge/index.ts';
import { CLIENT_VERSION } from '../config.ts';
import { sessionStore, type UserWithEmail } from '../session/index.ts';
import { channelsStore } from '../stores/channels.ts';
import { me as meRecord, meta as serviceMeta } from '@jabberden/contract/testing';
import { connectionStore } from '../stores/connection.ts';
import { openSettingsOn, UI_DEFAULTS, uiStore } from '../stores/ui.ts';
import { modules, plugModule } from '../modules/registry.tsx';
import { updateNoticeStore } from '../stores/updates.ts';
import { toastStore } from '../ui/toast/toasts.ts';
import { dialogStore } from '../stores/dialogs.ts';
import { unreadBadge } from '../ui/UnreadBadge.tsx';
import { preloadShell } from '../root/PhaseSwitch.tsx';
import { Root } from '../root/Root.tsx';
import { secondsUntil } from './ConnectionBanner.tsx';
import { effectiveSection } from './SettingsBody.tsx';

const me = (role: UserWithEmail['role'] = 'member') => meRecord('u1', { role });

function signIn(role: UserWithEmail['role'] = 'member', name = 'Jabberden') {
  sessionStore.setState({
    auth: { phase: 'signedIn', token: 'tok', me: me(role) },
    meta: serviceMeta({ name }),
  });
}

// The shell loads on its own; once loaded it renders in the same pass.
beforeAll(() => preloadShell());

beforeEach(() => {
  sessionStore.setState({ auth: { phase: 'restoring' }, outdated: null, meta: null });
  channelsStore.setState({ channels: {}, readStates: {} });
  connectionStore.setState({ status: { state: 'idle' }, synced: false });
  uiStore.setState(structuredClone(UI_DEFAULTS));
  toastStore.setState({ toasts: [] });
  dialogStore.setState({ newChannel: false, resetToken: null });
  window.history.replaceState(null, '', '/');
});

describe('phase switch', () => {
  it('shows the outdated screen whatever the phase, with or without a known minimum', () => {
    // The next minor release: newer than this version, a pre-release of it included.
    const [major, minor] = CLIENT_VERSION.split('.').map(Number);
    const minimum = `${major}.${minor! + 1}.0`;
    signIn();
    sessionStore.setState({ outdated: { minClientVersion: minimum } });
    render(<Root />);
    expect(screen.getByRole('heading', { name: 'Tijd voor een nieuwe versie' })).toBeTruthy();
    expect(
      screen.getByText(
        `Deze versie van Jabberden (${CLIENT_VERSION}) is te oud voor de server, die minstens ${minimum} vraagt.`,
      ),
    ).toBeTruthy();
    act(() => sessionStore.setState({ outdated: { minClientVersion: null } }));
    expect(
      screen.getByText(`Deze versie van Jabberden (${CLIENT_VERSION}) is te oud voor de server.`),
    ).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Instellingen' })).toBeNull();
  });

  it('shows the splash while restoring, then sign-in with the notice', () => {
    render(<Root />);
    expect(document.querySelector('.splash')).not.toBeNull();
    act(() => sessionStore.setState({ auth: { phase: 'signedOut', notice: 'Je sessie is verlopen. Log opnieuw in om verder te gaan.' } }));
    expect(document.querySelector('.splash')).toBeNull();
    expect(screen.getByRole('heading', { level: 1 })).toBeTruthy();
    expect(screen.getByText('Je sessie is verlopen. Log opnieuw in om verder te gaan.')).toBeTruthy();
  });

  it('sends an unknown signed-out location back to sign-in', () => {
    window.location.hash = '#/c/abc';
    sessionStore.setState({ auth: { phase: 'signedOut', notice: null } });
    render(<Root />);
    expect(window.location.hash).toBe('#/');
    expect(screen.getByRole('heading', { level: 1 })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Instellingen' })).toBeNull();
  });
});

describe('deep links', () => {
  it('holds an invite while restoring and opens registration once signed out', () => {
    render(<Root />);
    act(() => bridge.deepLinks.receive('jabberden://invite/ab_c'));
    expect(window.location.hash).toBe('');
    act(() => sessionStore.setState({ auth: { phase: 'signedOut', notice: null } }));
    expect(window.location.hash).toBe('#/register/ab_c');
  });

  it('tells a signed-in member the invite is not for them, and opens the reset dialog', () => {
    signIn();
    render(<Root />);
    act(() => bridge.deepLinks.receive('jabberden://invite/abc'));
    expect(toastStore.getState().toasts.map((t) => [t.kind, t.title, t.description])).toEqual([
      ['info', 'Je bent al binnen', 'Deze uitnodiging is voor iemand die nog geen account heeft.'],
    ]);
    expect(window.location.hash).not.toContain('register');
    act(() => bridge.deepLinks.receive('jabberden://reset/t0k'));
    expect(dialogStore.getState().resetToken).toBe('t0k');
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});

describe('settings frame', () => {
  it('shows group management only to those who may manage invites', async () => {
    signIn('member');
    render(<Root />);
    act(() => openSettingsOn('herd'));
    const nav = await screen.findByRole('navigation', { name: 'Onderdelen' });
    expect(within(nav).getByRole('button', { name: 'Account' }).getAttribute('aria-current')).toBe('page');
    expect(within(nav).queryByText('Beheer')).toBeNull();
    expect(within(nav).queryByRole('button', { name: 'Groepsbeheer' })).toBeNull();

    act(() => signIn('admin'));
    expect(within(nav).getByText('Beheer')).toBeTruthy();
    expect(within(nav).getByRole('button', { name: 'Groepsbeheer' }).getAttribute('aria-current')).toBe('page');
  });

  it('shows the offline strip under the banner condition and closes by setting settingsOpen', async () => {
    signIn();
    render(<Root />);
    act(() => uiStore.getState().openSettings());
    await screen.findByRole('navigation', { name: 'Onderdelen' });
    const strip = 'Geen verbinding met de server. Wat je hier verandert, lukt pas als die terug is.';
    expect(screen.queryByText(strip)).toBeNull();
    act(() => connectionStore.setState({ status: { state: 'waiting', attempt: 1, retryAt: Date.now() + 3000 } }));
    expect(screen.getByText(strip)).toBeTruthy();
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Instellingen' })).getByRole('button', { name: 'Sluiten' }));
    expect(uiStore.getState().settingsOpen).toBe(false);
  });

  it('does not come back open after signing out and in again', async () => {
    signIn();
    const { unmount } = render(<Root />);
    act(() => openSettingsOn('audio'));
    await screen.findByRole('navigation', { name: 'Onderdelen' });
    act(() => sessionStore.setState({ auth: { phase: 'signedOut', notice: null } }));
    expect(screen.queryByRole('dialog', { name: 'Instellingen' })).toBeNull();
    act(() => signIn());
    expect(screen.getByRole('button', { name: 'Instellingen' })).toBeTruthy();
    expect(screen.queryByRole('dialog', { name: 'Instellingen' })).toBeNull();
    expect(uiStore.getState().settingsOpen).toBe(false);
    unmount();
  });

  it('stands "Instellingen laden" in for the settings until they have loaded', async () => {
    // A fresh copy of the dialog, whose body has not been loaded by another test yet.
    vi.resetModules();
    const { SettingsDialog } = await import('./SettingsDialog.tsx');
    const fresh = await import('../stores/ui.ts');
    const { QueryClientProvider } = await import('@tanstack/react-query');
    const { queryClient } = await import('../query.ts');
    fresh.uiStore.getState().openSettings();
    render(
      <QueryClientProvider client={queryClient}>
        <SettingsDialog />
      </QueryClientProvider>,
    );
    const placeholder = screen.getByRole('status', { name: 'Instellingen laden' });
    expect(placeholder.getAttribute('aria-busy')).toBe('true');
    expect(await screen.findByRole('navigation', { name: 'Onderdelen' })).toBeTruthy();
    expect(screen.queryByRole('status', { name: 'Instellingen laden' })).toBeNull();
  });

  it('marks App with a "Nieuwe versie" dot while an update is there', async () => {
    signIn();
    render(<Root />);
    act(() => uiStore.getState().openSettings());
    const nav = await screen.findByRole('navigation', { name: 'Onderdelen' });
    const app = within(nav).getByRole('button', { name: 'App' });
    expect(within(app).queryByRole('img', { name: 'Nieuwe versie' })).toBeNull();
    act(() => updateNoticeStore.setState({ newVersion: true }));
    expect(within(app).getByRole('img', { name: 'Nieuwe versie' })).toBeTruthy();
    act(() => updateNoticeStore.setState({ newVersion: false }));
  });

  it('maps a forbidden section to account', () => {
    expect(effectiveSection('herd', false)).toBe('account');
    expect(effectiveSection('herd', true)).toBe('herd');
    expect(effectiveSection('audio', false)).toBe('audio');
  });
});

describe('header', () => {
  it.each([
    [null, null],
    ['Jabberden', 'wordmark'],
    ['De Burcht', 'De Burcht'],
  ])('brand face for the service name %s', (name, expected) => {
    sessionStore.setState({ auth: { phase: 'signedIn', token: 't', me: me() }, meta: name === null ? null : serviceMeta({ name }) });
    render(<Root />);
    const button = screen.getByRole('button', { name: 'Menu' });
    if (expected === null) expect(button.querySelector('.brand-unknown')).not.toBeNull();
    else if (expected === 'wordmark') expect(within(button).getByLabelText('Jabberden')).toBeTruthy();
    else expect(within(button).getByText(expected)).toBeTruthy();
  });

  it('lists the brand menu items in order; "Iemand uitnodigen" opens group management', async () => {
    signIn('admin');
    render(<Root />);
    fireEvent.keyDown(screen.getByRole('button', { name: 'Menu' }), { key: 'Enter' });
    const items = await screen.findAllByRole('menuitem');
    expect(items.map((item) => item.textContent?.trim())).toEqual([
      'Kanaal maken',
      'Iemand uitnodigen',
      'Leden',
      'Instellingen',
      'Uitloggen',
    ]);
    expect(screen.getByRole('menu').querySelectorAll('[role="separator"]')).toHaveLength(1);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Iemand uitnodigen' }));
    const nav = await screen.findByRole('navigation', { name: 'Onderdelen' });
    expect(within(nav).getByRole('button', { name: 'Groepsbeheer' }).getAttribute('aria-current')).toBe('page');
  });

  it('contains a failing module background in its own boundary; the shell carries on', () => {
    const original = modules.chat;
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    plugModule('chat', {
      ...original,
      Background: () => {
        throw new Error('stuk');
      },
    });
    try {
      signIn();
      render(<Root />);
      expect(screen.getByRole('button', { name: 'Instellingen' })).toBeTruthy();
      expect(error.mock.calls.map((c) => c[0])).toContain('De achtergrond van chat crashed');
      expect(error.mock.calls.map((c) => c[0])).not.toContain('Jabberden crashed');
    } finally {
      plugModule('chat', original);
      error.mockRestore();
    }
  });

  it('counts unread messages for the cinema chat badge', () => {
    expect(unreadBadge(1)).toEqual({ text: '1', label: '1 ongelezen bericht' });
    expect(unreadBadge(99)).toEqual({ text: '99', label: '99 ongelezen berichten' });
    expect(unreadBadge(250)).toEqual({ text: '99+', label: '250 ongelezen berichten' });
  });

  it('shows the connection banner only while retrying or reconnecting after a sync', () => {
    signIn();
    render(<Root />);
    act(() => connectionStore.setState({ status: { state: 'connecting', attempt: 0 } }));
    expect(screen.queryByText('Verbinding maken met de server…')).toBeNull();
    act(() => connectionStore.setState({ synced: true }));
    expect(screen.getByText('Verbinding maken met de server…')).toBeTruthy();
    act(() => connectionStore.setState({ status: { state: 'waiting', attempt: 2, retryAt: Date.now() + 2500 } }));
    expect(screen.getByText(/Over 3 s proberen we het opnieuw\./)).toBeTruthy();
    expect(secondsUntil(1000, 5000)).toBe(1);
  });
});
