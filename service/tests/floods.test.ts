// One member sending as fast as it can: the others keep being served, broadcasts stay
// few, and what a member can pile up (channels, profile changes, sign-in guesses) is bounded.
import { closeCodes, limits, routes } from '@jabberden/contract';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  call,
  callFrom,
  GatewayClient,
  newMember,
  startTestService,
  type TestService,
} from './helpers.ts';

describe('watch frames', () => {
  let s: TestService;
  let channelId: string;
  beforeAll(async () => {
    s = await startTestService();
    channelId = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body
      .channels[0].id;
  });
  afterAll(async () => {
    await s.stop();
  });

  it('coalesces a burst into its last value and publishes only real changes', async () => {
    const a = await newMember(s);
    const observer = await GatewayClient.ready(s.url, s.ownerToken);
    const gw = await GatewayClient.ready(s.url, a.token);
    for (let i = 0; i < 20; i++) {
      gw.send({ op: 'watch', channelId });
      gw.send({ op: 'watch', channelId: null });
    }
    gw.send({ op: 'watch', channelId });
    const seen = await observer.event('stage.watchers', (e) =>
      e.watchers.userIds.includes(a.user.id),
    );
    expect(seen.watchers.channelId).toBe(channelId);
    // The last value holds, and asking for it again publishes nothing.
    gw.send({ op: 'watch', channelId });
    gw.send({ op: 'ping', t: 1 });
    await gw.next((f) => f.op === 'pong' && f.t === 1);
    const fresh = await GatewayClient.ready(s.url, s.ownerToken);
    const snap = fresh.frames.find((f) => f.op === 'ready').ready;
    expect(
      snap.watchers.find((w: { channelId: string }) => w.channelId === channelId).userIds,
    ).toContain(a.user.id);
    const events = observer.frames.filter(
      (f) => f.op === 'event' && f.event.type === 'stage.watchers',
    );
    // Forty-one asks in one burst: far fewer broadcasts than frames.
    expect(events.length).toBeLessThan(10);
    expect(gw.closeCode).toBeNull();
    for (const c of [gw, observer, fresh]) c.close();
  });

  it('closes a connection that keeps flooding with 1008, and the others are still served', async () => {
    const a = await newMember(s);
    const observer = await GatewayClient.ready(s.url, s.ownerToken);
    const gw = await GatewayClient.ready(s.url, a.token);
    for (let i = 0; i < 5000; i++) gw.send({ op: 'watch', channelId: i % 2 ? null : channelId });
    expect(await gw.waitClosed(5000)).toBe(closeCodes.tooManyFrames);
    expect(closeCodes.tooManyFrames).toBe(1008);
    const users = await call(s.url, 'GET', '/api/users', { token: s.ownerToken });
    expect(users.status).toBe(200);
    observer.send({ op: 'ping', t: 2 });
    await observer.next((f) => f.op === 'pong' && f.t === 2);
    const events = observer.frames.filter(
      (f) => f.op === 'event' && f.event.type === 'stage.watchers',
    );
    expect(events.length).toBeLessThan(10);
    observer.close();
  });

  it('lets a client that pings and types as the app does stay', async () => {
    const gw = await GatewayClient.ready(s.url, s.ownerToken);
    for (let i = 0; i < 5; i++) gw.send({ op: 'ping', t: i });
    for (let i = 0; i < 10; i++) gw.send({ op: 'typing', channelId });
    gw.send({ op: 'watch', channelId });
    gw.send({ op: 'ping', t: 99 });
    await gw.next((f) => f.op === 'pong' && f.t === 99);
    expect(gw.closeCode).toBeNull();
    gw.close();
  });
});

describe('channels and profiles', () => {
  let s: TestService;
  beforeAll(async () => {
    s = await startTestService({ rateLimits: true });
  });
  afterAll(async () => {
    await s.stop();
  });

  // One call of each route by a member; channels.update changes a channel of its own.
  const calls = {
    'channels.create': async (token: string, i: number) =>
      call(s.url, 'POST', '/api/channels', { token, body: { name: `k${i}` } }),
    'channels.update': async (token: string, i: number, own: string) =>
      call(s.url, 'PATCH', `/api/channels/${own}`, { token, body: { topic: `t${i}` } }),
    'me.update': async (token: string, i: number) =>
      call(s.url, 'PATCH', '/api/me', { token, body: { displayName: `Naam ${i}` } }),
  } as const;

  it.each(Object.keys(calls) as Array<keyof typeof calls>)(
    'limits %s per member: takes max, refuses max + 1',
    async (name) => {
      const limit = routes[name].rateLimit;
      expect(limit.per).toBe('user');
      const [a, b] = [await newMember(s), await newMember(s)];
      const ownOf = async (token: string) =>
        name === 'channels.update'
          ? ((await calls['channels.create'](token, 0)).body.id as string)
          : '';
      const [ownA, ownB] = [await ownOf(a.token), await ownOf(b.token)];
      for (let i = 0; i < limit.max; i++) {
        expect((await calls[name](a.token, i, ownA)).status, `call ${i}`).toBe(200);
      }
      const over = await calls[name](a.token, limit.max, ownA);
      expect([over.status, over.body.error.code]).toEqual([429, 'rate_limited']);
      // Counted per member: another one is not held up.
      expect((await calls[name](b.token, 0, ownB)).status).toBe(200);
    },
  );
});

