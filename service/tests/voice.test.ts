import { meshCloseCodes, VoiceGrant } from '@jabberden/contract';
import { registration } from '@jabberden/contract/testing';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { WebSocket } from 'ws';
import { signGrant } from '../src/voice/grant.ts';
import { call, GatewayClient, newMember, startTestService, type TestService } from './helpers.ts';

const KEY = Buffer.alloc(32, 7);

/** A signalling client that keeps every frame and can wait for one. */
class MeshClient {
  readonly frames: any[] = []; // eslint-disable-line @typescript-eslint/no-explicit-any
  readonly closed: Promise<number>;
  readonly opened: Promise<void>;
  private readonly ws: WebSocket;
  constructor(url: string) {
    this.ws = new WebSocket(url);
    this.opened = new Promise((resolve, reject) => {
      this.ws.once('open', () => resolve());
      this.ws.once('error', reject);
    });
    this.closed = new Promise((resolve) => this.ws.on('close', (code) => resolve(code)));
    this.ws.on('message', (d) => this.frames.push(JSON.parse(d.toString())));
  }
  static async hello(grant: { url: string; token: string }): Promise<MeshClient> {
    const m = new MeshClient(grant.url);
    await m.opened;
    m.send({ op: 'hello', token: grant.token });
    return m;
  }
  send(frame: unknown) {
    this.ws.send(typeof frame === 'string' ? frame : JSON.stringify(frame));
  }
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  async next(match: (f: any) => boolean, ms = 3000): Promise<any> {
    const end = Date.now() + ms;
    for (;;) {
      const f = this.frames.find(match);
      if (f) return f;
      if (Date.now() > end) throw new Error(`no frame; got ${JSON.stringify(this.frames)}`);
      await new Promise((r) => setTimeout(r, 10));
    }
  }
  async closeCode(ms = 3000): Promise<number> {
    return Promise.race([
      this.closed,
      new Promise<number>((_, reject) => setTimeout(() => reject(new Error('still open')), ms)),
    ]);
  }
  close() {
    this.ws.close(1000);
  }
}

let s: TestService;
let general: string;
let other: string;

beforeAll(async () => {
  s = await startTestService({ voice: { iceServers: [], livekit: null, signingKey: KEY } });
  general = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body.channels[0]
    .id;
  other = (
    await call(s.url, 'POST', '/api/channels', { token: s.ownerToken, body: { name: 'praat' } })
  ).body.id;
});
afterAll(async () => {
  await s.stop();
});

/** A member with a ready gateway connection (a device). */
async function device(member?: { token: string; user: { id: string; username: string } }) {
  const m = member ?? (await newMember(s));
  const gw = await GatewayClient.ready(s.url, m.token);
  return { ...m, gw };
}

async function join(token: string, channelId: string, self = { muted: false, deafened: false }) {
  return call(s.url, 'POST', `/api/channels/${channelId}/voice/join`, { token, body: self });
}

async function joined(token: string, channelId: string) {
  const res = await join(token, channelId);
  expect(res.status).toBe(200);
  return VoiceGrant.parse(res.body);
}

const listed = (userId: string) => (e: { voice: { participants: Array<{ userId: string }> } }) =>
  e.voice.participants.some((p) => p.userId === userId);

