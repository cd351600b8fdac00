// Which fields of each record are required, may be absent, have a default or may be null.
// Each row is a full sample (every field present) and the fields that are not plainly
// required; the test takes each field away and sets each field to null in turn.
import { describe, expect, it } from 'vitest';
import type { z } from 'zod';
import * as c from '../src/index.ts';
import * as f from '../src/testing.ts';

interface Marks {
  /** May be absent (and then stays absent). */
  optional?: string[];
  /** Absent means this value. */
  defaults?: Record<string, unknown>;
  /** May hold null. */
  nullable?: string[];
}
type Row = [label: string, schema: z.ZodType, sample: Record<string, unknown>, marks: Marks];

const T = 1_700_000_000_000;
const yt = f.youtubeItem();
const ytRequest = { source: 'youtube', sourceId: 'dQw4w9WgXcQ', startMs: 0 };
const progress = { positionMs: 0, completed: false, watchedAt: T };
const play = f.play('p1', { addedBy: 'u1', endedAt: T, end: 'finished' });
const block = f.statsBlock();
const fullStage = f.stage('c1', 3, {
  current: f.queueItem('q0', { addedBy: 'u1' }),
  updatedBy: 'u1',
});
const playlist = f.playlist('l1', {
  createdBy: 'u1',
  thumbnailUrl: 'https://i.ytimg.com/vi/x.jpg',
});
const comment = { id: 1, author: 'a', text: 't', at: T, kudos: 0 };
const ytComment = { id: 'c1', author: 'a', text: 't', at: T, likes: 0 };
const asset = { url: 'https://x.nl/a.exe', fileName: 'a.exe', size: 1 };

