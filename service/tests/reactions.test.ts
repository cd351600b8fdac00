import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { limits, MessagePage } from '@jabberden/contract';
import { call, GatewayClient, newMember, startTestService, type TestService } from './helpers.ts';

let s: TestService;
let member: { token: string; user: { id: string } };
let ch: string;
let owner: GatewayClient;

beforeAll(async () => {
  s = await startTestService();
  member = await newMember(s, 'reageerder');
  ch = (
    await call(s.url, 'POST', '/api/channels', {
      token: s.ownerToken,
      body: { name: 'reacties', topic: '' },
    })
  ).body.id as string;
  owner = await GatewayClient.ready(s.url, s.ownerToken);
});
afterAll(async () => {
  owner.close();
  await s.stop();
});

async function post(content: string) {
  const res = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
    token: s.ownerToken,
    body: { content },
  });
  return res.body.id as string;
}

const react = (method: 'PUT' | 'DELETE', id: string, emoji: string, token = member.token) =>
  call(s.url, method, `/api/messages/${id}/reactions/${encodeURIComponent(emoji)}`, { token });

/** The next `reactions.updated` for the message after frame `from`. */
const updated = (messageId: string, from: number) =>
  owner
    .next(
      (f) =>
        f.op === 'event' && f.event.type === 'reactions.updated' && f.event.messageId === messageId,
      3000,
      from,
    )
    .then((f) => f.event);

async function stored(id: string) {
  const res = await call(s.url, 'GET', `/api/channels/${ch}/messages?around=${id}&limit=1`, {
    token: member.token,
  });
  return MessagePage.parse(res.body).messages.find((m) => m.id === id)!;
}

describe('which emoji a reaction takes', () => {
  it.each([
    ['a letter', 'a'],
    ['a digit', '1'],
    ['two emoji', '😀😀'],
    ['an emoji with a letter', '👍x'],
    ['an emoji with a space', '👍 '],
    ['a lone joiner', '\u200D'],
    ['a lone regional indicator', '\u{1F1F3}'],
    ['a lone skin tone with a letter', 'a\u{1F3FD}'],
    ['a variation selector alone', '\uFE0F'],
    ['markup', '**'],
  ])('refuses %s with the contract code and text', async (_, emoji) => {
    const m = await post('iets');
    const res = await react('PUT', m, emoji);
    expect([res.status, res.body.error.code, res.body.error.message]).toEqual([
      400,
      'bad_request',
      'Dat is geen emoji die Jabberden kent.',
    ]);
  });

  it.each([
    ['a plain emoji', '👍', '👍'],
    ['a skin tone sequence', '👍🏽', '👍🏽'],
    ['a flag', '🇳🇱', '🇳🇱'],
    ['a family sequence', '👨‍👩‍👧', '👨‍👩‍👧'],
    ['a keycap', '1️⃣', '1️⃣'],
    ['a text-style heart, which gets its variation selector', '\u2764', '\u2764\uFE0F'],
    ['a text-style smile, likewise', '\u263A', '\u263A\uFE0F'],
  ])('takes %s as its fully qualified form', async (_, emoji, stored_) => {
    const m = await post('iets');
    const from = owner.frames.length;
    expect((await react('PUT', m, emoji)).body).toEqual({ ok: true });
    expect((await updated(m, from)).reactions).toEqual([
      { emoji: stored_, count: 1, userIds: [member.user.id] },
    ]);
  });
});