describe('joining and the room lists', () => {
  it('offers voice, grants the mesh socket and tells every client who joined', async () => {
    const a = await device();
    const watcher = await device();
    const meta = await call(s.url, 'GET', '/api/meta');
    expect(meta.body.features.voice).toBe(true);

    const grant = await joined(a.token, general);
    expect(grant.url).toBe(`${s.url.replace('http', 'ws')}/voice/mesh`);
    expect(grant.room).toBe(general);
    const e = await watcher.gw.event('voice.updated', listed(a.user.id));
    expect(e.voice.channelId).toBe(general);

    // A device that connects later finds the room in its snapshot.
    const late = await device();
    const snapshot = late.gw.frames.find((f) => f.op === 'ready').ready;
    expect(snapshot.voice).toContainEqual({
      channelId: general,
      participants: expect.arrayContaining([
        expect.objectContaining({ userId: a.user.id, muted: false, deafened: false }),
      ]),
    });
    for (const d of [a, watcher, late]) d.gw.close();
  });

  it.each([
    ['without a realtime connection', 'conflict', 409, true],
    ['for a channel that does not exist', 'not_found', 404, false],
  ])('refuses a join %s', async (_label, code, status, offline) => {
    const m = await newMember(s);
    const gw = offline ? null : await GatewayClient.ready(s.url, m.token);
    const res = await join(m.token, offline ? general : 'geen-kanaal');
    expect(res.status).toBe(status);
    expect(res.body.error.code).toBe(code);
    gw?.close();
  });

  it('refuses a join body that is not a self state', async () => {
    const a = await device();
    const res = await call(s.url, 'POST', `/api/channels/${general}/voice/join`, {
      token: a.token,
      body: { muted: 'ja' },
    });
    expect(res.status).toBe(400);
    a.gw.close();
  });

  it('follows mute and deafen, and deafened always counts as muted', async () => {
    const a = await device();
    const watcher = await device();
    await joined(a.token, general);
    const put = await call(s.url, 'PUT', '/api/voice/state', {
      token: a.token,
      body: { muted: false, deafened: true },
    });
    expect(put.body).toEqual({ ok: true });
    const e = await watcher.gw.event('voice.updated', (ev) =>
      ev.voice.participants.some(
        (p: { userId: string; deafened: boolean }) => p.userId === a.user.id && p.deafened,
      ),
    );
    expect(
      e.voice.participants.find((p: { userId: string }) => p.userId === a.user.id),
    ).toMatchObject({
      muted: true,
      deafened: true,
    });
    a.gw.close();
    watcher.gw.close();
  });

  it('answers a self state outside any room without putting the member in one', async () => {
    const a = await device();
    const put = await call(s.url, 'PUT', '/api/voice/state', {
      token: a.token,
      body: { muted: true, deafened: false },
    });
    expect(put.status).toBe(200);
    const late = await device();
    const snapshot = late.gw.frames.find((f) => f.op === 'ready').ready;
    expect(JSON.stringify(snapshot.voice)).not.toContain(a.user.id);
    a.gw.close();
    late.gw.close();
  });

  it('takes the member out when the device’s realtime connection goes', async () => {
    const a = await device();
    const watcher = await device();
    const grant = await joined(a.token, general);
    const mesh = await MeshClient.hello(grant);
    await mesh.next((f) => f.op === 'welcome');
    await watcher.gw.event('voice.updated', listed(a.user.id));
    const from = watcher.gw.frames.length;
    a.gw.close();
    await watcher.gw.next(
      (f) => f.op === 'event' && f.event.type === 'voice.updated' && !listed(a.user.id)(f.event),
      3000,
      from,
    );
    expect(await mesh.closeCode()).toBe(meshCloseCodes.removed);
    watcher.gw.close();
  });

  it('keeps the member while another connection of the same session is still there', async () => {
    const a = await device();
    const second = await GatewayClient.ready(s.url, a.token);
    const grant = await joined(a.token, general);
    const mesh = await MeshClient.hello(grant);
    await mesh.next((f) => f.op === 'welcome');
    second.close();
    await second.closed;
    // The mesh socket still relays: the member is still in the room.
    const b = await device();
    const bm = await MeshClient.hello(await joined(b.token, general));
    await bm.next((f) => f.op === 'welcome' && f.peers.includes(a.user.id));
    mesh.close();
    bm.close();
    a.gw.close();
    b.gw.close();
  });
});