describe('the number of channels', () => {
  let s: TestService;
  beforeAll(async () => {
    s = await startTestService();
  });
  afterAll(async () => {
    await s.stop();
  });

  it('holds at the cap, also under parallel creation, with a Dutch refusal', async () => {
    const a = await newMember(s);
    const existing = (await call(s.url, 'GET', '/api/channels', { token: a.token })).body.channels
      .length as number;
    const answers = await Promise.all(
      Array.from({ length: limits.channelsMax - existing + 5 }, (_, i) =>
        call(s.url, 'POST', '/api/channels', { token: a.token, body: { name: `kanaal ${i}` } }),
      ),
    );
    expect(answers.filter((r) => r.status === 200)).toHaveLength(limits.channelsMax - existing);
    const refused = answers.filter((r) => r.status !== 200);
    expect(refused).toHaveLength(5);
    for (const r of refused) {
      expect([r.status, r.body.error.code]).toEqual([409, 'conflict']);
      expect(r.body.error.message).toContain(`${limits.channelsMax} kanalen`);
    }
    const all = (await call(s.url, 'GET', '/api/channels', { token: a.token })).body.channels;
    expect(all).toHaveLength(limits.channelsMax);
    // Every one of them fits one order body; after a deletion there is room for one more.
    const ids = all.map((c: { id: string }) => c.id);
    expect(
      (await call(s.url, 'PUT', '/api/channels/order', { token: s.ownerToken, body: { ids } }))
        .status,
    ).toBe(200);
    await call(s.url, 'DELETE', `/api/channels/${ids[ids.length - 1]}`, { token: s.ownerToken });
    expect(
      (await call(s.url, 'POST', '/api/channels', { token: a.token, body: { name: 'nog een' } }))
        .status,
    ).toBe(200);
  });
});

describe('sign-in guesses at one account from many addresses', () => {
  let s: TestService;
  beforeAll(async () => {
    s = await startTestService({ rateLimits: true });
  });
  afterAll(async () => {
    await s.stop();
  });

  const limit = routes['auth.login'].accountLimit;
  // One address per guess, so the per-address limit never comes into it.
  let next = 2;
  const fresh = () => `127.0.0.${next++}`;

  it('are braked per account, while the account signs in as ever from its own address', async () => {
    // Registered from 127.0.0.1, which is then the account's own address.
    const victim = await newMember(s);
    const { username } = victim.user;
    const password = 'een-lang-wachtwoord';
    for (let i = 0; i < limit.max; i++) {
      const res = await callFrom(s.url, fresh(), 'POST', '/api/auth/login', {
        username,
        password: `gok-${i}-xxxxxx`,
      });
      expect(res.body.error.code, `guess ${i}`).toBe('credentials_invalid');
    }
    // Past the brake even the right password is not tried from a new address, by name or
    // by e-mail address.
    for (const login of [username, `${username}@example.org`]) {
      const braked = await callFrom(s.url, fresh(), 'POST', '/api/auth/login', {
        username: login,
        password,
      });
      expect([braked.status, braked.body.error.code], login).toEqual([429, 'rate_limited']);
      expect(Number(braked.headers.get('retry-after'))).toBeGreaterThan(0);
    }
    // The account's own address is never braked, and a forwarding header changes nothing.
    const own = await call(s.url, 'POST', '/api/auth/login', {
      body: { username, password },
      headers: { 'x-forwarded-for': '127.0.0.99' },
    });
    expect(own.status).toBe(200);
    // Another account is not held up by the brake on this one.
    const other = await newMember(s);
    const res = await callFrom(s.url, fresh(), 'POST', '/api/auth/login', {
      username: other.user.username,
      password,
    });
    expect(res.status).toBe(200);
  });

  it('brake names without an account too, so the answer tells nothing', async () => {
    for (let i = 0; i < limit.max; i++) {
      const res = await callFrom(s.url, fresh(), 'POST', '/api/auth/login', {
        username: 'niemand',
        password: 'gok-gok-gok',
      });
      expect(res.body.error.code).toBe('credentials_invalid');
    }
    const res = await callFrom(s.url, fresh(), 'POST', '/api/auth/login', {
      username: ' NIEMAND ',
      password: 'gok-gok-gok',
    });
    expect(res.status).toBe(429);
  });
});
