// Text that one member chooses must never break what the others see: ill-formed text and
// hostile display names are refused, and a bad record already stored fails alone.
import {
  illFormedMessage,
  readServiceFrame,
  ReadySnapshot,
  UserDirectory,
  valueMessages,
} from '@jabberden/contract';
import { registration } from '@jabberden/contract/testing';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { SERVER_VERSION } from '../src/config.ts';
import {
  call,
  GatewayClient,
  newMember,
  sql,
  startTestService,
  type TestService,
} from './helpers.ts';

const LONE = '\udc00'.repeat(20);

describe('ill-formed text from a member', () => {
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

  it('is refused at every text field with the Dutch message, and the lists stay whole', async () => {
    const m = await newMember(s);
    const invite = await call(s.url, 'POST', '/api/invites', { token: s.ownerToken, body: {} });
    const message = (
      await call(s.url, 'POST', `/api/channels/${channelId}/messages`, {
        token: m.token,
        body: { content: 'netjes' },
      })
    ).body;
    const attempts: Array<[string, string, string, unknown]> = [
      ['PATCH', '/api/me', 'displayName', { displayName: LONE }],
      [
        'POST',
        '/api/auth/register',
        'displayName',
        registration(invite.body.code, 'kwaad', { displayName: LONE }),
      ],
      ['POST', '/api/channels', 'name', { name: LONE }],
      ['PATCH', `/api/channels/${channelId}`, 'topic', { topic: LONE }],
      ['POST', `/api/channels/${channelId}/messages`, 'content', { content: `hoi ${LONE}` }],
      ['PATCH', `/api/messages/${message.id}`, 'content', { content: LONE }],
    ];
    for (const [method, path, field, body] of attempts) {
      const res = await call(s.url, method, path, { token: m.token, body });
      expect([res.status, res.body.error.code, res.body.error.message], path).toEqual([
        400,
        'bad_request',
        illFormedMessage,
      ]);
      expect(res.body.error.details.issues[0].path, path).toEqual([field]);
    }
    // Nothing of it was stored: every list still satisfies its record.
    const users = await call(s.url, 'GET', '/api/users', { token: s.ownerToken });
    expect(users.status).toBe(200);
    expect(UserDirectory.safeParse(users.body).success).toBe(true);
    expect(users.body.users.map((u: { username: string }) => u.username)).not.toContain('kwaad');
    const page = await call(s.url, 'GET', `/api/channels/${channelId}/messages`, {
      token: s.ownerToken,
    });
    expect(page.body.messages.find((x: { id: string }) => x.id === message.id).content).toBe(
      'netjes',
    );
  });

  it.each([
    ['a NUL', 'Piet\u0000', valueMessages.displayNameControl],
    ['a newline', 'Piet\nBeheerder', valueMessages.displayNameControl],
    ['a right-to-left override', '\u202eraanegie', valueMessages.displayNameControl],
    ['an isolate', 'Piet\u2066', valueMessages.displayNameControl],
    ['only zero-width characters', '\u200b\u200d\u2060', valueMessages.displayNameInvisible],
    ['only a Hangul filler', '\u3164', valueMessages.displayNameInvisible],
  ])('refuses a display name with %s', async (_label, displayName, message) => {
    const m = await newMember(s);
    const res = await call(s.url, 'PATCH', '/api/me', { token: m.token, body: { displayName } });
    expect([res.status, res.body.error.message]).toEqual([400, message]);
    const me = await call(s.url, 'GET', '/api/me', { token: m.token });
    expect(me.body.displayName).toBe(m.user.username);
  });

  it('takes a name of forty units of astral characters, which comes back as it went', async () => {
    const m = await newMember(s);
    const displayName = '🦊'.repeat(20);
    const res = await call(s.url, 'PATCH', '/api/me', { token: m.token, body: { displayName } });
    expect(res.status).toBe(200);
    const users = await call(s.url, 'GET', '/api/users', { token: s.ownerToken });
    expect(users.body.users.find((u: { id: string }) => u.id === m.user.id).displayName).toBe(
      displayName,
    );
  });
});