describe('the signalling socket', () => {
  it('introduces the members of a room and relays offers and candidates between them', async () => {
    const a = await device();
    const b = await device();
    const am = await MeshClient.hello(await joined(a.token, other));
    await am.next((f) => f.op === 'welcome');
    const bm = await MeshClient.hello(await joined(b.token, other));
    const welcome = await bm.next((f) => f.op === 'welcome');
    expect(welcome).toMatchObject({ self: b.user.id, room: other, iceServers: [] });
    expect(welcome.peers).toContain(a.user.id);
    await am.next((f) => f.op === 'peer' && f.userId === b.user.id);

    am.send({ op: 'signal', to: b.user.id, data: { kind: 'offer', sdp: 'v=0 a' } });
    const cand = {
      candidate: 'candidate:1 1 udp 1 127.0.0.1 5000 typ host',
      sdpMid: '0',
      sdpMLineIndex: 0,
    };
    bm.send({ op: 'signal', to: a.user.id, data: { kind: 'candidate', candidate: cand } });
    expect(await bm.next((f) => f.op === 'signal')).toEqual({
      op: 'signal',
      from: a.user.id,
      data: { kind: 'offer', sdp: 'v=0 a' },
    });
    expect((await am.next((f) => f.op === 'signal')).data.candidate).toMatchObject(cand);

    bm.close();
    await am.next((f) => f.op === 'peerGone' && f.userId === b.user.id);
    am.close();
    a.gw.close();
    b.gw.close();
  });

  it('drops what it cannot check or may not pass on, and keeps the socket open', async () => {
    const a = await device();
    const b = await device();
    const c = await device();
    const am = await MeshClient.hello(await joined(a.token, general));
    const bm = await MeshClient.hello(await joined(b.token, general));
    const cm = await MeshClient.hello(await joined(c.token, other));
    await bm.next((f) => f.op === 'welcome');
    await cm.next((f) => f.op === 'welcome');
    const junk = [
      'not json',
      { op: 'signal', to: b.user.id, data: { kind: 'offer' } },
      { op: 'signal', to: b.user.id, data: { kind: 'bye', sdp: 'x' } },
      { op: 'signal', to: b.user.id, data: { kind: 'offer', sdp: 'x'.repeat(32_001) } },
      { op: 'shout', to: b.user.id },
      { op: 'signal', to: c.user.id, data: { kind: 'offer', sdp: 'to another room' } },
      { op: 'signal', to: a.user.id, data: { kind: 'offer', sdp: 'to myself' } },
      { op: 'hello', token: 'again' },
    ];
    for (const j of junk) am.send(j);
    am.send({ op: 'signal', to: b.user.id, data: { kind: 'answer', sdp: 'the real one' } });
    const got = await bm.next((f) => f.op === 'signal');
    expect(got.data.sdp).toBe('the real one');
    expect(bm.frames.filter((f) => f.op === 'signal')).toHaveLength(1);
    expect(cm.frames.filter((f) => f.op === 'signal')).toHaveLength(0);
    expect(am.frames.filter((f) => f.op === 'signal')).toHaveLength(0);
    for (const m of [am, bm, cm]) m.close();
    for (const d of [a, b, c]) d.gw.close();
  });

  it('refuses forged, expired, superseded and unknown grants', async () => {
    const a = await device();
    const first = await joined(a.token, general);
    const current = await joined(a.token, general);
    const claims = JSON.parse(Buffer.from(current.token.split('.')[1]!, 'base64url').toString());
    const cases = [
      ['forged signature', current.token.slice(0, -4) + 'AAAA'],
      ['another key', signGrant(Buffer.alloc(32, 9), claims)],
      ['expired', signGrant(KEY, { ...claims, exp: Date.now() - 1 })],
      ['another room', signGrant(KEY, { ...claims, room: other })],
      ['another member', signGrant(KEY, { ...claims, sub: 'iemand-anders' })],
      ['superseded by a later join', first.token],
      ['not a grant', 'hallo'],
    ];
    for (const [label, token] of cases) {
      const m = await MeshClient.hello({ url: current.url, token: token! });
      expect([label, await m.closeCode()]).toEqual([label, meshCloseCodes.refused]);
    }
    // The right one still works, once.
    const ok = await MeshClient.hello(current);
    await ok.next((f) => f.op === 'welcome');
    const again = await MeshClient.hello(current);
    expect(await again.closeCode()).toBe(meshCloseCodes.refused);
    ok.close();
    a.gw.close();
  });

  it('ends the first session when the member joins elsewhere', async () => {
    const a = await device();
    const watcher = await device();
    const firstMesh = await MeshClient.hello(await joined(a.token, general));
    await firstMesh.next((f) => f.op === 'welcome');
    // Another device of the same member: its own session and realtime connection.
    const login = await call(s.url, 'POST', '/api/auth/login', {
      body: { username: a.user.username, password: registration('x', 'y').password },
    });
    const again = await GatewayClient.ready(s.url, login.body.token);
    const from = watcher.gw.frames.length;
    const second = await joined(login.body.token, other);
    expect(await firstMesh.closeCode()).toBe(meshCloseCodes.duplicate);
    const moved = await watcher.gw.next(
      (f) =>
        f.op === 'event' &&
        f.event.type === 'voice.updated' &&
        f.event.voice.channelId === general &&
        !listed(a.user.id)(f.event),
      3000,
      from,
    );
    expect(moved).toBeTruthy();
    const secondMesh = await MeshClient.hello(second);
    await secondMesh.next((f) => f.op === 'welcome' && f.room === other);
    secondMesh.close();
    again.close();
    a.gw.close();
    watcher.gw.close();
  });

  it('leaves the room when the socket closes, and ends every socket of a deleted channel', async () => {
    const ch = (
      await call(s.url, 'POST', '/api/channels', { token: s.ownerToken, body: { name: 'weg' } })
    ).body.id;
    const a = await device();
    const b = await device();
    const am = await MeshClient.hello(await joined(a.token, ch));
    await am.next((f) => f.op === 'welcome');
    const bm = await MeshClient.hello(await joined(b.token, ch));
    await bm.next((f) => f.op === 'welcome');
    const from = a.gw.frames.length;
    bm.close();
    await a.gw.next(
      (f) => f.op === 'event' && f.event.type === 'voice.updated' && !listed(b.user.id)(f.event),
      3000,
      from,
    );
    await call(s.url, 'DELETE', `/api/channels/${ch}`, { token: s.ownerToken });
    expect(await am.closeCode()).toBe(meshCloseCodes.roomDeleted);
    const late = await device();
    expect(
      late.gw.frames
        .find((f) => f.op === 'ready')
        .ready.voice.map((r: { channelId: string }) => r.channelId),
    ).not.toContain(ch);
    for (const d of [a, b, late]) d.gw.close();
  });
});

describe('grants that run out', () => {
  let short: TestService;
  beforeAll(async () => {
    short = await startTestService({
      voice: { iceServers: [], livekit: null, signingKey: null, grantTtlMs: 300 },
    });
  });
  afterAll(async () => {
    await short.stop();
  });

  it('refuses a grant used after it expired, and drops the member whose grant went unused', async () => {
    const m = await newMember(short);
    const gw = await GatewayClient.ready(short.url, m.token);
    const channelId = (await call(short.url, 'GET', '/api/channels', { token: m.token })).body
      .channels[0].id;
    const res = await call(short.url, 'POST', `/api/channels/${channelId}/voice/join`, {
      token: m.token,
      body: { muted: false, deafened: false },
    });
    const grant = VoiceGrant.parse(res.body);
    await gw.event('voice.updated', listed(m.user.id));
    // Nobody used the grant: the member leaves the list again.
    await gw.event('voice.updated', (e) => !listed(m.user.id)(e));
    const late = await MeshClient.hello(grant);
    expect(await late.closeCode()).toBe(meshCloseCodes.refused);
    gw.close();
  });
});