describe('adding and removing', () => {
  it('is idempotent both ways: a repeat answers Ok and tells nobody anything', async () => {
    const m = await post('herhaal');
    let from = owner.frames.length;
    await react('PUT', m, '🔥');
    const first = await updated(m, from);
    from = owner.frames.length;
    // The same reaction again, and the removal of one that is not there: nothing changes.
    expect((await react('PUT', m, '🔥')).body).toEqual({ ok: true });
    expect((await react('DELETE', m, '😮')).body).toEqual({ ok: true });
    // The next event for the message is the one of this change, not one of the repeats.
    await react('PUT', m, '⚡', s.ownerToken);
    const next = await updated(m, from);
    expect(next.reactions.map((r: { emoji: string }) => r.emoji)).toEqual(['🔥', '⚡']);
    expect(next.updatedAt).toBeGreaterThan(first.updatedAt);
  });

  it('removes by the same normalised emoji and keeps updatedAt of message and event equal', async () => {
    const m = await post('hartje');
    await react('PUT', m, '\u2764\uFE0F');
    await react('PUT', m, '\u2764', s.ownerToken);
    let from = owner.frames.length;
    expect((await react('DELETE', m, '\u2764')).status).toBe(200);
    const ev = await updated(m, from);
    expect(ev.reactions).toEqual([
      { emoji: '\u2764\uFE0F', count: 1, userIds: [expect.not.stringMatching(member.user.id)] },
    ]);
    const held = await stored(m);
    expect(held.reactions).toEqual(ev.reactions);
    expect(held.updatedAt).toBe(ev.updatedAt);
    from = owner.frames.length;
    await react('DELETE', m, '\u2764\uFE0F', s.ownerToken);
    const last = await updated(m, from);
    expect(last.reactions).toEqual([]);
    expect(last.updatedAt).toBeGreaterThan(ev.updatedAt);
  });

  it(`takes ${limits.reactionsPerMessage} distinct emoji and refuses one more, even side by side`, async () => {
    const m = await post('vol');
    const pool = [...'😀😁😂🤣😃😄😅😆😉😊😋😎😍😘🥰😗😙🥲🙂🤗🤩🤔🤨😐'];
    const fill = pool.slice(0, limits.reactionsPerMessage - 1);
    for (const e of fill) expect((await react('PUT', m, e)).status).toBe(200);
    // Two new emoji at once for the last free place: exactly one gets it.
    const [x, y] = await Promise.all([
      react('PUT', m, pool[limits.reactionsPerMessage - 1]!),
      react('PUT', m, pool[limits.reactionsPerMessage]!, s.ownerToken),
    ]);
    expect([x.status, y.status].sort()).toEqual([200, 409]);
    const refused = x.status === 409 ? x : y;
    expect(refused.body.error.code).toBe('conflict');
    expect(refused.body.error.message).toContain(String(limits.reactionsPerMessage));
    expect(new Set((await stored(m)).reactions.map((r) => r.emoji)).size).toBe(
      limits.reactionsPerMessage,
    );
    // An emoji already there still takes another member, and a full message can be emptied.
    expect((await react('PUT', m, fill[0]!, s.ownerToken)).status).toBe(200);
    expect(
      (await react('PUT', m, pool[limits.reactionsPerMessage + 1]!, s.ownerToken)).status,
    ).toBe(409);
    expect((await react('DELETE', m, fill[1]!)).status).toBe(200);
    expect(
      (await react('PUT', m, pool[limits.reactionsPerMessage + 1]!, s.ownerToken)).status,
    ).toBe(200);
  });
});

describe('a deleted message', () => {
  it('loses its reactions and refuses new ones and removals', async () => {
    const m = await post('straks weg');
    await react('PUT', m, '👍');
    expect(
      (await call(s.url, 'DELETE', `/api/messages/${m}`, { token: s.ownerToken })).status,
    ).toBe(200);
    const tomb = await stored(m);
    expect([tomb.deleted, tomb.reactions]).toEqual([true, []]);
    for (const method of ['PUT', 'DELETE'] as const) {
      const res = await react(method, m, '👍');
      expect([res.status, res.body.error.code]).toEqual([404, 'not_found']);
    }
    const count = (
      s.core.storage as unknown as { db: { prepare(q: string): { get(id: string): unknown } } }
    ).db
      .prepare('SELECT count(*) AS n FROM reactions WHERE message_id = ?')
      .get(m);
    expect(count).toEqual({ n: 0 });
  });

  it('refuses a message that never existed', async () => {
    const res = await react('PUT', '00000000000000000001', '👍');
    expect([res.status, res.body.error.code]).toEqual([404, 'not_found']);
  });
});
