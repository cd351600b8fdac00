// The group's playlists, loading them onto a stage, and the own watch history.
import { limits, PlaylistWithItems } from '@jabberden/contract';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mergedOrder } from '../src/playlists/routes.ts';
import {
  call,
  GatewayClient,
  newMember,
  promote,
  startTestService,
  type TestService,
} from './helpers.ts';

const video = (n: number) => ({ source: 'youtube', sourceId: `list${String(n).padStart(7, '0')}` });
const videos = (from: number, n: number) => Array.from({ length: n }, (_, i) => video(from + i));

describe('playlists', () => {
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

  const create = async (token: string, name: string) =>
    call(s.url, 'POST', '/api/playlists', { token, body: { name } });

  it('creates a list with a trimmed name, lists it and tells every member', async () => {
    const member = await newMember(s);
    const gw = await GatewayClient.ready(s.url, member.token);
    const res = await create(s.ownerToken, '  Vrijdag  ');
    expect(res.status).toBe(200);
    const list = PlaylistWithItems.parse(res.body);
    expect(list).toMatchObject({ name: 'Vrijdag', itemCount: 0, items: [] });
    const ev = await gw.event('playlists.changed', (e) => e.playlistId === list.id);
    expect(ev.playlistId).toBe(list.id);
    const all = await call(s.url, 'GET', '/api/playlists', { token: member.token });
    expect(all.body.playlists.map((p: { id: string }) => p.id)).toContain(list.id);
    gw.close();
  });

  it.each([
    ['takes the longest name', 'n'.repeat(limits.playlistNameMax), 200],
    ['refuses one character more', 'n'.repeat(limits.playlistNameMax + 1), 400],
    ['refuses a blank name', '   ', 400],
  ])('%s', async (_case, name, status) => {
    expect((await create(s.ownerToken, name)).status).toBe(status);
  });

  it('lets only the creator and the staff rename or delete, and any member add', async () => {
    const creator = await newMember(s);
    const other = await newMember(s);
    const admin = await newMember(s);
    await promote(s, admin.user.id, 'admin');
    const id = (await create(creator.token, 'Van mij')).body.id;
    const path = `/api/playlists/${id}`;
    const renameBy = (token: string, name: string) =>
      call(s.url, 'PATCH', path, { token, body: { name } });
    expect((await renameBy(other.token, 'Van jou')).status).toBe(403);
    expect((await call(s.url, 'DELETE', path, { token: other.token })).status).toBe(403);
    expect((await renameBy(creator.token, 'Nog van mij')).body.name).toBe('Nog van mij');
    expect((await renameBy(admin.token, 'Van de groep')).body.name).toBe('Van de groep');
    const added = await call(s.url, 'POST', `${path}/items`, {
      token: other.token,
      body: { items: [video(1)] },
    });
    expect(added.status).toBe(200);
    expect(added.body.items[0].addedBy).toBe(other.user.id);
    expect((await call(s.url, 'DELETE', path, { token: admin.token })).body).toEqual({ ok: true });
    expect((await call(s.url, 'GET', path, { token: creator.token })).status).toBe(404);
  });

  it('takes items up to the limit and refuses one more without adding any', async () => {
    const id = (await create(s.ownerToken, 'Vol')).body.id;
    const add = (items: unknown[]) =>
      call(s.url, 'POST', `/api/playlists/${id}/items`, { token: s.ownerToken, body: { items } });
    for (let n = 0; n < limits.playlistItemsMax; n += 50)
      expect((await add(videos(n, Math.min(50, limits.playlistItemsMax - n)))).status).toBe(200);
    const refused = await add([video(9999)]);
    expect(refused.status).toBe(409);
    expect(refused.body.error).toMatchObject({ code: 'conflict', details: { room: 0 } });
    const got = await call(s.url, 'GET', `/api/playlists/${id}`, { token: s.ownerToken });
    expect(got.body.itemCount).toBe(limits.playlistItemsMax);
    // Removing one makes room for exactly one.
    const first = got.body.items[0].id;
    expect(
      (await call(s.url, 'DELETE', `/api/playlists/${id}/items/${first}`, { token: s.ownerToken }))
        .body.itemCount,
    ).toBe(limits.playlistItemsMax - 1);
    expect((await add(videos(500, 2))).status).toBe(409);
    expect((await add([video(500)])).status).toBe(200);
  });

  it('reorders, passing over items that are gone, and refuses an id twice', async () => {
    const id = (await create(s.ownerToken, 'Volgorde')).body.id;
    const items = (
      await call(s.url, 'POST', `/api/playlists/${id}/items`, {
        token: s.ownerToken,
        body: { items: videos(700, 4) },
      })
    ).body.items.map((it: { id: string }) => it.id) as string[];
    const [a, b, c, d] = items as [string, string, string, string];
    // Another member removed b meanwhile; the order asked for still names it.
    await call(s.url, 'DELETE', `/api/playlists/${id}/items/${b}`, { token: s.ownerToken });
    const res = await call(s.url, 'PUT', `/api/playlists/${id}/order`, {
      token: s.ownerToken,
      body: { itemIds: [d, b, a] },
    });
    expect(res.body.items.map((it: { id: string }) => it.id)).toEqual([d, a, c]);
    const twice = await call(s.url, 'PUT', `/api/playlists/${id}/order`, {
      token: s.ownerToken,
      body: { itemIds: [a, a] },
    });
    expect(twice.status).toBe(400);
    expect(
      (await call(s.url, 'GET', `/api/playlists/${id}`, { token: s.ownerToken })).body.items.map(
        (it: { id: string }) => it.id,
      ),
    ).toEqual([d, a, c]);
  });

  it.each([
    [
      ['a', 'b', 'c'],
      ['c', 'a'],
      ['c', 'a', 'b'],
    ],
    [
      ['a', 'b'],
      ['x', 'b'],
      ['b', 'a'],
    ],
    [['a', 'b'], [], ['a', 'b']],
  ])('merges the order %j with %j into %j', (current, asked, merged) => {
    expect(mergedOrder(current, asked)).toEqual(merged);
  });

  it('loads a list onto the stage, replacing or appending, and counts what does not fit', async () => {
    const id = (await create(s.ownerToken, 'Avond')).body.id;
    await call(s.url, 'POST', `/api/playlists/${id}/items`, {
      token: s.ownerToken,
      body: { items: videos(800, 3) },
    });
    const load = (body: object) =>
      call(s.url, 'POST', `/api/channels/${channelId}/stage/playlist`, {
        token: s.ownerToken,
        body: { playlistId: id, ...body },
      });
    const replaced = await load({ mode: 'replace' });
    expect(replaced.status).toBe(200);
    expect(replaced.body.dropped).toBe(0);
    expect(replaced.body.stage.current.media.sourceId).toBe('list0000800');
    expect(
      replaced.body.stage.queue.map((q: { media: { sourceId: string } }) => q.media.sourceId),
    ).toEqual(['list0000801', 'list0000802']);
    // Fill the queue up to two short of full; appending three then drops one.
    const stagePath = `/api/channels/${channelId}/stage`;
    const room = limits.queueMax - 2 - 2;
    for (let n = 0; n < room; n += 50)
      await call(s.url, 'POST', stagePath, {
        token: s.ownerToken,
        body: { type: 'add', items: videos(1000 + n, Math.min(50, room - n)), mode: 'last' },
      });
    const appended = await load({ mode: 'append', shuffle: true });
    expect(appended.body.stage.queue).toHaveLength(limits.queueMax);
    expect(appended.body.dropped).toBe(1);
    const full = await load({});
    expect(full.body.dropped).toBe(3);
    await call(s.url, 'POST', stagePath, { token: s.ownerToken, body: { type: 'clear' } });
    const gone = await call(s.url, 'POST', `/api/channels/${channelId}/stage/playlist`, {
      token: s.ownerToken,
      body: { playlistId: 'nietbestaand' },
    });
    expect(gone.status).toBe(404);
  });

  it('keeps each member its own progress, newest first', async () => {
    const member = await newMember(s);
    const stagePath = `/api/channels/${channelId}/stage`;
    await call(s.url, 'POST', stagePath, {
      token: s.ownerToken,
      body: { type: 'play', media: video(1500), clearQueue: true },
    });
    const put = (token: string, positionMs: number, durationMs: number | null) =>
      call(s.url, 'PUT', '/api/history', {
        token,
        body: { source: 'youtube', sourceId: 'list0001500', positionMs, durationMs },
      });
    expect((await put(member.token, 42_000, 600_000)).body).toEqual({ ok: true });
    const mine = await call(s.url, 'GET', '/api/history', { token: member.token });
    expect(mine.body.items).toHaveLength(1);
    expect(mine.body.items[0].progress).toMatchObject({ positionMs: 42_000, completed: false });
    await put(member.token, 599_000, 600_000);
    const done = await call(s.url, 'GET', '/api/history', { token: member.token });
    expect(done.body.items[0].progress.completed).toBe(true);
    const owners = await call(s.url, 'GET', '/api/history', { token: s.ownerToken });
    expect(
      owners.body.items.some(
        (it: { media: { sourceId: string } }) => it.media.sourceId === 'list0001500',
      ),
    ).toBe(false);
    const unknown = await call(s.url, 'PUT', '/api/history', {
      token: member.token,
      body: { source: 'youtube', sourceId: 'nooitgezien', positionMs: 1, durationMs: null },
    });
    expect(unknown.status).toBe(404);
  });
});
