import { describe, expect, it } from 'vitest';
import {
  closeCodeName,
  closeCodes,
  eventTypes,
  gatewayUrl,
  readClientFrame,
  readServiceFrame,
  realtimeTiming,
} from '../src/index.ts';
import * as f from '../src/testing.ts';

describe('address', () => {
  it.each([
    ['https://praat.example.nl', 'wss://praat.example.nl/gateway'],
    ['https://praat.example.nl/', 'wss://praat.example.nl/gateway'],
    ['http://127.0.0.1:7580', 'ws://127.0.0.1:7580/gateway'],
    ['https://praat.example.nl:8443', 'wss://praat.example.nl:8443/gateway'],
    ['HTTPS://Praat.Example.NL', 'wss://praat.example.nl/gateway'],
    ['niet een adres', null],
  ])('%s -> %s', (origin, url) => {
    expect(gatewayUrl(origin)).toBe(url);
  });
});

const snapshot = () =>
  f.snapshot({
    me: f.me('u1', { email: 'piet@example.nl' }),
    users: [f.user('u1'), f.user('u2', { username: 'klaas', disabled: true })],
    channels: [f.channel('c1')],
    readStates: [f.readState('c1')],
    voice: [f.voiceRoom('c1', ['u1'])],
    stages: [f.playingStage('c1', 3, 'q0')],
    watchers: [f.watchers('c1', ['u1'])],
  });

// One event of each type not sampled in the table below; every field is required.
const events: Array<{ type: string } & Record<string, unknown>> = [
  { type: 'user.updated', user: f.user('u1') },
  { type: 'presence.updated', presence: f.presence('u1', false) },
  { type: 'channel.upserted', channel: f.channel('c1') },
  { type: 'channel.deleted', channelId: 'c1' },
  { type: 'message.updated', message: f.message('m1', 'c1', 'u1', { editedAt: 8 }) },
  { type: 'message.deleted', channelId: 'c1', messageId: 'm1' },
  { type: 'typing', channelId: 'c1', userId: 'u1' },
  { type: 'read.updated', readState: f.readState('c1', { lastReadMessageId: 'm1' }) },
  { type: 'voice.updated', voice: f.voiceRoom('c1', ['u1']) },
  { type: 'stage.watchers', watchers: f.watchers('c1', ['u1', 'u2']) },
  { type: 'playlists.changed', playlistId: null },
  { type: 'dumpert.synced', episodes: 120 },
  { type: 'app.released', version: '0.7.0' },
];
const eventTypesSampledAbove = [
  'sound.played',
  'reactions.updated',
  'stage.updated',
  'soundboards.changed',
  'message.created',
  'channels.reordered',
];