// prettier-ignore
const rows: Row[] = [
  // Accounts and users
  ['User', c.User, f.user('u1', { avatarUrl: '/a.png' }), { nullable: ['avatarUrl'] }],
  ['User with e-mail', c.UserWithEmail, f.me('u1'), { nullable: ['avatarUrl'] }],
  ['Presence', c.Presence, f.presence('u1', false), { nullable: ['lastSeenAt'] }],
  ['Registration body', c.RegistrationBody, { inviteCode: 'abc', username: 'piet', email: 'piet@example.nl', displayName: 'Piet', password: 'x'.repeat(10), device: 'Laptop' }, { optional: ['device'] }],
  ['Login body', c.LoginBody, { username: 'piet', password: 'x', device: 'Laptop' }, { optional: ['device'] }],
  ['Session grant', c.SessionGrant, { token: 't', user: f.me('u1') }, {}],
  ['Profile change body', c.ProfileChangeBody, { displayName: 'Piet', avatarFileId: 'f1' }, { optional: ['displayName', 'avatarFileId'], nullable: ['avatarFileId'] }],
  ['Password change body', c.PasswordChangeBody, { currentPassword: 'x', newPassword: 'x'.repeat(10) }, {}],
  ['Password reset body', c.PasswordResetBody, { token: 'a'.repeat(16), newPassword: 'x'.repeat(10) }, {}],
  ['Reset link', c.ResetLink, { url: 'https://x.nl/r', expiresAt: T }, {}],
  ['Session info', c.SessionInfo, { id: 's1', device: 'Laptop', createdAt: T, lastSeenAt: T, current: true }, { nullable: ['device'] }],
  ['Invite', c.Invite, f.invite('abc', { createdBy: 'u1', expiresAt: T, maxUses: 5 }), { nullable: ['createdBy', 'expiresAt', 'maxUses'] }],
  ['Invite creation body', c.InviteCreationBody, { maxUses: 5, expiresInHours: 24 }, { defaults: { maxUses: 1, expiresInHours: 168 }, nullable: ['maxUses', 'expiresInHours'] }],
  ['Invite check', c.InviteCheck, { valid: true, serverName: 'De Kroeg', invitedBy: 'Piet' }, { nullable: ['invitedBy'] }],
  ['Account status body', c.AccountStatusBody, { disabled: true }, {}],
  ['Role change body', c.RoleChangeBody, { role: 'admin' }, {}],

  // Channels and read state
  ['Channel', c.Channel, f.channel('c1', { createdBy: 'u1' }), { nullable: ['createdBy'] }],
  ['Channel creation body', c.ChannelCreationBody, { name: 'muziek', topic: 'Over muziek' }, { defaults: { topic: '' } }],
  ['Channel change body', c.ChannelChangeBody, { name: 'muziek', topic: '' }, { optional: ['name', 'topic'] }],
  ['Channel order body', c.ChannelOrderBody, { ids: ['c1'] }, {}],
  ['Read state', c.ReadState, f.readState('c1', { lastReadMessageId: 'm1' }), { nullable: ['lastReadMessageId'] }],
  ['Mark-read body', c.MarkReadBody, { messageId: 'm1' }, {}],

  // Messages
  ['Attachment', c.Attachment, f.attachment('f1', { thumbnailUrl: '/t.png', durationMs: 0 }), { nullable: ['thumbnailUrl', 'width', 'height', 'durationMs'] }],
  ['Reaction', c.Reaction, { emoji: '👍', count: 1, userIds: ['u1'] }, {}],
  ['Reply preview', c.ReplyPreview, { id: 'm1', authorId: 'u1', excerpt: 'x', deleted: false }, { nullable: ['authorId'] }],
  ['Message', c.Message, f.message('m1', 'c1', 'u1', { system: { type: 'member.joined', userId: 'u1' }, replyTo: { id: 'm0', authorId: null, excerpt: '', deleted: true }, editedAt: T, nonce: 'n1' }), { nullable: ['authorId', 'system', 'replyTo', 'editedAt', 'nonce'] }],
  ['System payload, member joined', c.SystemPayload, { type: 'member.joined', userId: 'u1' }, {}],
  ['System payload, stage started', c.SystemPayload, { type: 'stage.started', userId: 'u1', media: yt }, { nullable: ['userId'] }],
  ['Message creation body', c.MessageCreationBody, { content: 'hoi', attachmentIds: ['f1'], replyToId: 'm1', nonce: 'n1' }, { defaults: { content: '', attachmentIds: [] }, optional: ['replyToId', 'nonce'] }],
  ['Message edit body', c.MessageEditBody, { content: 'hoi' }, {}],
  ['Message page query', c.MessagePageQuery, { before: 'm1', after: 'm0', around: 'm2', limit: '10' }, { optional: ['before', 'after', 'around'], defaults: { limit: 50 } }],
  ['Message page', c.MessagePage, { messages: [], hasMoreBefore: false, hasMoreAfter: false }, {}],
  ['Message search query', c.MessageSearchQuery, { q: 'kat', channelId: 'c1', before: 'm1', limit: '10' }, { optional: ['channelId', 'before'], defaults: { limit: 25 } }],
  ['Message search results', c.MessageSearchResults, { results: [], hasMore: false }, {}],

  // Service information and releases
  ['Service meta', c.ServiceMeta, f.meta(), {}],
  ['Service meta features', c.ServiceMeta.shape.features, { youtubeSearch: true, youtubeComments: true, spotifyClientId: 'abc', voice: true }, { optional: ['youtubeComments'], nullable: ['spotifyClientId'] }],
  ['Release asset', c.ReleaseAsset, asset, {}],
  ['Release', c.Release, { version: '0.7.0', publishedAt: T, notes: '', platforms: {} }, {}],
  ['Release platforms', c.Release.shape.platforms, { macos: asset, windows: asset }, { optional: ['macos', 'windows'] }],
  ['Latest release', c.LatestRelease, { release: { version: '0.7.0', publishedAt: T, notes: '', platforms: {} } }, { nullable: ['release'] }],
  ['Update manifest', c.UpdateManifest, { version: '0.7.0', notes: '', pub_date: '2026-01-01T00:00:00Z', url: 'https://x.nl/u', signature: 's' }, {}],
  ['Release upload fields', c.ReleaseUploadFields, { signature: 's', installerSignature: 's', notes: 'n' }, { optional: ['installerSignature'], defaults: { notes: '' } }],

  // Voice
  ['Voice participant', c.VoiceParticipant, { userId: 'u1', muted: false, deafened: false, joinedAt: T }, {}],
  ['Voice room', c.VoiceRoom, { channelId: 'c1', participants: [] }, {}],
  ['Voice self state', c.VoiceSelfState, { muted: false, deafened: false }, {}],
  ['Voice grant', c.VoiceGrant, { url: 'wss://lk', token: 't', room: 'r' }, {}],

  // Soundboards and sounds
  ['Sound', c.Sound, f.sound(), { nullable: ['emoji', 'createdBy'] }],
  ['Soundboard', c.Soundboard, { id: 'b1', channelId: 'c1', name: 'Bord', emoji: '📯', position: 0, createdBy: 'u1', createdAt: T, sounds: [] }, { nullable: ['channelId', 'emoji', 'createdBy'] }],
  ['Soundboard list query', c.SoundboardListQuery, { channelId: 'c1' }, {}],
  ['Soundboard list', c.SoundboardList, { soundboards: [] }, {}],
  ['Soundboard creation body', c.SoundboardCreationBody, { channelId: 'c1', name: 'Bord', emoji: '📯' }, { nullable: ['channelId', 'emoji'], defaults: { emoji: null } }],
  ['Soundboard change body', c.SoundboardChangeBody, { name: 'Bord', emoji: '📯', position: 1 }, { optional: ['name', 'emoji', 'position'], nullable: ['emoji'] }],
  ['Sound upload fields', c.SoundUploadFields, { name: 'Toeter', emoji: '📯', startMs: '0', endMs: '1000', volume: '1.5' }, { optional: ['emoji'], defaults: { volume: 1 } }],
  ['Sound change body', c.SoundChangeBody, { name: 'Toeter', emoji: '📯', volume: 1, soundboardId: 'b2' }, { optional: ['name', 'emoji', 'volume', 'soundboardId'], nullable: ['emoji'] }],
  ['Sound play body', c.SoundPlayBody, { channelId: 'c1' }, {}],

  // Media
  ['Media item', c.MediaItem, yt, { nullable: ['subtitle', 'thumbnailUrl', 'durationMs'] }],
  ['Media request', c.MediaRequest, ytRequest, { optional: ['startMs'] }],
  ['Media request meta', c.MediaRequestMeta, { title: 'Nummer', subtitle: 'Artiest', thumbnailUrl: 'https://i.scdn.co/image/ab67616d0000b273', durationMs: 1000 }, { nullable: ['subtitle', 'thumbnailUrl'] }],
  ['Link resolution body', c.LinkResolutionBody, { url: 'https://youtu.be/dQw4w9WgXcQ' }, {}],
  ['Link result ok', c.LinkResolutionResult, { status: 'ok', media: yt, startMs: 0 }, { nullable: ['startMs'] }],
  ['Link result playlist', c.LinkResolutionResult, { status: 'playlist', provider: 'youtube', listId: 'PL1234567890' }, {}],
  ['Link result link only', c.LinkResolutionResult, { status: 'link_only', provider: 'spotify', url: 'u', sourceId: 's', reason: 'r' }, { nullable: ['sourceId'] }],
  ['Link result unsupported', c.LinkResolutionResult, { status: 'unsupported', reason: 'r' }, {}],

  // Stage
  ['Queue item', c.QueueItem, f.queueItem('q1', { addedBy: 'u1' }), { nullable: ['addedBy'] }],
  ['Playback', c.Playback, { status: 'paused', positionMs: 0, anchorMs: T, rate: 1 }, {}],
  ['Stage state', c.StageState, fullStage, { nullable: ['current', 'updatedBy'] }],
  ['Stage command play', c.StageCommand, { type: 'play', media: ytRequest, clearQueue: true }, { defaults: { clearQueue: false } }],
  ['Stage command add', c.StageCommand, { type: 'add', items: [ytRequest], mode: 'next' }, { defaults: { mode: 'last' } }],
  ['Stage command pause', c.StageCommand, { type: 'pause', itemId: 'q1' }, { optional: ['itemId'] }],
  ['Stage command resume', c.StageCommand, { type: 'resume', itemId: 'q1' }, { optional: ['itemId'] }],
  ['Stage command seek', c.StageCommand, { type: 'seek', itemId: 'q1', positionMs: 1.5 }, {}],
  ['Stage command skip', c.StageCommand, { type: 'skip', itemId: 'q1' }, {}],
  ['Stage command stop', c.StageCommand, { type: 'stop' }, {}],
  ['Stage command jump', c.StageCommand, { type: 'jump', itemId: 'q1' }, {}],
  ['Stage command remove', c.StageCommand, { type: 'remove', itemId: 'q1' }, {}],
  ['Stage command move', c.StageCommand, { type: 'move', itemId: 'q1', toIndex: 0 }, {}],
  ['Stage command clear', c.StageCommand, { type: 'clear' }, {}],
  ['Stage command ended', c.StageCommand, { type: 'ended', itemId: 'q1' }, {}],
  ['Stage command duration', c.StageCommand, { type: 'duration', itemId: 'q1', durationMs: 1000 }, {}],
  ['Playlist load body', c.PlaylistLoadBody, { playlistId: 'l1', mode: 'replace', shuffle: true }, { defaults: { mode: 'append', shuffle: false } }],
  ['Playlist load result', c.PlaylistLoadResult, { stage: fullStage, dropped: 0 }, {}],
  ['Stage watchers', c.StageWatchers, { channelId: 'c1', userIds: [] }, {}],
  ['Play', c.Play, play, { nullable: ['addedBy', 'endedAt', 'end'] }],
  ['Play log query', c.PlayLogQuery, { cursor: 'p1', limit: '10' }, { optional: ['cursor'], defaults: { limit: 30 } }],
  ['Play log page', c.PlayLogPage, { plays: [], nextCursor: 'p1' }, { nullable: ['nextCursor'] }],
  ['Left-off answer', c.LeftOffAnswer, { play }, { nullable: ['play'] }],
  ['Resume body', c.ResumeBody, { playId: 'p1' }, {}],
  ['Statistics block', c.StageStatsBlock, block, {}],
  ['Statistics answer', c.StatisticsAnswer, { since: T, recent: block, allTime: block }, {}],

  // Watch history
  ['Progress', c.Progress, progress, {}],
  ['History report body', c.HistoryReportBody, { source: 'youtube', sourceId: 'x', positionMs: 0, durationMs: 1 }, { nullable: ['durationMs'] }],
  ['History query', c.HistoryQuery, { cursor: 'c', limit: '10' }, { optional: ['cursor'], defaults: { limit: 30 } }],
  ['History page', c.HistoryPage, { items: [{ media: yt, progress }], nextCursor: 'c' }, { nullable: ['nextCursor'] }],

  // Playlists
  ['Playlist item', c.PlaylistItem, { id: 'i1', media: yt, addedBy: 'u1', addedAt: T }, { nullable: ['addedBy'] }],
  ['Playlist', c.Playlist, playlist, { nullable: ['createdBy', 'thumbnailUrl'] }],
  ['Playlist with items', c.PlaylistWithItems, { ...playlist, items: [] }, { nullable: ['createdBy', 'thumbnailUrl'] }],
  ['Playlist list', c.PlaylistList, { playlists: [] }, {}],
  ['Playlist name body', c.PlaylistNameBody, { name: 'Lijst' }, {}],
  ['Playlist add body', c.PlaylistAddBody, { items: [ytRequest] }, {}],
  ['Playlist order body', c.PlaylistOrderBody, { itemIds: [] }, {}],

  // Dumpert catalogue
  ['Dumpert video', c.DumpertVideo, f.dumpertVideo({ thumbnailUrl: 'https://media.dumpert.nl/t.jpg' }), { nullable: ['thumbnailUrl', 'posterUrl', 'progress'] }],
  ['Dumpert reeten query', c.DumpertReetenQuery, { q: 'kat', sort: 'kudos', unseen: 'true', cursor: 'c', limit: '10' }, { optional: ['q', 'cursor'], defaults: { sort: 'newest', unseen: false, limit: 36 } }],
  ['Dumpert browse query', c.DumpertBrowseQuery, { list: 'toppers', page: '2' }, { defaults: { list: 'latest', page: 0 } }],
  ['Dumpert search query', c.DumpertSearchQuery, { q: 'kat', page: '2' }, { defaults: { page: 0 } }],
  ['Dumpert video page', c.DumpertVideoPage, { items: [], nextCursor: 'c', total: 0 }, { nullable: ['nextCursor', 'total'] }],
  ['Dumpert comment', c.DumpertComment, comment, {}],
  ['Dumpert comments query', c.DumpertCommentsQuery, { sort: 'newest', offset: '20' }, { defaults: { sort: 'top', offset: 0 } }],
  ['Dumpert comments page', c.DumpertCommentsPage, { items: [{ ...comment, replies: [] }], total: 1, nextOffset: 20 }, { nullable: ['nextOffset'] }],
  ['Dumpert catalogue status', c.DumpertCatalogueStatus, { episodes: 0, lastSyncAt: T, syncing: false, lastError: 'x' }, { nullable: ['lastSyncAt', 'lastError'] }],

  // YouTube catalogue
  ['YouTube video', c.YoutubeVideo, f.youtubeVideo({ thumbnailUrl: 'https://i.ytimg.com/vi/x.jpg', publishedAt: T }), { nullable: ['thumbnailUrl', 'publishedAt'] }],
  ['YouTube comments query', c.YoutubeCommentsQuery, { sort: 'newest', pageToken: 'p' }, { defaults: { sort: 'top' }, optional: ['pageToken'] }],
  ['YouTube comment', c.YoutubeComment, ytComment, {}],
  ['YouTube comments page', c.YoutubeCommentsPage, { items: [{ ...ytComment, replies: [], replyCount: 0 }], nextPageToken: 'p', disabled: false }, { nullable: ['nextPageToken'] }],
  ['YouTube search quota', c.YoutubeSearchQuota, { searchesLeft: 1, resetsAt: T }, {}],
  ['YouTube search query', c.YoutubeSearchQuery, { q: 'kat' }, {}],
  ['YouTube search answer', c.YoutubeSearchAnswer, { items: [], quota: { searchesLeft: 1, resetsAt: T }, cached: false }, {}],
  ['YouTube playlist query', c.YoutubePlaylistQuery, { pageToken: 'p' }, { optional: ['pageToken'] }],
  ['YouTube playlist page', c.YoutubePlaylistPage, { listId: 'PL1234567890', title: 't', channelTitle: 'c', total: 0, items: [], nextPageToken: 'p' }, { nullable: ['channelTitle', 'nextPageToken'] }],

  // Gateway frames
  ['Identify frame', c.IdentifyFrame, { op: 'identify', token: 't', clientVersion: '0.6.0' }, {}],
  ['Ping frame', c.PingFrame, { op: 'ping', t: 1 }, {}],
  ['Typing frame', c.TypingFrame, { op: 'typing', channelId: 'c1' }, {}],
  ['Watch frame', c.WatchFrame, { op: 'watch', channelId: 'c1' }, { nullable: ['channelId'] }],
  ['Pong frame', c.PongFrame, { op: 'pong', t: 1, serverTime: T }, {}],
  ['Error frame', c.ErrorFrame, { op: 'error', code: 'internal', message: 'Mis' }, {}],
  ['Error body', c.ErrorBodySchema.shape.error, { code: 'internal', message: 'Mis', details: { a: 1 } }, { optional: ['details'], nullable: ['details'] }],
];

