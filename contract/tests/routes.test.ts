import { describe, expect, expectTypeOf, it } from 'vitest';
import * as c from '../src/index.ts';
import {
  buildPath,
  findRoute,
  parse,
  pathParamNames,
  routeNames,
  routePath,
  routes,
  routeTable,
  updateEndpoint,
  type RouteAnswer,
  type RouteInput,
  type RouteParsedInput,
} from '../src/index.ts';
import { z } from 'zod';

const all = Object.entries(routeTable);

describe('route table', () => {
  it('has 73 unique dotted names', () => {
    expect(routeNames).toHaveLength(73);
    expect(new Set(routeNames).size).toBe(73);
    for (const n of routeNames) expect(n).toMatch(/^[a-z]+\.[a-z][A-Za-z]*$/);
  });

  it('gives every path parameter a record, and no record without its segment', () => {
    for (const [name, d] of all) {
      const names = pathParamNames(d.path);
      if (names.length === 0) {
        expect(d.params, name).toBeUndefined();
        continue;
      }
      expect(d.params, name).toBeInstanceOf(z.ZodObject);
      const shape = Object.keys((d.params as z.ZodObject).shape).sort();
      expect(shape, name).toEqual([...names].sort());
    }
    expect(Object.keys(updateEndpoint.params.shape).sort()).toEqual(
      pathParamNames(updateEndpoint.path).sort(),
    );
  });

  it('puts a query only on GET routes, and never a body or files on them', () => {
    for (const [name, d] of all) {
      if (d.query) expect(d.method, name).toBe('GET');
      if (d.method === 'GET') {
        expect(d.body, name).toBeUndefined();
        expect(d.multipart, name).toBeUndefined();
      }
      expect(d.body && d.multipart, name).toBeFalsy();
    }
  });

  it('has no two routes on the same method and path', () => {
    const keys = all.map(([, d]) => `${d.method} ${d.path}`);
    expect(new Set(keys).size).toBe(keys.length);
  });

  it('counts sounds.play per 10 seconds and every other limit per minute', () => {
    expect(routes['sounds.play'].rateLimit).toEqual({ max: 20, perMs: 10_000, per: 'user' });
    for (const [name, d] of all) {
      if (d.rateLimit && name !== 'sounds.play') expect(d.rateLimit.perMs, name).toBe(60_000);
    }
  });

  // The whole table as agreed: name, method, path, access, rate limit (max, window in
  // seconds, counted per) and the records of the inputs and the answer.
  type Records = {
    params?: z.ZodType;
    query?: z.ZodType;
    body?: z.ZodType;
    fields?: z.ZodType;
    answer: z.ZodType;
  };
  type Row = [
    name: string,
    method: string,
    path: string,
    access: string,
    limit: [max: number, seconds: number, per: 'ip' | 'user'] | null,
    records: Records,
  ];
  // prettier-ignore
  const table: Row[] = [
    // Service, accounts and sessions
    ['meta.get', 'GET', '/api/meta', 'public', [120, 60, 'ip'], { answer: c.ServiceMeta }],
    ['auth.register', 'POST', '/api/auth/register', 'public', [10, 60, 'ip'], { body: c.RegistrationBody, answer: c.SessionGrant }],
    ['auth.login', 'POST', '/api/auth/login', 'public', [10, 60, 'ip'], { body: c.LoginBody, answer: c.SessionGrant }],
    ['auth.logout', 'POST', '/api/auth/logout', 'member', null, { answer: c.Ok }],
    ['auth.resetPassword', 'POST', '/api/auth/reset', 'public', [10, 60, 'ip'], { body: c.PasswordResetBody, answer: c.Ok }],
    ['invites.info', 'GET', '/api/invites/:code/info', 'public', [30, 60, 'ip'], { params: c.CodeParams, answer: c.InviteCheck }],
    ['me.get', 'GET', '/api/me', 'member', null, { answer: c.UserWithEmail }],
    ['me.update', 'PATCH', '/api/me', 'member', [10, 60, 'user'], { body: c.ProfileChangeBody, answer: c.UserWithEmail }],
    ['me.changePassword', 'POST', '/api/me/password', 'member', [5, 60, 'user'], { body: c.PasswordChangeBody, answer: c.Ok }],
    ['me.sessions', 'GET', '/api/me/sessions', 'member', null, { answer: c.SessionList }],
    ['me.revokeSession', 'DELETE', '/api/me/sessions/:id', 'member', null, { params: c.IdParams, answer: c.Ok }],
    ['users.list', 'GET', '/api/users', 'member', null, { answer: c.UserDirectory }],
    ['admin.updateUser', 'PATCH', '/api/admin/users/:id', 'admin', null, { params: c.IdParams, body: c.AccountStatusBody, answer: c.User }],
    ['admin.resetLink', 'POST', '/api/admin/users/:id/reset-link', 'admin', null, { params: c.IdParams, answer: c.ResetLink }],
    ['admin.setRole', 'PUT', '/api/admin/users/:id/role', 'owner', null, { params: c.IdParams, body: c.RoleChangeBody, answer: c.User }],
    ['invites.list', 'GET', '/api/invites', 'admin', null, { answer: c.InviteList }],
    ['invites.create', 'POST', '/api/invites', 'admin', [20, 60, 'user'], { body: c.InviteCreationBody, answer: c.Invite }],
    ['invites.revoke', 'DELETE', '/api/invites/:code', 'admin', null, { params: c.CodeParams, answer: c.Ok }],
    // Channels, messages, reactions and files
    ['channels.list', 'GET', '/api/channels', 'member', null, { answer: c.ChannelList }],
    ['channels.create', 'POST', '/api/channels', 'member', [10, 60, 'user'], { body: c.ChannelCreationBody, answer: c.Channel }],
    ['channels.update', 'PATCH', '/api/channels/:id', 'member', [30, 60, 'user'], { params: c.IdParams, body: c.ChannelChangeBody, answer: c.Channel }],
    ['channels.delete', 'DELETE', '/api/channels/:id', 'admin', null, { params: c.IdParams, answer: c.Ok }],
    ['channels.reorder', 'PUT', '/api/channels/order', 'admin', null, { body: c.ChannelOrderBody, answer: c.Ok }],
    ['channels.read', 'PUT', '/api/channels/:id/read', 'member', null, { params: c.IdParams, body: c.MarkReadBody, answer: c.ReadState }],
    ['messages.list', 'GET', '/api/channels/:id/messages', 'member', null, { params: c.IdParams, query: c.MessagePageQuery, answer: c.MessagePage }],
    ['messages.create', 'POST', '/api/channels/:id/messages', 'member', [60, 60, 'user'], { params: c.IdParams, body: c.MessageCreationBody, answer: c.Message }],
    ['messages.update', 'PATCH', '/api/messages/:id', 'member', [60, 60, 'user'], { params: c.IdParams, body: c.MessageEditBody, answer: c.Message }],
    ['messages.delete', 'DELETE', '/api/messages/:id', 'member', [60, 60, 'user'], { params: c.IdParams, answer: c.Ok }],
    ['messages.search', 'GET', '/api/search/messages', 'member', [30, 60, 'user'], { query: c.MessageSearchQuery, answer: c.MessageSearchResults }],
    ['reactions.add', 'PUT', '/api/messages/:id/reactions/:emoji', 'member', [120, 60, 'user'], { params: c.ReactionParams, answer: c.Ok }],
    ['reactions.remove', 'DELETE', '/api/messages/:id/reactions/:emoji', 'member', [120, 60, 'user'], { params: c.ReactionParams, answer: c.Ok }],
    ['files.upload', 'POST', '/api/files', 'member', [30, 60, 'user'], { fields: undefined, answer: c.Attachment }],
    // Voice and soundboards
    ['voice.join', 'POST', '/api/channels/:id/voice/join', 'member', [20, 60, 'user'], { params: c.IdParams, body: c.VoiceSelfState, answer: c.VoiceGrant }],
    ['voice.selfState', 'PUT', '/api/voice/state', 'member', [120, 60, 'user'], { body: c.VoiceSelfState, answer: c.Ok }],
    ['soundboards.list', 'GET', '/api/soundboards', 'member', null, { query: c.SoundboardListQuery, answer: c.SoundboardList }],
    ['soundboards.create', 'POST', '/api/soundboards', 'member', [10, 60, 'user'], { body: c.SoundboardCreationBody, answer: c.Soundboard }],
    ['soundboards.update', 'PATCH', '/api/soundboards/:id', 'member', [60, 60, 'user'], { params: c.IdParams, body: c.SoundboardChangeBody, answer: c.Soundboard }],
    ['soundboards.delete', 'DELETE', '/api/soundboards/:id', 'member', null, { params: c.IdParams, answer: c.Ok }],
    ['sounds.create', 'POST', '/api/soundboards/:id/sounds', 'member', [10, 60, 'user'], { params: c.IdParams, fields: c.SoundUploadFields, answer: c.Sound }],
    ['sounds.update', 'PATCH', '/api/sounds/:id', 'member', [60, 60, 'user'], { params: c.IdParams, body: c.SoundChangeBody, answer: c.Sound }],
    ['sounds.delete', 'DELETE', '/api/sounds/:id', 'member', null, { params: c.IdParams, answer: c.Ok }],
    ['sounds.play', 'POST', '/api/sounds/:id/play', 'member', [20, 10, 'user'], { params: c.IdParams, body: c.SoundPlayBody, answer: c.Ok }],
    // Stage, media and history
    ['stage.get', 'GET', '/api/channels/:id/stage', 'member', null, { params: c.IdParams, answer: c.StageState }],
    ['stage.command', 'POST', '/api/channels/:id/stage', 'member', [240, 60, 'user'], { params: c.IdParams, body: c.StageCommand, answer: c.StageState }],
    ['stage.loadPlaylist', 'POST', '/api/channels/:id/stage/playlist', 'member', [20, 60, 'user'], { params: c.IdParams, body: c.PlaylistLoadBody, answer: c.PlaylistLoadResult }],
    ['stage.log', 'GET', '/api/channels/:id/stage/log', 'member', null, { params: c.IdParams, query: c.PlayLogQuery, answer: c.PlayLogPage }],
    ['stage.leftOff', 'GET', '/api/channels/:id/stage/left-off', 'member', null, { params: c.IdParams, answer: c.LeftOffAnswer }],
    ['stage.stats', 'GET', '/api/channels/:id/stage/stats', 'member', [30, 60, 'user'], { params: c.IdParams, answer: c.StatisticsAnswer }],
    ['stage.resume', 'POST', '/api/channels/:id/stage/resume', 'member', [60, 60, 'user'], { params: c.IdParams, body: c.ResumeBody, answer: c.StageState }],
    ['media.resolve', 'POST', '/api/media/resolve', 'member', [30, 60, 'user'], { body: c.LinkResolutionBody, answer: c.LinkResolutionResult }],
    ['history.put', 'PUT', '/api/history', 'member', null, { body: c.HistoryReportBody, answer: c.Ok }],
    ['history.list', 'GET', '/api/history', 'member', null, { query: c.HistoryQuery, answer: c.HistoryPage }],
    // Playlists
    ['playlists.list', 'GET', '/api/playlists', 'member', null, { answer: c.PlaylistList }],
    ['playlists.create', 'POST', '/api/playlists', 'member', null, { body: c.PlaylistNameBody, answer: c.PlaylistWithItems }],
    ['playlists.get', 'GET', '/api/playlists/:id', 'member', null, { params: c.IdParams, answer: c.PlaylistWithItems }],
    ['playlists.rename', 'PATCH', '/api/playlists/:id', 'member', null, { params: c.IdParams, body: c.PlaylistNameBody, answer: c.PlaylistWithItems }],
    ['playlists.delete', 'DELETE', '/api/playlists/:id', 'member', null, { params: c.IdParams, answer: c.Ok }],
    ['playlists.addItems', 'POST', '/api/playlists/:id/items', 'member', null, { params: c.IdParams, body: c.PlaylistAddBody, answer: c.PlaylistWithItems }],
    ['playlists.removeItem', 'DELETE', '/api/playlists/:id/items/:itemId', 'member', null, { params: c.PlaylistItemParams, answer: c.PlaylistWithItems }],
    ['playlists.reorder', 'PUT', '/api/playlists/:id/order', 'member', null, { params: c.IdParams, body: c.PlaylistOrderBody, answer: c.PlaylistWithItems }],
    // Dumpert and YouTube catalogues
    ['dumpert.reeten', 'GET', '/api/dumpert/reeten', 'member', null, { query: c.DumpertReetenQuery, answer: c.DumpertVideoPage }],
    ['dumpert.browse', 'GET', '/api/dumpert/browse', 'member', [60, 60, 'user'], { query: c.DumpertBrowseQuery, answer: c.DumpertVideoPage }],
    ['dumpert.search', 'GET', '/api/dumpert/search', 'member', [30, 60, 'user'], { query: c.DumpertSearchQuery, answer: c.DumpertVideoPage }],
    ['dumpert.video', 'GET', '/api/dumpert/videos/:id', 'member', null, { params: c.DumpertVideoParams, answer: c.DumpertVideo }],
    ['dumpert.comments', 'GET', '/api/dumpert/videos/:id/comments', 'member', [30, 60, 'user'], { params: c.DumpertCommentsParams, query: c.DumpertCommentsQuery, answer: c.DumpertCommentsPage }],
    ['dumpert.status', 'GET', '/api/dumpert/status', 'member', null, { answer: c.DumpertCatalogueStatus }],
    ['dumpert.resync', 'POST', '/api/dumpert/resync', 'admin', null, { answer: c.DumpertCatalogueStatus }],
    ['youtube.comments', 'GET', '/api/youtube/videos/:id/comments', 'member', [30, 60, 'user'], { params: c.YoutubeVideoParams, query: c.YoutubeCommentsQuery, answer: c.YoutubeCommentsPage }],
    ['youtube.search', 'GET', '/api/youtube/search', 'member', [10, 60, 'user'], { query: c.YoutubeSearchQuery, answer: c.YoutubeSearchAnswer }],
    ['youtube.trending', 'GET', '/api/youtube/trending', 'member', null, { answer: c.YoutubeSearchAnswer }],
    ['youtube.playlist', 'GET', '/api/youtube/playlists/:id', 'member', [30, 60, 'user'], { params: c.YoutubeListParams, query: c.YoutubePlaylistQuery, answer: c.YoutubePlaylistPage }],
    // Releases
    ['releases.latest', 'GET', '/api/releases/latest', 'public', [120, 60, 'ip'], { answer: c.LatestRelease }],
    ['releases.publish', 'PUT', '/api/releases/:version/:platform', 'release', [20, 60, 'ip'], { params: c.ReleaseParams, fields: c.ReleaseUploadFields, answer: c.Release }],
  ];

  it('lists every route of the table and no other', () => {
    expect([...routeNames].sort()).toEqual(table.map(([name]) => name).sort());
  });

  it('keeps the routes in the order of the table: among equally literal paths the first wins', () => {
    expect(routeNames).toEqual(table.map(([name]) => name));
  });

  it.each(table)('%s is %s %s for %s', (name, method, path, access, limit, records) => {
    const d = routeTable[name as keyof typeof routeTable];
    expect(d.method).toBe(method);
    expect(d.path).toBe(path);
    expect(d.access).toBe(access);
    expect(d.rateLimit).toEqual(
      limit === null ? undefined : { max: limit[0], perMs: limit[1] * 1000, per: limit[2] },
    );
    expect(d.params).toBe(records.params);
    expect(d.query).toBe(records.query);
    expect(d.body).toBe(records.body);
    expect(d.multipart?.fields).toBe(records.fields);
    if ('fields' in records) expect(d.multipart).toBeDefined();
    else expect(d.multipart).toBeUndefined();
    expect(d.answer).toBe(records.answer);
  });

  it('leaves no playlist route limited', () => {
    for (const [name, d] of all)
      if (name.startsWith('playlists.')) expect(d.rateLimit, name).toBeUndefined();
  });

  it('describes the multipart forms', () => {
    expect(routes['files.upload'].multipart.files).toEqual({ file: { optional: false } });
    expect(routes['releases.publish'].multipart.files).toEqual({
      installer: { optional: false },
      update: { optional: true },
    });
  });
});