describe('service frames', () => {
  it('reads a ready snapshot from text', () => {
    const frame = readServiceFrame(JSON.stringify({ op: 'ready', ready: snapshot() }));
    expect(frame?.op).toBe('ready');
    if (frame?.op === 'ready') expect(frame.ready.me.email).toBe('piet@example.nl');
  });

  it.each(Object.keys(snapshot()))('ignores a ready snapshot without %s', (key) => {
    const ready: Record<string, unknown> = snapshot();
    delete ready[key];
    expect(readServiceFrame(JSON.stringify({ op: 'ready', ready }))).toBeNull();
  });

  it.each<[string, unknown]>([
    ['pong', { op: 'pong', t: 12.5, serverTime: 5 }],
    ['error', { op: 'error', code: 'unauthorized', message: 'Log opnieuw in' }],
    [
      'sound.played',
      {
        op: 'event',
        event: {
          type: 'sound.played',
          channelId: 'c1',
          soundId: 's1',
          userId: 'u1',
          name: 'Toeter',
          emoji: null,
          url: '/s.ogg',
          volume: 1,
          durationMs: 900,
          at: 5,
        },
      },
    ],
    [
      'reactions.updated',
      {
        op: 'event',
        event: {
          type: 'reactions.updated',
          channelId: 'c1',
          messageId: 'm1',
          reactions: [{ emoji: '👍', count: 1, userIds: ['u1'] }],
          updatedAt: 7,
        },
      },
    ],
    [
      'stage.updated',
      { op: 'event', event: { type: 'stage.updated', stage: f.playingStage('c1', 3, 'q0') } },
    ],
    [
      'soundboards.changed for every channel',
      { op: 'event', event: { type: 'soundboards.changed', channelId: null } },
    ],
    [
      'message.created',
      { op: 'event', event: { type: 'message.created', message: f.message('m1') } },
    ],
    [
      'channels.reordered',
      { op: 'event', event: { type: 'channels.reordered', ids: ['c2', 'c1'] } },
    ],
    ...events.map((event): [string, unknown] => [event.type, { op: 'event', event }]),
  ])('reads %s', (_l, frame) => {
    expect(readServiceFrame(JSON.stringify(frame))).toEqual(frame);
  });

  it('has a sample of every event type', () => {
    const sampled = new Set([...events.map((e) => e.type), ...eventTypesSampledAbove]);
    expect([...sampled].sort()).toEqual([...eventTypes].sort());
  });

  it.each(
    events.flatMap((e) =>
      Object.keys(e)
        .filter((k) => k !== 'type')
        .map((k) => [e.type, k]),
    ),
  )('ignores %s without %s', (type, key) => {
    const event: Record<string, unknown> = { ...events.find((e) => e.type === type)! };
    delete event[key];
    expect(readServiceFrame(JSON.stringify({ op: 'event', event }))).toBeNull();
  });

  it.each([
    ['unknown op', JSON.stringify({ op: 'resume' })],
    ['unknown event type', JSON.stringify({ op: 'event', event: { type: 'guild.created' } })],
    ['unknown failure code', JSON.stringify({ op: 'error', code: 'teapot', message: 'x' })],
    [
      'bad payload',
      JSON.stringify({ op: 'event', event: { type: 'sound.played', channelId: 'c1' } }),
    ],
    ['not JSON', '{op:'],
    ['binary', new Uint8Array([123, 125])],
    ['a JSON array', '[]'],
  ])('ignores %s', (_l, data) => {
    expect(readServiceFrame(data)).toBeNull();
  });

  it('drops unknown fields of an event', () => {
    const frame = readServiceFrame(
      JSON.stringify({
        op: 'event',
        extra: 1,
        event: { type: 'typing', channelId: 'c1', userId: 'u1', x: 2 },
      }),
    );
    expect(frame).toEqual({
      op: 'event',
      event: { type: 'typing', channelId: 'c1', userId: 'u1' },
    });
  });

  it('knows all 19 event types', () => {
    expect(eventTypes).toHaveLength(19);
  });
});

describe('client frames', () => {
  it.each([
    [{ op: 'identify', token: 't'.repeat(200), clientVersion: '0.6.0' }, true],
    [{ op: 'identify', token: '', clientVersion: '0.6.0' }, false],
    [{ op: 'identify', token: 't', clientVersion: 'v'.repeat(33) }, false],
    [{ op: 'ping', t: 1234.5 }, true],
    [{ op: 'ping', t: '1234' }, false],
    [{ op: 'typing', channelId: 'c1' }, true],
    [{ op: 'watch', channelId: null }, true],
    [{ op: 'watch' }, false],
    [{ op: 'voice', channelId: 'c1' }, false],
  ])('%j', (frame, ok) => {
    expect(readClientFrame(JSON.stringify(frame)) !== null).toBe(ok);
  });
});

describe('close codes', () => {
  it('names each code', () => {
    expect(closeCodes).toEqual({
      unauthorized: 4001,
      clientOutdated: 4002,
      identifyTimeout: 4003,
      badFrame: 4004,
      sessionRevoked: 4005,
      idle: 4006,
      tooManyFrames: 1008,
      serverError: 1011,
      serverRestart: 1012,
    });
    expect(closeCodeName(4005)).toBe('sessionRevoked');
    expect(closeCodeName(1006)).toBeNull();
  });
  it('keeps the ping interval inside the idle time', () => {
    const burst = realtimeTiming.clockBurst * realtimeTiming.clockBurstSpacingMs;
    expect(burst + realtimeTiming.pingIntervalMs).toBeLessThan(realtimeTiming.idleTimeoutMs);
  });
});
