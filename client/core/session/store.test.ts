import { describe, expect, it, vi } from 'vitest';
import type { GatewayEvent, ReadySnapshot, UserWithEmail } from '@jabberden/contract';
import type { GatewayPort, GatewayStatus } from '../seams.ts';
import type { CoreStoreHooks } from '../stores/registry.ts';
import { me, meta as serviceMeta, snapshot as readySnapshot } from '@jabberden/contract/testing';
import { createSessionStore, NOTICES, type SessionDeps } from './store.ts';
import { configureApiFor, linkGateway } from './wiring.ts';
import type { ApiSetup } from '../seams.ts';

const user = (over: Partial<UserWithEmail> = {}) => me('u1', over);
const meta = (minClientVersion: string) => serviceMeta({ minClientVersion });

function setup(opts: { stored?: string | null; getFails?: boolean; setFails?: boolean } = {}) {
  const secrets = {
    get: vi.fn(async () => {
      if (opts.getFails) throw new Error('locked');
      return opts.stored ?? null;
    }),
    set: vi.fn(async () => {
      if (opts.setFails) throw new Error('locked');
    }),
    delete: vi.fn(async () => {
      throw new Error('ignored anyway');
    }),
  };
  const gateway = { start: vi.fn(), stop: vi.fn() };
  const logout = vi.fn(async () => null);
  const deps: SessionDeps = {
    serviceOrigin: () => 'https://praat.example.nl',
    clientVersion: '0.6.0',
    secrets,
    api: () => ({ logout }),
    gateway: () => gateway,
    resetStores: vi.fn(),
    clearQueryCache: vi.fn(),
  };
  const session = createSessionStore(deps);
  return { session, secrets, gateway, logout, deps };
}

describe('restore', () => {
  it('signs in with a stored token and starts the gateway', async () => {
    const { session, gateway } = setup({ stored: 'tok' });
    expect(session.getState().auth.phase).toBe('restoring');
    await session.getState().restore();
    expect(session.getState().auth).toEqual({ phase: 'signedIn', token: 'tok', me: null });
    expect(session.getState().server).toBe('https://praat.example.nl');
    expect(gateway.start).toHaveBeenCalledWith({
      serverUrl: 'https://praat.example.nl',
      token: 'tok',
      clientVersion: '0.6.0',
    });
  });

  it('signs out without a notice when nothing is stored', async () => {
    const { session, gateway } = setup();
    await session.getState().restore();
    expect(session.getState().auth).toEqual({ phase: 'signedOut', notice: null });
    expect(gateway.start).not.toHaveBeenCalled();
  });

  it('signs out with the keychain notice when reading fails', async () => {
    const { session } = setup({ getFails: true });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await session.getState().restore();
    expect(session.getState().auth).toEqual({ phase: 'signedOut', notice: NOTICES.keychain });
    vi.restoreAllMocks();
  });
});

