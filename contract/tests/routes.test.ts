import { describe, expect, expectTypeOf, it } from 'vitest';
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
  type RouteDef,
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

  it.each([
    ['soundboards.delete', undefined],
    ['sounds.delete', undefined],
    ['playlists.reorder', undefined],
    ['meta.get', { max: 120, perMs: 60_000, per: 'ip' }],
    ['me.changePassword', { max: 5, perMs: 60_000, per: 'user' }],
    ['youtube.search', { max: 10, perMs: 60_000, per: 'user' }],
    ['stage.command', { max: 240, perMs: 60_000, per: 'user' }],
    ['releases.publish', { max: 20, perMs: 60_000, per: 'ip' }],
  ] as const)('rate limit of %s', (name, limit) => {
    expect((routes[name] as RouteDef).rateLimit).toEqual(limit);
  });

  it('leaves no playlist route limited', () => {
    for (const [name, d] of all)
      if (name.startsWith('playlists.')) expect(d.rateLimit, name).toBeUndefined();
  });

  it.each([
    ['channels.update', 'member'],
    ['channels.delete', 'admin'],
    ['admin.setRole', 'owner'],
    ['admin.updateUser', 'admin'],
    ['releases.publish', 'release'],
    ['invites.info', 'public'],
    ['dumpert.resync', 'admin'],
  ] as const)('access of %s is %s', (name, access) => {
    expect(routes[name].access).toBe(access);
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
