import type { GatewayEvent } from '@jabberden/contract';
import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import * as f from '@jabberden/contract/testing';
import { queryEffects } from './effects.ts';

// Cached answers as the API client keys them: [route name, input].
const cached = [
  ['stage.log', { params: { id: 'a' }, query: { limit: 30 } }],
  ['stage.stats', { params: { id: 'a' } }],
  ['stage.leftOff', { params: { id: 'a' } }],
  ['stage.log', { params: { id: 'b' } }],
  ['soundboards.list', { query: { channelId: 'a' } }],
  ['soundboards.list', { query: { channelId: 'b' } }],
  ['playlists.list', {}],
  ['playlists.get', { params: { id: 'p1' } }],
  ['playlists.get', { params: { id: 'p2' } }],
  ['dumpert.status', {}],
  ['dumpert.reeten', { query: { page: 1 } }],
  ['channels.list', {}],
] as const;

function setup() {
  const client = new QueryClient();
  for (const key of cached) client.setQueryData(key, { ok: true });
  const effects = queryEffects((queryKey) => void client.invalidateQueries({ queryKey }));
  effects.ready(f.snapshot({ stages: [f.playingStage('a', 3, 'q1')] }));
  const stale = () =>
    client
      .getQueryCache()
      .getAll()
      .filter((q) => q.state.isInvalidated)
      .map((q) => `${q.queryKey[0] as string} ${JSON.stringify(q.queryKey[1])}`);
  return { effects, stale };
}

describe('cached answers made stale by events', () => {
  it.each<[string, GatewayEvent[], string[]]>([
    [
      'a stage that moves to another item',
      [{ type: 'stage.updated', stage: f.playingStage('a', 4, 'q2') }],
      [
        'stage.log {"params":{"id":"a"},"query":{"limit":30}}',
        'stage.stats {"params":{"id":"a"}}',
        'stage.leftOff {"params":{"id":"a"}}',
      ],
    ],
    [
      'a stage that pauses',
      [
        { type: 'stage.updated', stage: f.playingStage('a', 4, 'q1') },
        {
          type: 'stage.updated',
          stage: {
            ...f.playingStage('a', 5, 'q1'),
            playback: { status: 'paused', positionMs: 10, anchorMs: f.T0, rate: 1 },
          },
        },
      ],
      [
        'stage.log {"params":{"id":"a"},"query":{"limit":30}}',
        'stage.stats {"params":{"id":"a"}}',
        'stage.leftOff {"params":{"id":"a"}}',
      ],
    ],
    [
      'a stage with the same item and status (a seek)',
      [
        {
          type: 'stage.updated',
          stage: {
            ...f.playingStage('a', 4, 'q1'),
            playback: { status: 'playing', positionMs: 9000, anchorMs: f.T0, rate: 1 },
          },
        },
      ],
      [],
    ],
    ['a stale stage', [{ type: 'stage.updated', stage: f.stage('a', 2) }], []],
    [
      'a first stage of another channel',
      [{ type: 'stage.updated', stage: f.stage('b', 0) }],
      ['stage.log {"params":{"id":"b"}}'],
    ],
    [
      'boards of one channel',
      [{ type: 'soundboards.changed', channelId: 'b' }],
      ['soundboards.list {"query":{"channelId":"b"}}'],
    ],
    [
      'boards of every channel',
      [{ type: 'soundboards.changed', channelId: null }],
      [
        'soundboards.list {"query":{"channelId":"a"}}',
        'soundboards.list {"query":{"channelId":"b"}}',
      ],
    ],
    [
      'one playlist',
      [{ type: 'playlists.changed', playlistId: 'p2' }],
      ['playlists.list {}', 'playlists.get {"params":{"id":"p2"}}'],
    ],
    [
      'any playlist',
      [{ type: 'playlists.changed', playlistId: null }],
      [
        'playlists.list {}',
        'playlists.get {"params":{"id":"p1"}}',
        'playlists.get {"params":{"id":"p2"}}',
      ],
    ],
    [
      'a Dumpert sync',
      [{ type: 'dumpert.synced', episodes: 12 }],
      ['dumpert.status {}', 'dumpert.reeten {"query":{"page":1}}'],
    ],
    ['a message', [{ type: 'message.created', message: f.message('m1', 'a', 'u2') }], []],
  ])('%s', (_name, events, expected) => {
    const { effects, stale } = setup();
    for (const e of events) effects.event(e);
    expect(stale().sort()).toEqual([...expected].sort());
  });
});