describe('paths', () => {
  it('URI-encodes each parameter', () => {
    expect(routePath('reactions.add', { id: 'm/1', emoji: '👍🏽' })).toBe(
      '/api/messages/m%2F1/reactions/%F0%9F%91%8D%F0%9F%8F%BD',
    );
    expect(routePath('playlists.removeItem', { id: 'p 1', itemId: '?#' })).toBe(
      '/api/playlists/p%201/items/%3F%23',
    );
    expect(routePath('meta.get')).toBe('/api/meta');
  });
  it('refuses a missing or empty parameter instead of sending it', () => {
    expect(buildPath('/api/messages/:id/reactions/:emoji', { id: 'm1' })).toBeNull();
    expect(buildPath('/api/messages/:id', { id: '' })).toBeNull();
    expect(buildPath('/api/messages/:id', undefined)).toBeNull();
  });
  it('finds the route of a request, literal segments first', () => {
    expect(findRoute('PUT', '/api/channels/order')).toEqual({
      name: 'channels.reorder',
      params: {},
    });
    expect(findRoute('PUT', '/api/messages/m1/reactions/%F0%9F%91%8D')).toEqual({
      name: 'reactions.add',
      params: { id: 'm1', emoji: '👍' },
    });
    expect(findRoute('GET', '/api/invites/abc/info')?.name).toBe('invites.info');
    expect(findRoute('GET', '/api/messages/%E0%A4%A')).toBeNull();
    expect(findRoute('POST', '/api/meta')).toBeNull();
  });
  it('round-trips every route with sample parameters', () => {
    for (const [name, d] of all) {
      const params = Object.fromEntries(pathParamNames(d.path).map((p) => [p, `v ${p}/é`]));
      const path = buildPath(d.path, params)!;
      const found = findRoute(d.method, path);
      expect(found?.name, name).toBe(name);
      expect(found?.params, name).toEqual(params);
    }
  });
});

