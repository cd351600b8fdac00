import { describe, expect, it } from 'vitest';
import type { z } from 'zod';
import {
  DumpertBrowseQuery,
  DumpertSearchQuery,
  DumpertVideo,
  HistoryReportBody,
  LinkResolutionResult,
  PasswordChangeBody,
  PasswordResetBody,
  Play,
  PlaylistLoadBody,
  PlaylistOrderBody,
  RoleChangeBody,
  SessionInfo,
  SoundboardChangeBody,
  SoundChangeBody,
  StatisticsAnswer,
  VoiceRoom,
  VoiceSelfState,
  YoutubeSearchAnswer,
  YoutubeVideo,
  parse,
} from '../src/index.ts';
import * as f from '../src/testing.ts';

// [record, input, expected value (or null when refused)]
type Row = [string, z.ZodType, unknown, unknown];

const rows: Row[] = [
  [
    'voice room',
    VoiceRoom,
    { channelId: 'c1', participants: [] },
    { channelId: 'c1', participants: [] },
  ],
  [
    'voice room, participant without joinedAt',
    VoiceRoom,
    { channelId: 'c1', participants: [{ userId: 'u1', muted: false, deafened: false }] },
    null,
  ],
  [
    'voice self state',
    VoiceSelfState,
    { muted: true, deafened: false, extra: 1 },
    { muted: true, deafened: false },
  ],
  ['voice self state as text', VoiceSelfState, { muted: 'true', deafened: false }, null],
  [
    'session info',
    SessionInfo,
    { id: 's1', device: null, createdAt: 1, lastSeenAt: 2, current: true },
    { id: 's1', device: null, createdAt: 1, lastSeenAt: 2, current: true },
  ],
  [
    'password change keeps spaces',
    PasswordChangeBody,
    { currentPassword: ' x ', newPassword: ' '.repeat(10) },
    { currentPassword: ' x ', newPassword: ' '.repeat(10) },
  ],
  [
    'password change, empty current',
    PasswordChangeBody,
    { currentPassword: '', newPassword: 'x'.repeat(10) },
    null,
  ],
  [
    'password reset, short token',
    PasswordResetBody,
    { token: 'a'.repeat(15), newPassword: 'x'.repeat(10) },
    null,
  ],
  [
    'password reset',
    PasswordResetBody,
    { token: 'a_B-'.repeat(4), newPassword: 'x'.repeat(10) },
    { token: 'a_B-'.repeat(4), newPassword: 'x'.repeat(10) },
  ],
  ['role change to owner', RoleChangeBody, { role: 'owner' }, null],
  ['soundboard change, all absent', SoundboardChangeBody, {}, {}],
  [
    'soundboard change, clear emoji',
    SoundboardChangeBody,
    { emoji: null, position: 0 },
    { emoji: null, position: 0 },
  ],
  ['soundboard change, negative position', SoundboardChangeBody, { position: -1 }, null],
  [
    'sound change, move',
    SoundChangeBody,
    { soundboardId: 'b2', volume: 0 },
    { soundboardId: 'b2', volume: 0 },
  ],
  ['sound change, volume as text', SoundChangeBody, { volume: '1' }, null],
  [
    'link result ok',
    LinkResolutionResult,
    { status: 'ok', media: f.youtubeItem(), startMs: null },
    { status: 'ok', media: f.youtubeItem(), startMs: null },
  ],
  [
    'link result playlist',
    LinkResolutionResult,
    { status: 'playlist', provider: 'youtube', listId: 'PL1' },
    { status: 'playlist', provider: 'youtube', listId: 'PL1' },
  ],
  [
    'link result playlist of spotify',
    LinkResolutionResult,
    { status: 'playlist', provider: 'spotify', listId: 'x' },
    null,
  ],
  ['link result unknown status', LinkResolutionResult, { status: 'pending' }, null],
  ['play still playing', Play, f.play(), f.play()],
  ['play with an unknown end', Play, { ...f.play(), end: 'crashed' }, null],
  ['play with fractional position', Play, f.play('p1', { positionMs: 1.5 }), null],
  [
    'statistics',
    StatisticsAnswer,
    { since: 1, recent: f.statsBlock(), allTime: f.statsBlock() },
    { since: 1, recent: f.statsBlock(), allTime: f.statsBlock() },
  ],
  [
    'statistics with six top items',
    StatisticsAnswer,
    {
      since: 1,
      recent: f.statsBlock({ top: Array(6).fill(f.statsBlock().top[0]) }),
      allTime: f.statsBlock(),
    },
    null,
  ],
  [
    'playlist load defaults',
    PlaylistLoadBody,
    { playlistId: 'p1' },
    { playlistId: 'p1', mode: 'append', shuffle: false },
  ],
  [
    'playlist order of 201',
    PlaylistOrderBody,
    { itemIds: Array.from({ length: 201 }, (_, i) => `i${i}`) },
    null,
  ],
  ['playlist order empty', PlaylistOrderBody, { itemIds: [] }, { itemIds: [] }],
  [
    'history report',
    HistoryReportBody,
    { source: 'spotify', sourceId: 'x'.repeat(128), positionMs: 0, durationMs: null },
    { source: 'spotify', sourceId: 'x'.repeat(128), positionMs: 0, durationMs: null },
  ],
  [
    'history report, id of 129',
    HistoryReportBody,
    { source: 'spotify', sourceId: 'x'.repeat(129), positionMs: 0, durationMs: null },
    null,
  ],
  ['dumpert video', DumpertVideo, f.dumpertVideo(), f.dumpertVideo()],
  [
    'dumpert video, poster on a foreign host',
    DumpertVideo,
    f.dumpertVideo({ posterUrl: 'https://dumpert.nl.evil.nl/p.jpg' }),
    null,
  ],
  ['dumpert browse defaults', DumpertBrowseQuery, {}, { list: 'latest', page: 0 }],
  ['dumpert browse page 501', DumpertBrowseQuery, { page: '501' }, null],
  ['dumpert search needs two letters', DumpertSearchQuery, { q: ' a ' }, null],
  ['youtube video', YoutubeVideo, f.youtubeVideo(), f.youtubeVideo()],
  [
    'youtube search answer',
    YoutubeSearchAnswer,
    { items: [f.youtubeVideo()], quota: { searchesLeft: 0, resetsAt: 1 }, cached: true },
    { items: [f.youtubeVideo()], quota: { searchesLeft: 0, resetsAt: 1 }, cached: true },
  ],
  [
    'youtube search answer, negative quota',
    YoutubeSearchAnswer,
    { items: [], quota: { searchesLeft: -1, resetsAt: 1 }, cached: false },
    null,
  ],
];

describe('records', () => {
  it.each(rows)('%s', (_label, schema, input, expected) => {
    const r = parse(schema, input);
    if (expected === null) expect(r.ok).toBe(false);
    else expect(r).toEqual({ ok: true, value: expected });
  });
});
