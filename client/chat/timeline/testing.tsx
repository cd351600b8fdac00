import type { Role } from '@jabberden/contract';
import { me, stage, user } from '@jabberden/contract/testing';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import { sessionStore } from '../../core/session/index.ts';
import { usersStore } from '../../core/stores/index.ts';
import { toastStore } from '../../core/ui/toast/toasts.ts';
import { createHistoryStore } from '../history/index.ts';
import { TimelineDepsContext, type TimelineDeps } from './deps.ts';
import type { RowContext } from './MessageRow.tsx';

// Shared by the timeline's component tests: a signed-in member, a few users and fake deps.

export const SERVER = 'https://chat.example.nl';

export function signIn(role: Role = 'member') {
  const users = { me: user('me', { displayName: 'Ik', username: 'ik' }), u2: user('u2', { displayName: 'Bas', username: 'bas' }) };
  usersStore.setState({ users });
  sessionStore.setState({ server: SERVER, auth: { phase: 'signedIn', token: 'tok', me: me('me', { role, username: 'ik', displayName: 'Ik' }) } });
  return users;
}

export function fakeDeps(over: Partial<TimelineDeps> = {}): TimelineDeps {
  return {
    history: createHistoryStore({
      fetchPage: () => Promise.resolve({ messages: [], hasMoreBefore: false, hasMoreAfter: false }),
      dropAfterMs: 60_000,
      timers: { set: () => 0, clear: () => {} },
    }),
    readState: () => null,
    markRead: vi.fn(),
    setReadingNewest: vi.fn(),
    deleteMessage: vi.fn(() => Promise.resolve({ ok: true })),
    applyDeleted: vi.fn(),
    stageCommand: vi.fn(() => Promise.resolve(stage('c1', 1))),
    acceptStage: vi.fn(),
    retrySend: vi.fn(),
    discardSend: vi.fn(),
    UploadChips: ({ uploads }) => <ul aria-label="Bijlagen">{uploads.length}</ul>,
    openWebAddress: vi.fn(() => Promise.resolve()),
    writeClipboard: vi.fn(() => Promise.resolve()),
    ...over,
  };
}

export function rowContext(users: RowContext['users'], over: Partial<RowContext> = {}): RowContext {
  const role = sessionStore.getState().auth;
  const actor = role.phase === 'signedIn' && role.me ? { id: role.me.id, role: role.me.role } : null;
  return {
    channelId: 'c1',
    meId: 'me',
    actor,
    users,
    byUsername: new Map(Object.values(users).map((u) => [u.username, u])),
    highlighted: null,
    now: Date.now(),
    onJump: vi.fn(),
    ...over,
  };
}

export const withDeps = (deps: TimelineDeps) =>
  function Wrapper({ children }: { children: ReactNode }) {
    return <TimelineDepsContext.Provider value={deps}>{children}</TimelineDepsContext.Provider>;
  };

export const toastTitles = (kind?: 'success' | 'error') =>
  toastStore
    .getState()
    .toasts.filter((t) => kind === undefined || t.kind === kind)
    .map((t) => t.title);

export const clearToasts = () => toastStore.setState({ toasts: [] });
