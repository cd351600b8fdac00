import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, newMember, promote, startTestService, type TestService } from './helpers.ts';

let s: TestService;
let actors: Record<'member' | 'admin' | 'owner', string>;
beforeAll(async () => {
  s = await startTestService();
  const member = await newMember(s);
  const admin = await newMember(s);
  await promote(s, admin.user.id, 'admin');
  actors = { member: member.token, admin: admin.token, owner: s.ownerToken };
});
afterAll(async () => {
  await s.stop();
});

type Req = { method: string; path: string; body?: unknown };
const ownerId = async () =>
  (await call(s.url, 'GET', '/api/me', { token: s.ownerToken })).body.id as string;
const channelBy = async (token: string) =>
  (await call(s.url, 'POST', '/api/channels', { token, body: { name: 'doel' } })).body.id as string;
const messageBy = async (token: string) => {
  const ch = await channelBy(s.ownerToken);
  return (
    await call(s.url, 'POST', `/api/channels/${ch}/messages`, { token, body: { content: 'doel' } })
  ).body.id as string;
};

// Each case builds a fresh target, so one actor's success does not change the next actor's case.
const cases: Array<[string, () => Promise<Req>, { member: number; admin: number; owner: number }]> =
  [
    [
      'invites.list',
      async () => ({ method: 'GET', path: '/api/invites' }),
      { member: 403, admin: 200, owner: 200 },
    ],
    [
      'invites.create',
      async () => ({ method: 'POST', path: '/api/invites', body: {} }),
      { member: 403, admin: 200, owner: 200 },
    ],
    [
      'channels.delete',
      async () => ({ method: 'DELETE', path: `/api/channels/${await channelBy(s.ownerToken)}` }),
      { member: 403, admin: 200, owner: 200 },
    ],
    [
      'channels.reorder',
      async () => ({
        method: 'PUT',
        path: '/api/channels/order',
        body: { ids: [await channelBy(s.ownerToken)] },
      }),
      { member: 403, admin: 200, owner: 200 },
    ],
    [
      'channels.update on a channel of someone else (manageChannel)',
      async () => ({
        method: 'PATCH',
        path: `/api/channels/${await channelBy(s.ownerToken)}`,
        body: { topic: 'nieuw' },
      }),
      { member: 403, admin: 200, owner: 200 },
    ],
    [
      'messages.delete of someone else (deleteMessage)',
      async () => ({ method: 'DELETE', path: `/api/messages/${await messageBy(s.ownerToken)}` }),
      { member: 403, admin: 200, owner: 200 },
    ],
    [
      'admin.updateUser on a member (manageAccount)',
      async () => ({
        method: 'PATCH',
        path: `/api/admin/users/${(await newMember(s)).user.id}`,
        body: { disabled: true },
      }),
      { member: 403, admin: 200, owner: 200 },
    ],
    [
      'admin.updateUser on an admin',
      async () => {
        const a = await newMember(s);
        await promote(s, a.user.id, 'admin');
        return { method: 'PATCH', path: `/api/admin/users/${a.user.id}`, body: { disabled: true } };
      },
      { member: 403, admin: 403, owner: 200 },
    ],
    [
      'admin.resetLink for the owner',
      async () => ({ method: 'POST', path: `/api/admin/users/${await ownerId()}/reset-link` }),
      { member: 403, admin: 403, owner: 403 },
    ],
    [
      'admin.setRole on a member',
      async () => ({
        method: 'PUT',
        path: `/api/admin/users/${(await newMember(s)).user.id}/role`,
        body: { role: 'admin' },
      }),
      { member: 403, admin: 403, owner: 200 },
    ],
    [
      'admin.setRole on the owner',
      async () => ({
        method: 'PUT',
        path: `/api/admin/users/${await ownerId()}/role`,
        body: { role: 'member' },
      }),
      { member: 403, admin: 403, owner: 403 },
    ],
    [
      'releases.publish (the release credential only)',
      async () => ({ method: 'PUT', path: '/api/releases/1.0.0/windows' }),
      { member: 403, admin: 403, owner: 403 },
    ],
  ];

describe('access levels and permission rules', () => {
  for (const [label, build, expected] of cases) {
    it(label, async () => {
      for (const actor of ['member', 'admin', 'owner'] as const) {
        const req = await build();
        const res = await call(s.url, req.method, req.path, {
          token: actors[actor],
          body: req.body,
        });
        expect(res.status, `${actor}: ${JSON.stringify(res.body)}`).toBe(expected[actor]);
        if (res.status === 403) expect(res.body.error.code).toBe('forbidden');
      }
    });
  }

  it('lets a member change a channel they created', async () => {
    const ch = await channelBy(actors.member);
    const res = await call(s.url, 'PATCH', `/api/channels/${ch}`, {
      token: actors.member,
      body: { name: '  eigen  ' },
    });
    expect([res.status, res.body.name]).toEqual([200, 'eigen']);
  });

  it('answers 401 unauthorized to member routes without a session', async () => {
    for (const [method, path] of [
      ['GET', '/api/me'],
      ['GET', '/api/channels'],
      ['POST', '/api/files'],
      ['GET', '/api/invites'],
    ]) {
      const res = await call(s.url, method!, path!);
      expect([res.status, res.body.error.code], path).toEqual([401, 'unauthorized']);
    }
  });

  it('answers a clear error for subsystems that are not there yet', async () => {
    const res = await call(s.url, 'GET', '/api/youtube/trending', { token: actors.member });
    expect(res.status).toBe(501);
    expect(res.body.error.code).toBe('provider_unavailable');
    expect(res.body.error.message).toMatch(/nog niet/);
  });
});