const cases = rows.flatMap(([label, schema, sample, marks]) =>
  Object.keys(sample).map((key) => [label, key, schema, sample, marks] as const),
);

describe('field markings', () => {
  it.each(rows)('%s: the full sample parses', (_label, schema, sample, marks) => {
    const r = c.parse(schema, sample);
    if (!r.ok) throw new Error(JSON.stringify(r.issues));
    const named = [
      ...(marks.optional ?? []),
      ...(marks.nullable ?? []),
      ...Object.keys(marks.defaults ?? {}),
    ];
    for (const k of named) expect(Object.keys(sample), k).toContain(k);
  });

  it.each(cases)('%s: %s absent or null', (_label, key, schema, sample, marks) => {
    const without: Record<string, unknown> = { ...sample };
    delete without[key];
    const absent = c.parse(schema, without);
    const defaults = marks.defaults ?? {};
    if (key in defaults) {
      expect(absent).toMatchObject({ ok: true, value: { [key]: defaults[key] } });
    } else if (marks.optional?.includes(key)) {
      expect(absent.ok).toBe(true);
      if (absent.ok) expect(absent.value).not.toHaveProperty(key);
    } else {
      expect(absent.ok).toBe(false);
    }

    const nulled = c.parse(schema, { ...sample, [key]: null });
    if (marks.nullable?.includes(key)) {
      expect(nulled).toMatchObject({ ok: true, value: { [key]: null } });
    } else {
      expect(nulled.ok).toBe(false);
    }
  });
});

