import { VoiceGrant } from '@jabberden/contract';
import { TokenVerifier } from 'livekit-server-sdk';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { voiceDefaults } from '../src/config.ts';
import { mintLiveKitToken } from '../src/voice/livekit.ts';
import { call, GatewayClient, newMember, startTestService, type TestService } from './helpers.ts';

const livekit = {
  url: 'wss://spraak.example.org',
  apiKey: 'APIsleutel',
  apiSecret: 's'.repeat(40),
};

describe('LiveKit tokens', () => {
  it('name the member as identity and admit to the channel’s room only', async () => {
    const jwt = await mintLiveKitToken(livekit, 'u1', 'c1', 60);
    const claims = await new TokenVerifier(livekit.apiKey, livekit.apiSecret).verify(jwt);
    expect(claims.sub).toBe('u1');
    expect(claims.video).toMatchObject({
      room: 'channel-c1',
      roomJoin: true,
      canPublish: true,
      canSubscribe: true,
      canPublishData: false,
    });
    expect(claims.video?.roomAdmin).toBeFalsy();
    const exp = (claims as { exp?: number }).exp!;
    expect(exp * 1000).toBeGreaterThan(Date.now());
    expect(exp * 1000).toBeLessThanOrEqual(Date.now() + 61_000);
  });

  it('do not verify with another secret', async () => {
    const jwt = await mintLiveKitToken(livekit, 'u1', 'c1', 60);
    await expect(new TokenVerifier(livekit.apiKey, 't'.repeat(40)).verify(jwt)).rejects.toThrow();
  });
});

describe('the LiveKit settings', () => {
  const env = {
    JABBERDEN_LIVEKIT_URL: livekit.url,
    JABBERDEN_LIVEKIT_API_KEY: livekit.apiKey,
    JABBERDEN_LIVEKIT_API_SECRET: livekit.apiSecret,
  };
  it('use LiveKit only when address, key and secret are all given', () => {
    expect(voiceDefaults(env).livekit).toEqual(livekit);
    expect(voiceDefaults({}).livekit).toBeNull();
    expect(() => voiceDefaults({ ...env, JABBERDEN_LIVEKIT_API_SECRET: '' })).toThrow(/together/);
  });
  it.each([
    ['a short signing key', { JABBERDEN_VOICE_SIGNING_KEY: 'ab'.repeat(31) }, /32 bytes/],
    ['ICE servers that are not JSON', { JABBERDEN_ICE_SERVERS: '[stun' }, /not JSON/],
    ['ICE servers of the wrong shape', { JABBERDEN_ICE_SERVERS: '[{"url":1}]' }, /ICE servers/],
  ])('refuse %s', (_label, e, message) => {
    expect(() => voiceDefaults(e)).toThrow(message);
  });
  it('take a long enough key and a list of ICE servers', () => {
    const v = voiceDefaults({
      JABBERDEN_VOICE_SIGNING_KEY: 'ab'.repeat(32),
      JABBERDEN_ICE_SERVERS: '[{"urls":"stun:stun.example.org:3478"}]',
    });
    expect(v.signingKey?.length).toBe(32);
    expect(v.iceServers).toEqual([{ urls: 'stun:stun.example.org:3478' }]);
  });
});

describe('joining on a service with a LiveKit server', () => {
  let s: TestService;
  // A stand-in for the media server's API, which keeps every call.
  const calls: Array<{ path: string; auth: string; body: unknown }> = [];
  let api: Server;
  let settings: typeof livekit;
  beforeAll(async () => {
    api = createServer((req, res) => {
      let text = '';
      req.on('data', (d) => (text += d));
      req.on('end', () => {
        calls.push({
          path: req.url ?? '',
          auth: req.headers.authorization ?? '',
          body: JSON.parse(text || '{}'),
        });
        res.setHeader('content-type', 'application/json');
        res.end('{}');
      });
    });
    await new Promise<void>((r) => api.listen(0, '127.0.0.1', () => r()));
    settings = { ...livekit, url: `ws://127.0.0.1:${(api.address() as AddressInfo).port}` };
    s = await startTestService({ voice: { iceServers: [], livekit: settings, signingKey: null } });
  });
  afterAll(async () => {
    await s.stop();
    await new Promise((r) => api.close(r));
  });

  it('grants the LiveKit address and a token for the member, lists them, and takes them out when the device goes', async () => {
    const m = await newMember(s);
    const gw = await GatewayClient.ready(s.url, m.token);
    const watcher = await GatewayClient.ready(s.url, s.ownerToken);
    const channelId = (await call(s.url, 'GET', '/api/channels', { token: m.token })).body
      .channels[0].id;
    const res = await call(s.url, 'POST', `/api/channels/${channelId}/voice/join`, {
      token: m.token,
      body: { muted: true, deafened: false },
    });
    const grant = VoiceGrant.parse(res.body);
    expect(grant.url).toBe(settings.url);
    expect(grant.room).toBe(`channel-${channelId}`);
    const claims = await new TokenVerifier(livekit.apiKey, livekit.apiSecret).verify(grant.token);
    expect(claims.sub).toBe(m.user.id);
    const e = await gw.event('voice.updated');
    expect(e.voice.participants).toEqual([
      expect.objectContaining({ userId: m.user.id, muted: true, deafened: false }),
    ]);

    gw.close();
    await watcher.event('voice.updated', (ev) => ev.voice.participants.length === 0);
    await expect.poll(() => calls.length).toBe(1);
    expect(calls[0]).toMatchObject({
      path: '/twirp/livekit.RoomService/RemoveParticipant',
      body: { room: `channel-${channelId}`, identity: m.user.id },
    });
    const admin = await new TokenVerifier(livekit.apiKey, livekit.apiSecret).verify(
      calls[0]!.auth.replace(/^Bearer /, ''),
    );
    expect(admin.video).toMatchObject({ roomAdmin: true, room: `channel-${channelId}` });
    watcher.close();
  });

  it('closes the room on the media server when its channel is deleted', async () => {
    const m = await newMember(s);
    const gw = await GatewayClient.ready(s.url, m.token);
    const ch = (
      await call(s.url, 'POST', '/api/channels', { token: s.ownerToken, body: { name: 'weg' } })
    ).body.id;
    const res = await call(s.url, 'POST', `/api/channels/${ch}/voice/join`, {
      token: m.token,
      body: { muted: false, deafened: false },
    });
    expect(res.status).toBe(200);
    const from = calls.length;
    await call(s.url, 'DELETE', `/api/channels/${ch}`, { token: s.ownerToken });
    await expect
      .poll(() => calls.slice(from).map((c) => c.path))
      .toEqual(['/twirp/livekit.RoomService/DeleteRoom']);
    expect(calls[from]!.body).toEqual({ room: `channel-${ch}` });
    gw.close();
  });
});
