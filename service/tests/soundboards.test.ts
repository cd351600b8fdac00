// Boards and sounds: who may change what, the limits per group and per board, the order
// within a group, and playing a sound into a voice room.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { limits, routes } from '@jabberden/contract';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  call,
  GatewayClient,
  newMember,
  promote,
  sql,
  startTestService,
  type TestService,
} from './helpers.ts';
import { uploadSound, wav } from './soundboards-fixtures.ts';

const KEY = Buffer.alloc(32, 9);
const source = wav({ seconds: 1.5 });

type Member = Awaited<ReturnType<typeof newMember>>;

async function channelOf(s: TestService, name: string): Promise<string> {
  return (await call(s.url, 'POST', '/api/channels', { token: s.ownerToken, body: { name } })).body
    .id;
}

function api(s: TestService) {
  return {
    createBoard: (token: string, channelId: string | null, name = 'Bord') =>
      call(s.url, 'POST', '/api/soundboards', { token, body: { channelId, name } }),
    updateBoard: (token: string, id: string, body: unknown) =>
      call(s.url, 'PATCH', `/api/soundboards/${id}`, { token, body }),
    deleteBoard: (token: string, id: string) =>
      call(s.url, 'DELETE', `/api/soundboards/${id}`, { token }),
    updateSound: (token: string, id: string, body: unknown) =>
      call(s.url, 'PATCH', `/api/sounds/${id}`, { token, body }),
    deleteSound: (token: string, id: string) =>
      call(s.url, 'DELETE', `/api/sounds/${id}`, { token }),
    list: async (token: string, channelId: string) =>
      (await call(s.url, 'GET', `/api/soundboards?channelId=${channelId}`, { token })).body
        .soundboards as Array<{
        id: string;
        name: string;
        channelId: string | null;
        position: number;
        sounds: Array<{ id: string; name: string; volume: number; soundboardId: string }>;
      }>,
    play: (token: string, soundId: string, channelId: string) =>
      call(s.url, 'POST', `/api/sounds/${soundId}/play`, { token, body: { channelId } }),
  };
}