// Bounds of each bounded field, checked on the full sample of its record above: the
// bound itself passes, one past it fails. Text is counted in UTF-16 code units; trimmed
// text is trimmed before counting.
type Bound =
  | { text: [min: number, max: number]; trimmed?: boolean; char?: string }
  | { int: [min: number, max: number | null]; query?: boolean }
  | { num: [min: number, max: number | null]; above?: boolean; query?: boolean }
  | { list: [min: number, max: number]; item: unknown };

// prettier-ignore
const bounds: [record: string, field: string, bound: Bound][] = [
  ['Login body', 'username', { text: [1, 254], trimmed: true }],
  ['Login body', 'password', { text: [1, 200] }],
  ['Registration body', 'password', { text: [10, 200] }],
  ['Registration body', 'displayName', { text: [1, 40], trimmed: true }],
  ['Registration body', 'device', { text: [0, 60], trimmed: true }],
  ['Password change body', 'currentPassword', { text: [1, 200] }],
  ['Password change body', 'newPassword', { text: [10, 200] }],
  ['Invite', 'maxUses', { int: [1, null] }],
  ['Invite', 'uses', { int: [0, null] }],
  ['Invite creation body', 'maxUses', { int: [1, 100] }],
  ['Invite creation body', 'expiresInHours', { int: [1, 2160] }],
  ['Channel', 'name', { text: [1, 40], trimmed: true }],
  ['Channel', 'topic', { text: [0, 200] }],
  ['Channel', 'position', { int: [-(2 ** 53 - 1), 2 ** 53 - 1] }],
  ['Channel creation body', 'topic', { text: [0, 200] }],
  ['Channel order body', 'ids', { list: [1, 200], item: 'c1' }],
  ['Read state', 'unreadCount', { int: [0, null] }],
  ['Read state', 'mentionCount', { int: [0, null] }],
  ['Attachment', 'size', { int: [0, null] }],
  ['Attachment', 'width', { int: [1, null] }],
  ['Attachment', 'height', { int: [1, null] }],
  ['Attachment', 'durationMs', { int: [0, null] }],
  ['Reaction', 'count', { int: [1, null] }],
  ['Reply preview', 'excerpt', { text: [0, 200] }],
  ['Message', 'content', { text: [0, 4000] }],
  ['Message', 'nonce', { text: [0, 64] }],
  ['Message', 'createdAt', { int: [0, 2 ** 53 - 1] }],
  ['Message creation body', 'content', { text: [0, 4000] }],
  ['Message creation body', 'attachmentIds', { list: [0, 10], item: 'f1' }],
  ['Message creation body', 'nonce', { text: [0, 64] }],
  ['Message edit body', 'content', { text: [1, 4000], trimmed: true }],
  ['Message page query', 'limit', { int: [1, 100], query: true }],
  ['Message search query', 'q', { text: [2, 100], trimmed: true }],
  ['Message search query', 'limit', { int: [1, 50], query: true }],
  ['Release asset', 'size', { int: [1, null] }],
  ['Release upload fields', 'signature', { text: [1, 4000] }],
  ['Release upload fields', 'installerSignature', { text: [1, 4000] }],
  ['Release upload fields', 'notes', { text: [0, 4000] }],
  ['Sound', 'name', { text: [1, 32], trimmed: true }],
  ['Sound', 'durationMs', { int: [1, null] }],
  ['Sound', 'volume', { num: [0, 2] }],
  ['Sound', 'playCount', { int: [0, null] }],
  ['Soundboard', 'name', { text: [1, 32], trimmed: true }],
  ['Soundboard', 'position', { int: [-(2 ** 53 - 1), 2 ** 53 - 1] }],
  ['Soundboard change body', 'position', { int: [0, null] }],
  // The sample ends at 1000 ms, so the start passes up to 999 and the piece up to 30 s.
  ['Sound upload fields', 'startMs', { int: [0, 999], query: true }],
  ['Sound upload fields', 'endMs', { int: [1, 30_000], query: true }],
  ['Sound upload fields', 'volume', { num: [0, 2], query: true }],
  ['Sound change body', 'volume', { num: [0, 2] }],
  ['Media item', 'sourceId', { text: [1, 64] }],
  ['Media item', 'title', { text: [0, 300] }],
  ['Media item', 'subtitle', { text: [0, 200] }],
  ['Media item', 'durationMs', { int: [1, 43_200_000] }],
  ['Media request', 'startMs', { int: [0, 43_200_000] }],
  ['Media request meta', 'title', { text: [1, 300], trimmed: true }],
  ['Media request meta', 'subtitle', { text: [0, 200], trimmed: true }],
  ['Media request meta', 'durationMs', { int: [1, 43_200_000] }],
  ['Link resolution body', 'url', { text: [1, 2000] }],
  ['Link result ok', 'startMs', { int: [0, null] }],
  ['Queue item', 'startMs', { int: [0, null] }],
  ['Playback', 'positionMs', { num: [0, null] }],
  ['Playback', 'rate', { num: [0, null], above: true }],
  ['Stage state', 'rev', { int: [0, null] }],
  ['Stage state', 'queue', { list: [0, 200], item: f.queueItem('q1') }],
  ['Stage command add', 'items', { list: [1, 50], item: ytRequest }],
  ['Stage command seek', 'positionMs', { num: [0, null] }],
  ['Stage command move', 'toIndex', { int: [0, null] }],
  ['Stage command duration', 'durationMs', { int: [1000, 43_200_000] }],
  ['Playlist load result', 'dropped', { int: [0, null] }],
  ['Play', 'startMs', { int: [0, null] }],
  ['Play', 'positionMs', { int: [0, null] }],
  ['Play', 'playedMs', { int: [0, null] }],
  ['Play log query', 'limit', { int: [1, 60], query: true }],
  ['Statistics block', 'playedMs', { int: [0, null] }],
  ['Statistics block', 'items', { int: [0, null] }],
  ['Statistics block', 'top', { list: [0, 5], item: { media: yt, plays: 0, playedMs: 0 } }],
  ['Statistics block', 'members', { list: [0, 20], item: { userId: 'u1', items: 0, playedMs: 0 } }],
  ['Progress', 'positionMs', { int: [0, null] }],
  ['History report body', 'sourceId', { text: [1, 128] }],
  ['History report body', 'positionMs', { int: [0, null] }],
  ['History report body', 'durationMs', { int: [1, null] }],
  ['History query', 'cursor', { text: [0, 200] }],
  ['History query', 'limit', { int: [1, 60], query: true }],
  ['Playlist', 'name', { text: [1, 60], trimmed: true }],
  ['Playlist', 'itemCount', { int: [0, null] }],
  ['Playlist', 'totalDurationMs', { int: [0, null] }],
  ['Playlist name body', 'name', { text: [1, 60], trimmed: true }],
  ['Playlist add body', 'items', { list: [1, 50], item: ytRequest }],
  ['Playlist order body', 'itemIds', { list: [0, 200], item: 'i1' }],
  ['Dumpert video', 'kudos', { int: [-(2 ** 53 - 1), 2 ** 53 - 1] }],
  ['Dumpert video', 'views', { int: [0, null] }],
  ['Dumpert reeten query', 'q', { text: [0, 100], trimmed: true }],
  ['Dumpert reeten query', 'cursor', { text: [0, 200] }],
  ['Dumpert reeten query', 'limit', { int: [1, 60], query: true }],
  ['Dumpert browse query', 'page', { int: [0, 500], query: true }],
  ['Dumpert search query', 'q', { text: [2, 100], trimmed: true }],
  ['Dumpert search query', 'page', { int: [0, 500], query: true }],
  ['Dumpert video page', 'total', { int: [0, null] }],
  ['Dumpert comment', 'id', { int: [1, null] }],
  ['Dumpert comment', 'author', { text: [1, 100] }],
  ['Dumpert comment', 'text', { text: [1, 4000] }],
  ['Dumpert comments query', 'offset', { int: [0, 100_000], query: true }],
  ['Dumpert comments page', 'total', { int: [0, null] }],
  ['Dumpert comments page', 'nextOffset', { int: [0, null] }],
  ['Dumpert catalogue status', 'episodes', { int: [0, null] }],
  ['YouTube comments query', 'pageToken', { text: [1, 1024] }],
  ['YouTube comment', 'id', { text: [1, 128] }],
  ['YouTube comment', 'author', { text: [1, 200] }],
  ['YouTube comment', 'text', { text: [1, 20_000] }],
  ['YouTube comment', 'likes', { int: [0, null] }],
  ['YouTube comments page', 'nextPageToken', { text: [1, 1024] }],
  ['YouTube search quota', 'searchesLeft', { int: [0, null] }],
  ['YouTube search query', 'q', { text: [2, 100], trimmed: true }],
  ['YouTube playlist query', 'pageToken', { text: [0, 200] }],
  ['YouTube playlist page', 'total', { int: [0, null] }],
  ['Identify frame', 'token', { text: [1, 200] }],
  ['Identify frame', 'clientVersion', { text: [0, 32] }],
];