describe('sign-in and sign-out', () => {
  it('stays signed in when the token cannot be stored', async () => {
    const { session, gateway } = setup({ setFails: true });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await session.getState().restore();
    await session.getState().completeSignIn({ token: 'new', user: user() });
    expect(session.getState().auth).toEqual({ phase: 'signedIn', token: 'new', me: user() });
    expect(gateway.start).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith('could not store the session token', expect.any(Error));
    error.mockRestore();
  });

  it.each([
    ['signedOut', null, true],
    ['expired', NOTICES.expired, false],
    ['revoked', NOTICES.revoked, false],
  ] as const)('signs out with reason %s', async (reason, notice, logsOut) => {
    const { session, gateway, logout, deps, secrets } = setup({ stored: 'tok' });
    await session.getState().restore();
    session.getState().signOut(reason);
    expect(session.getState().auth).toEqual({ phase: 'signedOut', notice });
    expect(logout.mock.calls).toEqual(logsOut ? [['tok', 4000]] : []);
    expect(gateway.stop).toHaveBeenCalledTimes(1);
    expect(deps.resetStores).toHaveBeenCalledTimes(1);
    expect(deps.clearQueryCache).toHaveBeenCalledTimes(1);
    expect(secrets.delete).toHaveBeenCalledWith('session.token');
  });

  it('does nothing on sign-out unless signed in', async () => {
    const { session, gateway, logout } = setup();
    session.getState().signOut('expired');
    expect(session.getState().auth.phase).toBe('restoring');
    await session.getState().restore();
    session.getState().signOut('revoked');
    expect(session.getState().auth).toEqual({ phase: 'signedOut', notice: null });
    expect(gateway.stop).not.toHaveBeenCalled();
    expect(logout).not.toHaveBeenCalled();
  });

  it('signs out locally even when logout hangs or throws', async () => {
    const { session, deps } = setup({ stored: 'tok' });
    deps.api = () => ({ logout: () => new Promise(() => {}) });
    await session.getState().restore();
    session.getState().signOut('signedOut');
    expect(session.getState().auth.phase).toBe('signedOut');
  });

  it('writes the next token only after the old one is deleted', async () => {
    const { session, secrets } = setup({ stored: 'tok' });
    const order: string[] = [];
    let finishDelete = () => {};
    secrets.delete.mockImplementation(
      () =>
        new Promise<never>(
          (_, reject) => (finishDelete = () => (order.push('delete'), reject(new Error('x')))),
        ),
    );
    secrets.set.mockImplementation(async () => void order.push('set'));
    await session.getState().restore();
    session.getState().signOut('signedOut');
    const signIn = session.getState().completeSignIn({ token: 'two', user: user() });
    await Promise.resolve();
    expect(order).toEqual([]);
    finishDelete();
    await signIn;
    expect(order).toEqual(['delete', 'set']);
  });
});

describe('outdated', () => {
  it('is final: stops the gateway and keeps it stopped', async () => {
    const { session, gateway } = setup({ stored: 'tok' });
    session.getState().enterOutdated('0.7.0');
    await session.getState().restore();
    expect(session.getState().outdated).toEqual({ minClientVersion: '0.7.0' });
    expect(session.getState().auth.phase).toBe('signedIn');
    expect(gateway.start).not.toHaveBeenCalled();
    await session.getState().completeSignIn({ token: 'x', user: user() });
    expect(gateway.start).not.toHaveBeenCalled();
    session.getState().enterOutdated(null);
    expect(session.getState().outdated).toEqual({ minClientVersion: '0.7.0' });
  });

  it.each([
    ['0.6.1', true],
    ['0.6.0', false],
    ['0.6', false],
    ['0.5.9', false],
    ['1', true],
  ])('meta with minimum %s makes this client outdated: %s', (min, outdated) => {
    const { session, gateway } = setup();
    session.getState().acceptMeta(meta(min));
    expect(session.getState().meta?.minClientVersion).toBe(min);
    expect(session.getState().outdated !== null).toBe(outdated);
    expect(gateway.stop).toHaveBeenCalledTimes(outdated ? 1 : 0);
  });
});