describe('boards and sounds', () => {
  let s: TestService;
  let a: ReturnType<typeof api>;
  let general: string;
  let creator: Member;
  let other: Member;
  let admin: Member;

  beforeAll(async () => {
    s = await startTestService();
    a = api(s);
    general = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body.channels[0]
      .id;
    creator = await newMember(s);
    other = await newMember(s);
    admin = await newMember(s);
    await promote(s, admin.user.id, 'admin');
  });
  afterAll(async () => {
    await s.stop();
  });

  it("lists the channel's boards and then those of every channel, each in its order, and tells every client of changes", async () => {
    const here = await channelOf(s, 'hier');
    const elsewhere = await channelOf(s, 'elders');
    const watcher = await GatewayClient.ready(s.url, other.token);
    const first = (await a.createBoard(creator.token, here, 'Eerste')).body;
    await watcher.event('soundboards.changed', (e) => e.channelId === here);
    const everywhere = (await a.createBoard(creator.token, null, 'Overal')).body;
    await watcher.event('soundboards.changed', (e) => e.channelId === null);
    const second = (await a.createBoard(creator.token, here, 'Tweede')).body;
    await a.createBoard(creator.token, elsewhere, 'Daar');
    watcher.close();

    expect(first).toMatchObject({ channelId: here, name: 'Eerste', createdBy: creator.user.id });
    const ids = (await a.list(other.token, here)).map((b) => b.id);
    expect(ids.slice(0, 2)).toEqual([first.id, second.id]);
    expect(ids).toContain(everywhere.id);
    expect(ids.indexOf(everywhere.id)).toBeGreaterThan(1);
    expect((await a.list(other.token, elsewhere)).map((b) => b.name)).not.toContain('Eerste');
  });

  it('holds at most the limit of boards per group: a full channel still takes a board for every channel', async () => {
    const full = await channelOf(s, 'vol');
    for (let i = 0; i < limits.soundboardsPerChannel; i++)
      expect((await a.createBoard(other.token, full, `Bord ${i}`)).status).toBe(200);
    const over = await a.createBoard(other.token, full, 'Een te veel');
    expect([over.status, over.body.error.code, over.body.error.message]).toEqual([
      409,
      'conflict',
      'Dit kanaal heeft al 12 borden. Gooi er een weg, of maak er een voor alle kanalen.',
    ]);
    expect((await a.createBoard(other.token, await channelOf(s, 'leeg'), 'Past')).status).toBe(200);
  });

  it('holds at most the limit of boards for every channel, while a channel still takes its own', async () => {
    const fresh = await startTestService();
    try {
      const b = api(fresh);
      const ch = (await call(fresh.url, 'GET', '/api/channels', { token: fresh.ownerToken })).body
        .channels[0].id;
      for (let i = 0; i < limits.soundboardsPerChannel; i++)
        expect((await b.createBoard(fresh.ownerToken, null, `Overal ${i}`)).status).toBe(200);
      const over = await b.createBoard(fresh.ownerToken, null, 'Een te veel');
      expect([over.status, over.body.error.message]).toEqual([
        409,
        'Er zijn al 12 borden voor alle kanalen. Gooi er een weg, of maak er een voor dit kanaal.',
      ]);
      expect((await b.createBoard(fresh.ownerToken, ch, 'Eigen')).status).toBe(200);
    } finally {
      await fresh.stop();
    }
  });

  it.each([
    { what: 'a name too long', body: { name: 'x'.repeat(limits.soundboardNameMax + 1) } },
    { what: 'an empty name', body: { name: '   ' } },
    { what: 'an emoji that is no reaction emoji', body: { name: 'Bord', emoji: 'ab' } },
  ])('refuses a board with $what', async ({ body }) => {
    const r = await call(s.url, 'POST', '/api/soundboards', {
      token: other.token,
      body: { channelId: general, ...body },
    });
    expect([r.status, r.body.error.code]).toEqual([400, 'bad_request']);
  });

  it('refuses a board for a channel that does not exist', async () => {
    const r = await a.createBoard(other.token, 'geen-kanaal');
    expect([r.status, r.body.error.code]).toEqual([404, 'not_found']);
  });

  it('moves a board within its group and renumbers the group', async () => {
    const ch = await channelOf(s, 'volgorde');
    const made = [];
    for (const name of ['A', 'B', 'C', 'D'])
      made.push((await a.createBoard(creator.token, ch, name)).body);
    const global = (await a.createBoard(creator.token, null, 'Globaal')).body;
    const moved = await a.updateBoard(creator.token, made[3].id, { position: 1 });
    expect(moved.status).toBe(200);
    const mine = (await a.list(creator.token, ch)).filter((b) => b.channelId === ch);
    expect(mine.map((b) => [b.name, b.position])).toEqual([
      ['A', 0],
      ['D', 1],
      ['B', 2],
      ['C', 3],
    ]);
    // Past the end lands at the end; the boards for every channel are another group.
    await a.updateBoard(creator.token, made[0].id, { position: 99 });
    const after = (await a.list(creator.token, ch)).filter((b) => b.channelId === ch);
    expect(after.map((b) => b.name)).toEqual(['D', 'B', 'C', 'A']);
    const globals = (await a.list(creator.token, ch)).filter((b) => b.channelId === null);
    expect(globals.find((b) => b.id === global.id)).toBeDefined();
  });

  describe('who may change what', () => {
    const roles = [
      { who: 'the creator', may: true, token: () => creator.token },
      { who: 'an admin', may: true, token: () => admin.token },
      { who: 'the owner', may: true, token: () => s.ownerToken },
      { who: 'another member', may: false, token: () => other.token },
    ];

    it.each(roles)('a board: $who may rename and delete it: $may', async ({ may, token }) => {
      const board = (await a.createBoard(creator.token, general, 'Van mij')).body;
      const renamed = await a.updateBoard(token(), board.id, { name: 'Hernoemd' });
      const deleted = await a.deleteBoard(token(), board.id);
      if (may) {
        expect([renamed.status, renamed.body.name, deleted.status]).toEqual([200, 'Hernoemd', 200]);
        expect((await a.list(creator.token, general)).map((b) => b.id)).not.toContain(board.id);
      } else {
        expect([renamed.status, renamed.body.error.code]).toEqual([403, 'forbidden']);
        expect(deleted.status).toBe(403);
        expect((await a.list(creator.token, general)).find((b) => b.id === board.id)?.name).toBe(
          'Van mij',
        );
      }
    });

    it.each(roles)('a sound: $who may change and delete it: $may', async ({ may, token }) => {
      // Anybody may add to anybody's board; the sound is its adder's.
      const board = (await a.createBoard(other.token, general, 'Gedeeld')).body;
      const sound = (await uploadSound(s.url, creator.token, board.id, source)).body;
      const changed = await a.updateSound(token(), sound.id, { name: 'Anders', volume: 1.5 });
      const deleted = await a.deleteSound(token(), sound.id);
      const left = (await a.list(creator.token, general)).find((b) => b.id === board.id)!.sounds;
      if (may) {
        expect([changed.status, changed.body.name, changed.body.volume]).toEqual([
          200,
          'Anders',
          1.5,
        ]);
        expect(deleted.status).toBe(200);
        expect(left).toEqual([]);
      } else {
        expect([changed.status, deleted.status]).toEqual([403, 403]);
        expect(left.map((x) => [x.name, x.volume])).toEqual([['Toeter', 1]]);
      }
    });
  });

  it("deleting a sound or its board removes the sound's file; a channel's deletion takes its boards along", async () => {
    const ch = await channelOf(s, 'weg');
    const board = (await a.createBoard(creator.token, ch, 'Weg')).body;
    const one = (await uploadSound(s.url, creator.token, board.id, source)).body;
    const two = (await uploadSound(s.url, creator.token, board.id, source)).body;
    const fileOf = (url: string) => join(s.dataDir, 'files', url.split('/')[2]!);
    expect(existsSync(fileOf(one.url))).toBe(true);

    expect((await a.deleteSound(creator.token, one.id)).status).toBe(200);
    expect(existsSync(fileOf(one.url))).toBe(false);
    expect((await fetch(s.url + one.url)).status).toBe(404);
    expect((await a.play(creator.token, one.id, ch)).body.error.code).toBe('not_found');

    expect((await a.deleteBoard(creator.token, board.id)).status).toBe(200);
    expect(existsSync(fileOf(two.url))).toBe(false);

    const other2 = (await a.createBoard(creator.token, ch, 'Nog een')).body;
    const three = (await uploadSound(s.url, creator.token, other2.id, source)).body;
    expect(
      (await call(s.url, 'DELETE', `/api/channels/${ch}`, { token: s.ownerToken })).status,
    ).toBe(200);
    expect((await a.updateBoard(creator.token, other2.id, { name: 'x' })).status).toBe(404);
    // The file is handed back to the sweep of unattached uploads, as one long overdue.
    const row = (
      s.core.storage as unknown as {
        db: { prepare(q: string): { get(...a: unknown[]): unknown } };
      }
    ).db
      .prepare('SELECT message_id, created_at FROM files WHERE id = ?')
      .get(three.url.split('/')[2]);
    expect(row).toEqual({ message_id: null, created_at: 0 });
  });

  it('moves a sound to another board, never onto a full one', async () => {
    const from = (await a.createBoard(creator.token, general, 'Van')).body;
    const to = (await a.createBoard(creator.token, null, 'Naar')).body;
    const sound = (await uploadSound(s.url, creator.token, from.id, source)).body;
    const moved = await a.updateSound(creator.token, sound.id, { soundboardId: to.id });
    expect([moved.status, moved.body.soundboardId]).toEqual([200, to.id]);

    // Fill the target up to one below the limit with rows that point at the same file.
    const full = (await a.createBoard(creator.token, general, 'Vol')).body;
    const filler = (await uploadSound(s.url, creator.token, full.id, source)).body;
    const fileId = filler.url.split('/')[2];
    for (let i = 1; i < limits.soundsPerBoard; i++)
      sql(
        s,
        `INSERT INTO sounds (id, soundboard_id, name, file_id, duration_ms, volume, created_by, created_at)
         VALUES (?, ?, ?, ?, 1000, 1, ?, ?)`,
        `vul${i}`,
        full.id,
        `Vul ${i}`,
        fileId,
        creator.user.id,
        i,
      );
    const refused = await a.updateSound(creator.token, sound.id, { soundboardId: full.id });
    expect([refused.status, refused.body.error.message]).toEqual([
      409,
      'Dit bord is vol: er passen 100 geluiden op.',
    ]);
    const upload = await uploadSound(s.url, creator.token, full.id, source);
    expect([upload.status, upload.body.error.code]).toEqual([409, 'conflict']);
  });

  it('takes the last place on a board, and no more', async () => {
    const board = (await a.createBoard(creator.token, general, 'Bijna vol')).body;
    const first = (await uploadSound(s.url, creator.token, board.id, source)).body;
    const fileId = first.url.split('/')[2];
    for (let i = 2; i < limits.soundsPerBoard; i++)
      sql(
        s,
        `INSERT INTO sounds (id, soundboard_id, name, file_id, duration_ms, volume, created_by, created_at)
         VALUES (?, ?, ?, ?, 1000, 1, ?, ?)`,
        `bijna${i}`,
        board.id,
        `Vul ${i}`,
        fileId,
        creator.user.id,
        i,
      );
    expect((await uploadSound(s.url, creator.token, board.id, source)).status).toBe(200);
    expect((await uploadSound(s.url, creator.token, board.id, source)).status).toBe(409);
  });
});