describe('route records', () => {
  it('validates a reaction emoji path parameter with its normalisation', () => {
    expect(parse(routes['reactions.add'].params, { id: 'm1', emoji: '❤' })).toEqual({
      ok: true,
      value: { id: 'm1', emoji: '❤️' },
    });
    expect(parse(routes['reactions.add'].params, { id: 'm1', emoji: 'x' }).ok).toBe(false);
  });
  it('bounds the Dumpert comments id at 40 as well as by the id rule', () => {
    const p = routes['dumpert.comments'].params;
    expect(parse(p, { id: '100012345_0a1b2c3d' }).ok).toBe(true);
    expect(parse(p, { id: `${'1'.repeat(31)}_0a1b2c3d` }).ok).toBe(true);
    expect(parse(p, { id: `${'1'.repeat(32)}_0a1b2c3d` }).ok).toBe(false);
    expect(parse(routes['dumpert.video'].params, { id: `${'1'.repeat(32)}_0a1b2c3d` }).ok).toBe(
      true,
    );
  });
  it('reads the release path', () => {
    expect(
      parse(routes['releases.publish'].params, { version: '0.7.0', platform: 'windows' }).ok,
    ).toBe(true);
    expect(
      parse(routes['releases.publish'].params, { version: '0.7.0', platform: 'linux' }).ok,
    ).toBe(false);
  });
});

describe('types', () => {
  it('maps route names to inputs and answers', () => {
    expectTypeOf<RouteInput<'messages.list'>>().toEqualTypeOf<{
      params: { id: string };
      query?: { before?: string; after?: string; around?: string; limit?: string | number };
    }>();
    expectTypeOf<RouteAnswer<'messages.list'>['messages'][number]['id']>().toEqualTypeOf<string>();
    // eslint-disable-next-line @typescript-eslint/no-empty-object-type -- a route without input
    expectTypeOf<RouteInput<'meta.get'>>().toEqualTypeOf<{}>();
    expectTypeOf<RouteInput<'messages.search'>>().toHaveProperty('query').toEqualTypeOf<{
      q: string;
      channelId?: string;
      before?: string;
      limit?: string | number;
    }>();
    expectTypeOf<RouteParsedInput<'messages.list'>['query']['limit']>().toEqualTypeOf<number>();
    expectTypeOf<RouteInput<'releases.publish'>['multipart']['files']>().toHaveProperty(
      'installer',
    );
    expectTypeOf<RouteAnswer<'auth.logout'>>().toEqualTypeOf<{ ok: true }>();
    // @ts-expect-error unknown route names do not type
    expectTypeOf<RouteInput<'messages.nope'>>();
  });
});