const sampleOf = (label: string) => {
  const row = rows.find(([l]) => l === label);
  if (!row) throw new Error(`no sample for ${label}`);
  return row;
};

/** [value, passes] pairs for one bound. */
function probes(b: Bound): [unknown, boolean][] {
  if ('text' in b) {
    const [min, max] = b.text;
    // An astral character is two code units: max/2 of them sit exactly at the bound.
    const astral = (n: number) => '😀'.repeat(n / 2) + (n % 2 ? 'x' : '');
    const out: [unknown, boolean][] = [
      ['x'.repeat(max), true],
      ['x'.repeat(max + 1), false],
      [astral(max), true],
      [astral(max + 1), false],
    ];
    if (min > 0) out.push(['x'.repeat(min), true], ['x'.repeat(min - 1), false]);
    // Spaces around the text are trimmed away, or count when the field is not trimmed.
    out.push([` ${'x'.repeat(max)} `, b.trimmed === true]);
    if (min > 0 && b.trimmed) out.push([' '.repeat(max), false]);
    return out;
  }
  if ('int' in b) {
    const [min, max] = b.int;
    const q = (n: number) => (b.query ? String(n) : n);
    // Far from zero a double has no halves; a fraction is then tried near zero.
    const out: [unknown, boolean][] = [
      [q(min), true],
      [q(min - 1), false],
      [q((Math.abs(min) < 1e6 ? min : 0) + 0.5), false],
    ];
    if (max !== null) out.push([q(max), true], [q(max + 1), false]);
    else out.push([q(2 ** 53 - 1), true], [q(2 ** 53), false]);
    return out;
  }
  if ('num' in b) {
    const [min, max] = b.num;
    const q = (n: number) => (b.query ? String(n) : n);
    const out: [unknown, boolean][] = [
      [q(min), b.above !== true],
      [q(min - 0.01), false],
      [q(min + 0.25), true],
    ];
    if (max !== null) out.push([q(max), true], [q(max + 0.01), false]);
    return out;
  }
  const [min, max] = b.list;
  const of = (n: number) => Array.from({ length: n }, () => b.item);
  const out: [unknown, boolean][] = [
    [of(max), true],
    [of(max + 1), false],
  ];
  if (min > 0) out.push([of(min), true], [of(min - 1), false]);
  return out;
}

