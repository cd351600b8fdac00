import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ReadySnapshot, readServiceFrame } from '@jabberden/contract';
import { call, GatewayClient, newMember, startTestService, type TestService } from './helpers.ts';

let s: TestService;
let channelId: string;
beforeAll(async () => {
  s = await startTestService({
    identifyTimeoutMs: 300,
    idleTimeoutMs: 800,
    minClientVersion: '0.6.0',
  });
  channelId = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body.channels[0]
    .id;
});
afterAll(async () => {
  await s.stop();
});

describe('identify and the ready snapshot', () => {
  it('answers identify with a snapshot that satisfies the contract', async () => {
    const { token, user } = await newMember(s);
    const gw = await GatewayClient.ready(s.url, token);
    const ready = gw.frames.find((f) => f.op === 'ready');
    expect(readServiceFrame(JSON.stringify(ready))).not.toBeNull();
    const snap = ReadySnapshot.parse(ready.ready);
    expect(snap.me.id).toBe(user.id);
    expect(snap.me.email).toBe(`${user.username}@example.org`);
    expect(snap.channels.map((c) => c.id)).toContain(channelId);
    expect(snap.readStates.map((r) => r.channelId)).toContain(channelId);
    expect(snap.stages.map((st) => st.channelId)).toContain(channelId);
    expect(snap.presence.find((p) => p.userId === user.id)?.online).toBe(true);
    expect(snap.meta.minClientVersion).toBe('0.6.0');
    expect(Math.abs(snap.serverTime - Date.now())).toBeLessThan(5000);
    gw.close();
  });

  it.each([
    ['unknown token', 'x'.repeat(43), '0.6.0', 'unauthorized', 4001],
    ['outdated client', null, '0.5.9', 'client_outdated', 4002],
    ['outdated pre-release', null, '0.6.0-rc.1', 'client_outdated', 4002],
  ])(
    'refuses an %s with an error frame and close code',
    async (_label, tokenOrNull, version, code, close) => {
      const gw = new GatewayClient(s.url);
      await gw.opened;
      gw.send({ op: 'identify', token: tokenOrNull ?? s.ownerToken, clientVersion: version });
      const err = await gw.next((f) => f.op === 'error');
      expect(err.code).toBe(code);
      expect(await gw.waitClosed()).toBe(close);
    },
  );

  it('accepts a client at exactly the minimum version and newer ones', async () => {
    for (const v of ['0.6.0', '0.6.1-rc.1', '0.6.1', '1.0.0']) {
      const gw = await GatewayClient.ready(s.url, s.ownerToken, v);
      gw.close();
    }
  });

  it('closes with 4003 when identify does not come in time', async () => {
    const gw = new GatewayClient(s.url);
    await gw.opened;
    expect(await gw.waitClosed()).toBe(4003);
  });

  it('closes with 4006 when the client goes quiet, and pings keep it open', async () => {
    const quiet = await GatewayClient.ready(s.url, s.ownerToken);
    const chatty = await GatewayClient.ready(s.url, s.ownerToken);
    const timer = setInterval(() => chatty.send({ op: 'ping', t: Date.now() }), 200);
    expect(await quiet.waitClosed(3000)).toBe(4006);
    clearInterval(timer);
    expect(chatty.closeCode).toBeNull();
    const pong = await chatty.next((f) => f.op === 'pong');
    expect(typeof pong.t).toBe('number');
    expect(Math.abs(pong.serverTime - Date.now())).toBeLessThan(5000);
    chatty.close();
  });
});

describe('session activity', () => {
  it('records a connected session as active from its pings, at most once a minute', async () => {
    const { token } = await newMember(s);
    const gw = await GatewayClient.ready(s.url, token);
    const lastSeen = async () =>
      (await call(s.url, 'GET', '/api/me/sessions', { token })).body.sessions[0].lastSeenAt;
    const core = s.core as unknown as { now: () => number };
    const realNow = core.now;
    const later = Date.now() + 5 * 60_000;
    try {
      core.now = () => later;
      gw.send({ op: 'ping', t: 7 });
      await gw.next((f) => f.op === 'pong' && f.t === 7);
    } finally {
      core.now = realNow;
    }
    expect(await lastSeen()).toBe(later);
    gw.close();
  });
});