// Rows written straight into the database stand for records stored before the rules
// existed: SQLite kept each lone surrogate as three replacement characters.
describe('a bad record stored earlier, in a running service', () => {
  let s: TestService;
  let errors: { mock: { calls: unknown[][] }; mockRestore(): void } | undefined;
  beforeAll(async () => {
    s = await startTestService({ strictAnswers: false });
  });
  afterAll(async () => {
    await s.stop();
  });
  afterEach(() => {
    errors?.mockRestore();
  });
  const logged = (): string[] => errors!.mock.calls.map((c) => c.map(String).join(' '));

  it('is left out of the lists, logged with the route and field, and fails its own answers alone', async () => {
    const bad = await newMember(s);
    const good = await newMember(s);
    sql(s, 'UPDATE users SET display_name = ? WHERE id = ?', LONE, bad.user.id);
    errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);

    const users = await call(s.url, 'GET', '/api/users', { token: good.token });
    expect(users.status).toBe(200);
    const ids = users.body.users.map((u: { id: string }) => u.id);
    expect(ids).toContain(good.user.id);
    expect(ids).not.toContain(bad.user.id);
    expect(logged().some((l) => /users\.list.*users\.\d+\.displayName/.test(l))).toBe(true);

    // The others' gateway is ready with everyone else; the bad account's own is refused.
    const gw = await GatewayClient.ready(s.url, good.token);
    const ready = gw.frames.find((f) => f.op === 'ready');
    expect(readServiceFrame(JSON.stringify(ready))).not.toBeNull();
    const snap = ReadySnapshot.parse(ready.ready);
    expect(snap.users.map((u) => u.id)).toContain(good.user.id);
    expect(snap.users.map((u) => u.id)).not.toContain(bad.user.id);
    gw.close();
    const own = new GatewayClient(s.url);
    await own.opened;
    own.send({ op: 'identify', token: bad.token, clientVersion: SERVER_VERSION });
    expect((await own.next((f) => f.op === 'error')).code).toBe('internal');
    expect(await own.waitClosed()).toBe(1011);

    const me = await call(s.url, 'GET', '/api/me', { token: bad.token });
    expect([me.status, me.body.error.code]).toEqual([500, 'internal']);
  });

  it('can be disabled by staff, which mends the name to the user name', async () => {
    const bad = await newMember(s);
    sql(s, 'UPDATE users SET display_name = ? WHERE id = ?', 'Piet\u202e\n', bad.user.id);
    errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const off = await call(s.url, 'PATCH', `/api/admin/users/${bad.user.id}`, {
      token: s.ownerToken,
      body: { disabled: true },
    });
    expect(off.status).toBe(200);
    expect(off.body).toMatchObject({ disabled: true, displayName: bad.user.username });
    const on = await call(s.url, 'PATCH', `/api/admin/users/${bad.user.id}`, {
      token: s.ownerToken,
      body: { disabled: false },
    });
    expect(on.status).toBe(200);
    const users = await call(s.url, 'GET', '/api/users', { token: s.ownerToken });
    expect(users.body.users.map((u: { id: string }) => u.id)).toContain(bad.user.id);
  });

  it('leaves a bad channel and a bad message out, and staff can mend or delete them', async () => {
    const author = await newMember(s);
    const ch = (
      await call(s.url, 'POST', '/api/channels', { token: author.token, body: { name: 'later' } })
    ).body;
    const post = async (content: string) =>
      (
        await call(s.url, 'POST', `/api/channels/${ch.id}/messages`, {
          token: author.token,
          body: { content },
        })
      ).body;
    const kept = await post('blijft');
    const broken = await post('wordt kapot');
    sql(s, 'UPDATE channels SET name = ? WHERE id = ?', LONE.repeat(2), ch.id);
    sql(s, 'UPDATE messages SET content = ? WHERE id = ?', LONE.repeat(100), broken.id);
    errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);

    const channels = await call(s.url, 'GET', '/api/channels', { token: s.ownerToken });
    expect(channels.status).toBe(200);
    expect(channels.body.channels.map((c: { id: string }) => c.id)).not.toContain(ch.id);
    const page = await call(s.url, 'GET', `/api/channels/${ch.id}/messages`, {
      token: s.ownerToken,
    });
    expect(page.status).toBe(200);
    expect(page.body.messages.map((m: { id: string }) => m.id)).toContain(kept.id);
    expect(page.body.messages.map((m: { id: string }) => m.id)).not.toContain(broken.id);

    const renamed = await call(s.url, 'PATCH', `/api/channels/${ch.id}`, {
      token: s.ownerToken,
      body: { name: 'hersteld' },
    });
    expect([renamed.status, renamed.body.name]).toEqual([200, 'hersteld']);
    const removed = await call(s.url, 'DELETE', `/api/messages/${broken.id}`, {
      token: s.ownerToken,
    });
    expect(removed.status).toBe(200);
    const after = await call(s.url, 'GET', `/api/channels/${ch.id}/messages`, {
      token: s.ownerToken,
    });
    expect(after.body.messages.find((m: { id: string }) => m.id === broken.id)).toMatchObject({
      deleted: true,
      content: '',
    });
  });
});

describe('a bad record stored earlier, under the tests’ strict check', () => {
  let s: TestService;
  beforeAll(async () => {
    s = await startTestService();
  });
  afterAll(async () => {
    await s.stop();
  });

  it('still fails the whole answer', async () => {
    const bad = await newMember(s);
    sql(s, 'UPDATE users SET display_name = ? WHERE id = ?', LONE, bad.user.id);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      const users = await call(s.url, 'GET', '/api/users', { token: s.ownerToken });
      expect([users.status, users.body.error.code]).toEqual([500, 'internal']);
    } finally {
      errors.mockRestore();
    }
  });
});