// Short names for long probes: text by its code units, lists by their length.
const describeProbe = (v: unknown) =>
  typeof v === 'string' && v.length > 12
    ? `${JSON.stringify(v.slice(0, 3))}… (${v.length} units)`
    : Array.isArray(v)
      ? `${v.length} items`
      : JSON.stringify(v);

const boundCases = bounds.flatMap(([record, field, bound]) =>
  probes(bound).map(
    ([value, passes]) => [record, field, describeProbe(value), value, passes] as const,
  ),
);

describe('field bounds', () => {
  it.each(boundCases)('%s: %s = %s', (record, field, _probe, value, passes) => {
    const [, schema, sample] = sampleOf(record);
    const r = c.parse(schema, { ...sample, [field]: value });
    const seen = r.ok ? (r.value as Record<string, unknown>)[field] : r.issues;
    expect(r.ok, JSON.stringify(seen)?.slice(0, 200)).toBe(passes);
  });
});

// Every text anywhere in every record: with a lone surrogate in it, the record fails. Such
// text cannot be stored or sent as UTF-8; it comes back as replacement characters, longer
// than the text that passed its bounds.
function textLeaves(value: unknown, path: PropertyKey[] = []): PropertyKey[][] {
  if (typeof value === 'string') return [path];
  if (Array.isArray(value)) return value.flatMap((v, i) => textLeaves(v, [...path, i]));
  if (typeof value === 'object' && value !== null)
    return Object.entries(value).flatMap(([k, v]) => textLeaves(v, [...path, k]));
  return [];
}

