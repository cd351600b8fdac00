// The stage routes and events of a running service.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ReadySnapshot, routes, StageState } from '@jabberden/contract';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startService } from '../src/app.ts';
import {
  call,
  GatewayClient,
  newMember,
  startTestService,
  testConfig,
  type TestService,
} from './helpers.ts';

const video = (n: number) => ({ source: 'youtube', sourceId: `clip${String(n).padStart(7, '0')}` });

describe('stage routes', () => {
  let s: TestService;
  let channelId: string;
  const stagePath = () => `/api/channels/${channelId}/stage`;
  beforeAll(async () => {
    s = await startTestService();
    channelId = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body
      .channels[0].id;
  });
  afterAll(async () => {
    await s.stop();
  });

  it('answers a command with the new state and broadcasts it to every member', async () => {
    const member = await newMember(s);
    const gw = await GatewayClient.ready(s.url, member.token);
    const res = await call(s.url, 'POST', stagePath(), {
      token: s.ownerToken,
      body: { type: 'play', media: video(1) },
    });
    expect(res.status).toBe(200);
    const state = StageState.parse(res.body);
    expect(state.current?.media.sourceId).toBe('clip0000001');
    const event = await gw.event('stage.updated', (e) => e.stage.rev === state.rev);
    expect(event.stage).toEqual(res.body);
    expect((await call(s.url, 'GET', stagePath(), { token: member.token })).body).toEqual(res.body);
    // A new connection finds the stage in its snapshot.
    const later = await GatewayClient.ready(s.url, member.token);
    const snap = ReadySnapshot.parse(later.frames.find((f) => f.op === 'ready').ready);
    expect(snap.stages.find((st) => st.channelId === channelId)).toEqual(res.body);
    gw.close();
    later.close();
  });

  it('tells who watches, and shows the watchers in the snapshot', async () => {
    const member = await newMember(s);
    const gw = await GatewayClient.ready(s.url, member.token);
    gw.send({ op: 'watch', channelId });
    const ev = await gw.event('stage.watchers', (e) => e.watchers.userIds.includes(member.user.id));
    expect(ev.watchers.channelId).toBe(channelId);
    const other = await GatewayClient.ready(s.url, s.ownerToken);
    const snap = other.frames.find((f) => f.op === 'ready').ready;
    expect(snap.watchers).toContainEqual({ channelId, userIds: [member.user.id] });
    gw.send({ op: 'watch', channelId: null });
    await other.event(
      'stage.watchers',
      (e) => e.watchers.channelId === channelId && e.watchers.userIds.length === 0,
    );
    gw.close();
    other.close();
  });

  it('writes the play log and the left-off play', async () => {
    await call(s.url, 'POST', stagePath(), {
      token: s.ownerToken,
      body: { type: 'play', media: video(2), clearQueue: true },
    });
    const stop = await call(s.url, 'POST', stagePath(), {
      token: s.ownerToken,
      body: { type: 'stop' },
    });
    expect(stop.body.current).toBeNull();
    const log = await call(s.url, 'GET', `${stagePath()}/log?limit=1`, { token: s.ownerToken });
    expect(log.status).toBe(200);
    expect(log.body.plays).toHaveLength(1);
    expect(log.body.plays[0]).toMatchObject({ end: 'stopped', media: { sourceId: 'clip0000002' } });
    expect(log.body.nextCursor).toBe(log.body.plays[0].id);
    const rest = await call(s.url, 'GET', `${stagePath()}/log?cursor=${log.body.nextCursor}`, {
      token: s.ownerToken,
    });
    expect(rest.body.plays[0]).toMatchObject({
      end: 'replaced',
      media: { sourceId: 'clip0000001' },
    });
    const left = await call(s.url, 'GET', `${stagePath()}/left-off`, { token: s.ownerToken });
    // Both stopped within a second of starting: nothing worth picking up.
    expect(left.body).toEqual({ play: null });
    const stats = await call(s.url, 'GET', `${stagePath()}/stats`, { token: s.ownerToken });
    expect(stats.status).toBe(200);
    expect(stats.body.allTime.items).toBeGreaterThanOrEqual(2);
  });

  it.each([
    [
      'an invalid source id',
      { type: 'play', media: { source: 'youtube', sourceId: 'kort' } },
      'Geen geldig youtube-id',
    ],
    [
      'Spotify without its details',
      { type: 'play', media: { source: 'spotify', sourceId: 'a'.repeat(22) } },
      'Een Spotify-nummer heeft zijn gegevens nodig',
    ],
    ['an unknown command', { type: 'rewind' }, null],
  ])('refuses %s with a clear message', async (_name, body, message) => {
    const before = (await call(s.url, 'GET', stagePath(), { token: s.ownerToken })).body;
    const res = await call(s.url, 'POST', stagePath(), { token: s.ownerToken, body });
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe('bad_request');
    if (message) expect(res.body.error.message).toBe(message);
    expect((await call(s.url, 'GET', stagePath(), { token: s.ownerToken })).body).toEqual(before);
  });

  it('needs a session, and a channel that exists', async () => {
    const anonymous = await call(s.url, 'POST', stagePath(), { body: { type: 'stop' } });
    expect(anonymous.status).toBe(401);
    for (const path of ['', '/log', '/left-off', '/stats']) {
      const res = await call(s.url, 'GET', `/api/channels/onbekend/stage${path}`, {
        token: s.ownerToken,
      });
      expect(res.status).toBe(404);
    }
    const cmd = await call(s.url, 'POST', '/api/channels/onbekend/stage', {
      token: s.ownerToken,
      body: { type: 'stop' },
    });
    expect(cmd.status).toBe(404);
  });

  it('lets any member change the stage', async () => {
    const member = await newMember(s);
    const res = await call(s.url, 'POST', stagePath(), {
      token: member.token,
      body: { type: 'play', media: video(3) },
    });
    expect(res.status).toBe(200);
    expect(res.body.updatedBy).toBe(member.user.id);
    expect(res.body.current.addedBy).toBe(member.user.id);
  });

  it('drops the stage of a deleted channel', async () => {
    const created = await call(s.url, 'POST', '/api/channels', {
      token: s.ownerToken,
      body: { name: 'weg' },
    });
    const id = created.body.id;
    await call(s.url, 'POST', `/api/channels/${id}/stage`, {
      token: s.ownerToken,
      body: { type: 'play', media: video(4) },
    });
    expect(
      (await call(s.url, 'DELETE', `/api/channels/${id}`, { token: s.ownerToken })).status,
    ).toBe(200);
    expect(
      (await call(s.url, 'GET', `/api/channels/${id}/stage`, { token: s.ownerToken })).status,
    ).toBe(404);
  });
});