describe('playing a sound', () => {
  let s: TestService;
  let a: ReturnType<typeof api>;
  let room: string;
  let otherRoom: string;

  async function device(member?: Member) {
    const m = member ?? (await newMember(s));
    const gw = await GatewayClient.ready(s.url, m.token);
    return { ...m, gw };
  }
  async function join(token: string, channelId: string) {
    const r = await call(s.url, 'POST', `/api/channels/${channelId}/voice/join`, {
      token,
      body: { muted: false, deafened: false },
    });
    expect(r.status).toBe(200);
  }

  beforeAll(async () => {
    s = await startTestService({
      rateLimits: true,
      voice: { iceServers: [], livekit: null, signingKey: KEY },
    });
    a = api(s);
    room = await channelOf(s, 'kamer');
    otherRoom = await channelOf(s, 'andere-kamer');
  });
  afterAll(async () => {
    await s.stop();
  });

  it('reaches every client, with the service time of the play (clients outside the room drop it)', async () => {
    const board = (await a.createBoard(s.ownerToken, room, 'Kamer')).body;
    const [player, listener, elsewhere, outside] = [
      await device(),
      await device(),
      await device(),
      await device(),
    ];
    const sound = (
      await uploadSound(s.url, player.token, board.id, source, { emoji: '🐔', volume: 0.8 })
    ).body;
    await join(player.token, room);
    await join(listener.token, room);
    await join(elsewhere.token, otherRoom);

    const before = Date.now();
    expect((await a.play(player.token, sound.id, room)).status).toBe(200);
    const after = Date.now();
    for (const d of [player, listener, elsewhere, outside]) {
      const e = await d.gw.event('sound.played');
      expect(e).toMatchObject({
        channelId: room,
        soundId: sound.id,
        userId: player.user.id,
        name: 'Toeter',
        emoji: '🐔',
        url: sound.url,
        volume: 0.8,
        durationMs: sound.durationMs,
      });
      expect(e.at).toBeGreaterThanOrEqual(before);
      expect(e.at).toBeLessThanOrEqual(after);
    }
    const counted = (await a.list(player.token, room)).find((b) => b.id === board.id)!.sounds[0]!;
    expect(counted).toMatchObject({ id: sound.id, playCount: 1 });
    for (const d of [player, listener, elsewhere, outside]) d.gw.close();
  });

  it('refuses a member who is not in the voice room, and a sound of another channel', async () => {
    const board = (await a.createBoard(s.ownerToken, room, 'Alleen hier')).body;
    const everywhere = (await a.createBoard(s.ownerToken, null, 'Overal')).body;
    const m = await device();
    const local = (await uploadSound(s.url, m.token, board.id, source)).body;
    const shared = (await uploadSound(s.url, m.token, everywhere.id, source)).body;

    const notIn = await a.play(m.token, local.id, room);
    expect(notIn.body.error.code).toBe('not_in_voice');

    await join(m.token, otherRoom);
    const wrongRoom = await a.play(m.token, local.id, room);
    expect(wrongRoom.body.error.code).toBe('not_in_voice');
    const wrongBoard = await a.play(m.token, local.id, otherRoom);
    expect([wrongBoard.status, wrongBoard.body.error.code]).toEqual([404, 'not_found']);
    // A board for every channel plays in any room.
    expect((await a.play(m.token, shared.id, otherRoom)).status).toBe(200);
    m.gw.close();
  });

  it('takes as many plays as the limit allows in its window, and refuses the next', async () => {
    const limit = routes['sounds.play'].rateLimit;
    const board = (await a.createBoard(s.ownerToken, room, 'Veel')).body;
    const m = await device();
    const sound = (await uploadSound(s.url, m.token, board.id, source)).body;
    await join(m.token, room);
    const answers = [];
    for (let i = 0; i < limit.max + 1; i++)
      answers.push((await a.play(m.token, sound.id, room)).status);
    expect(answers.slice(0, limit.max).every((st) => st === 200)).toBe(true);
    const last = await a.play(m.token, sound.id, room);
    expect(answers[limit.max]).toBe(429);
    expect(last.body.error.code).toBe('rate_limited');
    expect(last.body.error.details.retryAfterMs).toBeLessThanOrEqual(limit.perMs);
    // The limit is the member's own: another member plays on.
    const n = await device();
    await join(n.token, room);
    expect((await a.play(n.token, sound.id, room)).status).toBe(200);
    m.gw.close();
    n.gw.close();
  });
});