describe('frames from the client', () => {
  it('ignores binary data, text that is not JSON and unknown ops; closes with 4004 on a broken known frame', async () => {
    const gw = await GatewayClient.ready(s.url, s.ownerToken);
    gw.sendBinary(Buffer.from([1, 2, 3]));
    gw.send('dit is geen json');
    gw.send({ op: 'dansen', stijl: 'wals' });
    gw.send({ op: 'ping', t: 42 });
    expect((await gw.next((f) => f.op === 'pong')).t).toBe(42);
    expect(gw.closeCode).toBeNull();
    gw.send({ op: 'typing', channelId: 12 });
    expect(await gw.waitClosed()).toBe(4004);
  });

  it('applies frames in the order they were sent', async () => {
    const a = await newMember(s);
    const other = (
      await call(s.url, 'POST', '/api/channels', { token: s.ownerToken, body: { name: 'elders' } })
    ).body.id as string;
    const observer = await GatewayClient.ready(s.url, s.ownerToken);
    const gw = await GatewayClient.ready(s.url, a.token);
    for (let i = 0; i < 5; i++) {
      gw.send({ op: 'watch', channelId });
      gw.send({ op: 'watch', channelId: null });
    }
    // Only the last frame names this channel: once it is applied, so is all before it.
    gw.send({ op: 'watch', channelId: other });
    await observer.event(
      'stage.watchers',
      (e) => e.watchers.channelId === other && e.watchers.userIds.includes(a.user.id),
    );
    const fresh = await GatewayClient.ready(s.url, s.ownerToken);
    const snap = fresh.frames.find((f) => f.op === 'ready').ready;
    const watching = snap.watchers
      .filter((w: { userIds: string[] }) => w.userIds.includes(a.user.id))
      .map((w: { channelId: string }) => w.channelId);
    expect(watching).toEqual([other]);
    for (const c of [gw, observer, fresh]) c.close();
  });

  it('passes typing on to the others, and watching updates the watcher list', async () => {
    const a = await newMember(s);
    const gwA = await GatewayClient.ready(s.url, a.token);
    const gwB = await GatewayClient.ready(s.url, s.ownerToken);
    gwA.send({ op: 'typing', channelId });
    expect(await gwB.event('typing', (e) => e.userId === a.user.id)).toEqual({
      type: 'typing',
      channelId,
      userId: a.user.id,
    });
    gwA.send({ op: 'watch', channelId });
    const w = await gwB.event('stage.watchers', (e) => e.watchers.userIds.includes(a.user.id));
    expect(w.watchers.channelId).toBe(channelId);
    gwA.close();
    await gwB.event('stage.watchers', (e) => !e.watchers.userIds.includes(a.user.id));
    await gwB.event(
      'presence.updated',
      (e) => e.presence.userId === a.user.id && !e.presence.online,
    );
    gwB.close();
  });
});

describe('typing', () => {
  it('reaches every other member once per burst; the typist stays connected', async () => {
    const a = await newMember(s);
    const elsewhere = (
      await call(s.url, 'POST', '/api/channels', { token: s.ownerToken, body: { name: 'typen' } })
    ).body.id as string;
    const gwA = await GatewayClient.ready(s.url, a.token);
    const others = [
      await GatewayClient.ready(s.url, s.ownerToken),
      await GatewayClient.ready(s.url, (await newMember(s)).token),
    ];
    for (let i = 0; i < 20; i++) gwA.send({ op: 'typing', channelId });
    // Unknown channels are dropped quietly; frames are handled in order, so the last one marks the end.
    gwA.send({ op: 'typing', channelId: 'geen-kanaal' });
    gwA.send({ op: 'typing', channelId: elsewhere });
    for (const gw of others) {
      await gw.event('typing', (e) => e.channelId === elsewhere && e.userId === a.user.id);
      const typing = gw.frames
        .filter((f) => f.op === 'event' && f.event.type === 'typing')
        .map((f) => f.event);
      expect(typing).toEqual([
        { type: 'typing', channelId, userId: a.user.id },
        { type: 'typing', channelId: elsewhere, userId: a.user.id },
      ]);
    }
    gwA.send({ op: 'ping', t: 7 });
    await gwA.next((f) => f.op === 'pong' && f.t === 7);
    expect(gwA.closeCode).toBeNull();
    for (const gw of [gwA, ...others]) gw.close();
  });
});