describe('stage rate limits', () => {
  let s: TestService;
  let channelId: string;
  beforeAll(async () => {
    s = await startTestService({ rateLimits: true });
    channelId = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body
      .channels[0].id;
  });
  afterAll(async () => {
    await s.stop();
  });

  it.each([
    ['stage.command', 'POST', '', { type: 'pause' }],
    ['stage.stats', 'GET', '/stats', undefined],
  ] as const)('%s takes its limit and refuses one more', async (name, method, path, body) => {
    const member = await newMember(s);
    const { max } = routes[name].rateLimit;
    const url = `/api/channels/${channelId}/stage${path}`;
    for (let i = 0; i < max; i++) {
      const res = await call(s.url, method, url, {
        token: member.token,
        ...(body ? { body } : {}),
      });
      expect(res.status).toBe(200);
    }
    const refused = await call(s.url, method, url, {
      token: member.token,
      ...(body ? { body } : {}),
    });
    expect(refused.status).toBe(429);
    expect(refused.body.error.code).toBe('rate_limited');
    // Counted per member: another one is not held up.
    const other = await newMember(s);
    const res = await call(s.url, method, url, { token: other.token, ...(body ? { body } : {}) });
    expect(res.status).toBe(200);
  });
});

describe('stage across a restart', () => {
  it('keeps the stage and its log; what played was paused', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'jabberden-stage-restart-'));
    try {
      const first = await startService(testConfig(dir));
      const owner = first.seeded!.accounts[0]!;
      const login = async (url: string) =>
        (
          await call(url, 'POST', '/api/auth/login', {
            body: { username: owner.username, password: owner.password },
          })
        ).body.token as string;
      let token = await login(first.url);
      const channelId = (await call(first.url, 'GET', '/api/channels', { token })).body.channels[0]
        .id;
      const path = `/api/channels/${channelId}/stage`;
      await call(first.url, 'POST', path, { token, body: { type: 'play', media: video(1) } });
      const before = (
        await call(first.url, 'POST', path, {
          token,
          body: { type: 'add', items: [video(2), video(3)] },
        })
      ).body;
      await first.close();

      const second = await startService(testConfig(dir));
      try {
        token = await login(second.url);
        const after = (await call(second.url, 'GET', path, { token })).body;
        expect(after.rev).toBe(before.rev + 1);
        expect(after.current).toEqual(before.current);
        expect(after.queue).toEqual(before.queue);
        expect(after.playback.status).toBe('paused');
        const log = (await call(second.url, 'GET', `${path}/log`, { token })).body;
        expect(log.plays[0].end).toBe('interrupted');
      } finally {
        await second.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
