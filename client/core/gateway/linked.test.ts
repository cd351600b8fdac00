// The gateway client, the session and the core stores together, against a
// WebSocket server in the test: what a member's window goes through.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { linkGateway } from '../session/wiring.ts';
import { createSessionStore, NOTICES } from '../session/store.ts';
import * as f from '@jabberden/contract/testing';
import { channelsStore, connectionStore, coreStores, usersStore } from '../stores/index.ts';
import { GatewayClient } from './client.ts';
import { realSetTimeout, socketFor, TestService, until } from '../testing/gatewayService.ts';

let service: TestService;
let client: GatewayClient;

async function signedInWindow() {
  const secrets = {
    get: vi.fn(async () => 'tok-1'),
    set: vi.fn(async () => {}),
    delete: vi.fn(async () => {}),
  };
  const session = createSessionStore({
    serviceOrigin: () => service.origin,
    clientVersion: '0.6.0',
    secrets,
    api: () => ({ logout: async () => null }),
    gateway: () => ({
      start: (config) => client.start({ ...config, createSocket: socketFor }),
      stop: () => client.stop(),
    }),
    resetStores: () => coreStores().forEach((s) => s.reset()),
    clearQueryCache: () => {},
  });
  const invalidate = vi.fn();
  linkGateway(client, {
    session,
    clientVersion: '0.6.0',
    stores: coreStores,
    setStatus: (status) => connectionStore.setState({ status }),
    isReading: () => false,
    invalidateQueries: invalidate,
  });
  await session.getState().restore();
  return { session, secrets, invalidate };
}

beforeEach(async () => {
  service = await TestService.start();
  service.ready = f.snapshot({
    me: f.me('u1', { displayName: 'Anouk' }),
    users: [f.user('u1', { displayName: 'Anouk' }), f.user('u2')],
    channels: [f.channel('c1', { name: 'algemeen' })],
    readStates: [f.readState('c1', { lastReadMessageId: 'm010' })],
  });
  client = new GatewayClient();
});

afterEach(async () => {
  client.stop();
  await service.close();
  coreStores().forEach((s) => s.reset());
});

describe('a signed-in window', () => {
  it('takes the snapshot, then follows events into the session and the stores', async () => {
    const { session, invalidate } = await signedInWindow();
    await until(() => connectionStore.getState().status.state === 'ready', 'ready');
    const auth = session.getState().auth;
    expect(auth.phase === 'signedIn' && auth.me?.email).toBe('u1@example.nl');
    expect(session.getState().meta).toEqual(service.ready.meta);
    expect(channelsStore.getState().channels.c1?.name).toBe('algemeen');
    expect(connectionStore.getState().synced).toBe(true);
    expect(invalidate).toHaveBeenCalledTimes(1);

    const conn = service.last;
    conn.send({
      op: 'event',
      event: {
        type: 'message.created',
        message: f.message('m011', 'c1', 'u2', { mentions: ['u1'] }),
      },
    });
    conn.send({
      op: 'event',
      event: { type: 'message.created', message: f.message('m012', 'c1', 'u1') },
    });
    conn.send({
      op: 'event',
      event: { type: 'user.updated', user: f.user('u1', { displayName: 'Nouk' }) },
    });
    await until(() => usersStore.getState().users.u1?.displayName === 'Nouk', 'the rename');
    expect(channelsStore.getState().readStates.c1).toMatchObject({
      unreadCount: 1,
      mentionCount: 1,
    });
    const after = session.getState().auth;
    expect(after.phase === 'signedIn' && after.me).toMatchObject({
      displayName: 'Nouk',
      email: 'u1@example.nl',
    });
  });

  it.each([
    ['an unauthorized error and an abnormal close', 'unauthorized', null, NOTICES.expired],
    ['a close for an unknown token', null, 4001, NOTICES.expired],
    ['a close for a revoked session', null, 4005, NOTICES.revoked],
  ] as const)(
    'signs out after %s, emptying the stores and the stored token',
    async (_n, error, code, notice) => {
      const { session, secrets } = await signedInWindow();
      await until(() => connectionStore.getState().status.state === 'ready', 'ready');
      const conn = service.last;
      if (error) conn.send({ op: 'error', code: error, message: 'nee' });
      if (code) conn.ws.close(code);
      else realSetTimeout(() => conn.ws.terminate(), 20);

      await until(() => session.getState().auth.phase === 'signedOut', 'the sign-out');
      expect(session.getState().auth).toEqual({ phase: 'signedOut', notice });
      expect(channelsStore.getState().channels).toEqual({});
      expect(connectionStore.getState()).toEqual({ status: { state: 'idle' }, synced: false });
      expect(secrets.delete).toHaveBeenCalledWith('session.token');
      expect(service.conns).toHaveLength(1);
    },
  );

  it('stops the gateway for good when the service asks for a newer client', async () => {
    service.ready = f.snapshot({
      meta: f.meta({ minClientVersion: '0.6.1' }),
      channels: [f.channel('c1')],
    });
    const { session } = await signedInWindow();
    await until(() => session.getState().outdated !== null, 'the outdated state');
    expect(session.getState().outdated).toEqual({ minClientVersion: '0.6.1' });
    expect(client.status).toEqual({ state: 'idle' });
    await until(() => service.last.closedWith !== null, 'the close');
    expect(service.last.closedWith).toBe(1000);
    expect(channelsStore.getState().channels).toEqual({});
  });
});