function withLeaf(value: unknown, path: PropertyKey[], leaf: (s: string) => string): unknown {
  if (path.length === 0) return leaf(value as string);
  const [head, ...rest] = path;
  const copy = (Array.isArray(value) ? [...value] : { ...(value as object) }) as Record<
    PropertyKey,
    unknown
  >;
  copy[head!] = withLeaf(copy[head!], rest, leaf);
  return copy;
}

const leafCases = rows.flatMap(([label, schema, sample]) =>
  textLeaves(sample).map((path) => [label, path.join('.'), schema, sample, path] as const),
);

describe('ill-formed text', () => {
  it.each(leafCases)('%s: %s refuses a lone surrogate', (_label, _field, schema, sample, path) => {
    for (const broken of [(s: string) => `${s}\udc00`, (s: string) => `\ud83d${s}`]) {
      const r = c.parse(schema, withLeaf(sample, path, broken));
      expect(r.ok).toBe(false);
    }
  });

  it.each(
    bounds.filter(([, , b]) => 'text' in b) as [string, string, { text: [number, number] }][],
  )('%s: %s refuses it within its bounds, with the Dutch message', (record, field, bound) => {
    const [, schema, sample] = sampleOf(record);
    const n = Math.max(2, bound.text[0], Math.min(bound.text[1], 20));
    for (const value of [
      '\udc00'.repeat(n),
      `${'x'.repeat(n - 1)}\ud83d`,
      `${'x'.repeat(n - 2)}\ude00\ud83d`, // a pair in the wrong order
    ]) {
      const r = c.parse(schema, { ...sample, [field]: value });
      expect(r.ok ? r.value : c.messageAt(r.issues, field)).toBe(c.illFormedMessage);
    }
  });
});