describe('fan-out', () => {
  it('delivers every change to two connected clients, in order', async () => {
    const a = await newMember(s);
    const gw1 = await GatewayClient.ready(s.url, a.token);
    const gw2 = await GatewayClient.ready(s.url, s.ownerToken);
    const ids: string[] = [];
    for (const content of ['een', 'twee', 'drie']) {
      const res = await call(s.url, 'POST', `/api/channels/${channelId}/messages`, {
        token: a.token,
        body: { content, nonce: content },
      });
      ids.push(res.body.id);
    }
    const created = await call(s.url, 'POST', '/api/channels', {
      token: a.token,
      body: { name: 'nieuw', topic: '' },
    });
    for (const gw of [gw1, gw2]) {
      await gw.event('channel.upserted', (e) => e.channel.id === created.body.id);
      const got = gw.frames
        .filter((f) => f.op === 'event' && f.event.type === 'message.created')
        .map((f) => f.event.message)
        .filter((m) => ids.includes(m.id));
      expect(got.map((m) => m.content)).toEqual(['een', 'twee', 'drie']);
      expect(got.map((m) => m.nonce)).toEqual(['een', 'twee', 'drie']);
    }
    // Own read states go only to the account's own connections.
    await call(s.url, 'PUT', `/api/channels/${channelId}/read`, {
      token: a.token,
      body: { messageId: ids[2] },
    });
    const read = await gw1.event('read.updated');
    expect(read.readState).toMatchObject({ channelId, lastReadMessageId: ids[2] });
    await call(s.url, 'POST', '/api/channels', {
      token: a.token,
      body: { name: 'baken', topic: '' },
    });
    await gw2.event('channel.upserted', (e) => e.channel.name === 'baken');
    expect(gw2.frames.some((f) => f.op === 'event' && f.event.type === 'read.updated')).toBe(false);
    gw1.close();
    gw2.close();
  });
});

describe('events of the routes', () => {
  it('sends each change as its event with whole records', async () => {
    const a = await newMember(s);
    const gw = await GatewayClient.ready(s.url, s.ownerToken);
    const t = s.ownerToken;
    const ch = (
      await call(s.url, 'POST', '/api/channels', { token: t, body: { name: 'gebeurtenissen' } })
    ).body;
    expect((await gw.event('channel.upserted', (e) => e.channel.id === ch.id)).channel).toEqual(ch);

    const renamed = (
      await call(s.url, 'PATCH', `/api/channels/${ch.id}`, {
        token: t,
        body: { topic: 'nieuw onderwerp' },
      })
    ).body;
    expect(
      (await gw.event('channel.upserted', (e) => e.channel.topic === 'nieuw onderwerp')).channel,
    ).toEqual(renamed);

    const all = (await call(s.url, 'GET', '/api/channels', { token: t })).body.channels.map(
      (c: { id: string }) => c.id,
    );
    const reversed = [...all].reverse();
    await call(s.url, 'PUT', '/api/channels/order', { token: t, body: { ids: reversed } });
    expect((await gw.event('channels.reordered')).ids).toEqual(reversed);

    const m = (
      await call(s.url, 'POST', `/api/channels/${ch.id}/messages`, {
        token: a.token,
        body: { content: 'eerst' },
      })
    ).body;
    const edited = (
      await call(s.url, 'PATCH', `/api/messages/${m.id}`, {
        token: a.token,
        body: { content: 'daarna' },
      })
    ).body;
    expect((await gw.event('message.updated', (e) => e.message.id === m.id)).message).toEqual(
      edited,
    );

    const me = (
      await call(s.url, 'PATCH', '/api/me', {
        token: a.token,
        body: { displayName: 'Nieuwe Naam' },
      })
    ).body;
    const { email: _email, ...publicView } = me;
    expect(
      (
        await gw.event(
          'user.updated',
          (e) => e.user.id === a.user.id && e.user.displayName === 'Nieuwe Naam',
        )
      ).user,
    ).toEqual(publicView);

    await call(s.url, 'DELETE', `/api/channels/${ch.id}`, { token: t });
    expect(await gw.event('channel.deleted')).toEqual({
      type: 'channel.deleted',
      channelId: ch.id,
    });
    gw.close();
  });
});