describe('gateway link', () => {
  function linked(stored = 'tok') {
    const base = setup({ stored });
    const handlers: {
      ready?: (s: ReadySnapshot) => void;
      any?: (e: GatewayEvent) => void;
      status?: (s: GatewayStatus) => void;
    } = {};
    const port: GatewayPort = {
      start() {},
      stop() {},
      retryNow() {},
      onReady: (h) => ((handlers.ready = h), () => {}),
      onAny: (h) => ((handlers.any = h), () => {}),
      onStatus: (h) => ((handlers.status = h), () => {}),
    };
    const store: CoreStoreHooks & { ready: unknown[]; events: string[]; contexts: unknown[] } = {
      name: 'probe',
      ready: [],
      events: [],
      contexts: [],
      applyReady(s) {
        this.ready.push(s);
      },
      applyEvent(e, context) {
        this.events.push(e.type);
        this.contexts.push([context.meId, context.isReading('c-read'), context.isReading('other')]);
      },
      reset() {},
    };
    const statuses: GatewayStatus[] = [];
    const invalidate = vi.fn();
    linkGateway(port, {
      session: base.session,
      clientVersion: '0.6.0',
      stores: () => [store],
      setStatus: (s) => statuses.push(s),
      isReading: (id) => id === 'c-read',
      invalidateQueries: invalidate,
    });
    return { ...base, handlers, store, statuses, invalidate };
  }

  it('takes me, meta and the stores from a ready snapshot', async () => {
    const t = linked();
    await t.session.getState().restore();
    const snapshot = readySnapshot({ me: user({ role: 'admin' }), meta: meta('0.6') });
    t.handlers.ready?.(snapshot);
    expect(t.session.getState().auth).toEqual({
      phase: 'signedIn',
      token: 'tok',
      me: user({ role: 'admin' }),
    });
    expect(t.session.getState().meta).toEqual(meta('0.6'));
    expect(t.store.ready).toEqual([snapshot]);
    expect(t.invalidate).toHaveBeenCalledTimes(1);
  });

  it('enters the outdated state from a snapshot that asks for more', async () => {
    const t = linked();
    await t.session.getState().restore();
    t.handlers.ready?.(readySnapshot({ meta: meta('0.6.1') }));
    expect(t.session.getState().outdated).toEqual({ minClientVersion: '0.6.1' });
    expect(t.store.ready).toEqual([]);
    expect(t.gateway.stop).toHaveBeenCalled();
  });

  it('merges user.updated about me and offers every event to the stores', async () => {
    const t = linked();
    await t.session.getState().restore();
    t.handlers.ready?.(readySnapshot({ meta: meta('0.6.0') }));
    const { email: _e, ...publicView } = user();
    t.handlers.any?.({ type: 'user.updated', user: { ...publicView, displayName: 'Nouk' } });
    t.handlers.any?.({
      type: 'user.updated',
      user: { ...publicView, id: 'u2', displayName: 'Ander' },
    });
    t.handlers.any?.({ type: 'typing', channelId: 'c', userId: 'u2' });
    const auth = t.session.getState().auth;
    expect(auth.phase === 'signedIn' && auth.me?.displayName).toBe('Nouk');
    expect(auth.phase === 'signedIn' && auth.me?.email).toBe('u1@example.nl');
    expect(t.store.events).toEqual(['user.updated', 'user.updated', 'typing']);
    expect(t.store.contexts).toEqual([
      ['u1', true, false],
      ['u1', true, false],
      ['u1', true, false],
    ]);
  });

  it.each([
    [{ state: 'closed', reason: 'revoked' } as const, NOTICES.revoked],
    [{ state: 'closed', reason: 'unauthorized' } as const, NOTICES.expired],
  ])('signs out on %j', async (status, notice) => {
    const t = linked();
    await t.session.getState().restore();
    t.handlers.status?.({ state: 'waiting', attempt: 1, retryAt: 5 });
    expect(t.session.getState().auth.phase).toBe('signedIn');
    t.handlers.status?.(status);
    expect(t.session.getState().auth).toEqual({ phase: 'signedOut', notice });
    expect(t.statuses).toEqual([{ state: 'waiting', attempt: 1, retryAt: 5 }, status]);
  });

  it('enters the outdated state on a close for being outdated, with the known minimum', async () => {
    const t = linked();
    await t.session.getState().restore();
    t.session.getState().acceptMeta(meta('0.5.0'));
    t.handlers.status?.({ state: 'closed', reason: 'outdated' });
    expect(t.session.getState().outdated).toEqual({ minClientVersion: '0.5.0' });
    expect(t.session.getState().auth.phase).toBe('signedIn');
  });
});

describe('the API client follows the session', () => {
  it('ends the session only when the refused call carried its own token', async () => {
    const { session } = setup({ stored: 'nieuw' });
    await session.getState().restore();
    let setup_: ApiSetup | null = null;
    configureApiFor({ configure: (s) => (setup_ = s), logout: async () => null }, session);
    expect(setup_!.token()).toBe('nieuw');

    // An answer to a call made before the last sign-in, with the token of then.
    setup_!.onUnauthorized('oud');
    expect(session.getState().auth.phase).toBe('signedIn');

    setup_!.onUnauthorized('nieuw');
    expect(session.getState().auth).toEqual({ phase: 'signedOut', notice: NOTICES.expired });
  });
});
