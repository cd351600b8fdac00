import { rmSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  limits,
  MessageCreationBody,
  MessageEditBody,
  MessagePage,
  parse,
} from '@jabberden/contract';
import { startService } from '../src/app.ts';
import {
  call,
  GatewayClient,
  newMember,
  promote,
  sql,
  startTestService,
  testConfig,
  upload,
  type TestService,
} from './helpers.ts';

let s: TestService;
let member: { token: string; user: { id: string; username: string } };
beforeAll(async () => {
  s = await startTestService();
  member = await newMember(s, 'mira');
});
afterAll(async () => {
  await s.stop();
});

async function channel(name = 'kanaal') {
  return (
    await call(s.url, 'POST', '/api/channels', { token: s.ownerToken, body: { name, topic: '' } })
  ).body.id as string;
}

async function post(
  channelId: string,
  content: string,
  token = s.ownerToken,
  extra: Record<string, unknown> = {},
) {
  const res = await call(s.url, 'POST', `/api/channels/${channelId}/messages`, {
    token,
    body: { content, ...extra },
  });
  if (res.status !== 200) throw new Error(JSON.stringify(res.body));
  return res.body;
}

async function page(channelId: string, query: string) {
  const res = await call(s.url, 'GET', `/api/channels/${channelId}/messages?${query}`, {
    token: member.token,
  });
  expect(res.status, JSON.stringify(res.body)).toBe(200);
  return MessagePage.parse(res.body);
}

describe('message history paging', () => {
  let ch: string;
  let ids: string[];
  beforeAll(async () => {
    ch = await channel('geschiedenis');
    ids = [];
    for (let i = 0; i < 25; i++) ids.push((await post(ch, `bericht ${i}`)).id);
  });

  it('hands out ids that grow with time and compare as text', () => {
    const sorted = [...ids].sort();
    expect(sorted).toEqual(ids);
    expect(new Set(ids.map((id) => id.length)).size).toBe(1);
  });

  it.each([
    ['newest', 'limit=10', 15, 25, true, false],
    ['before the oldest of a page', 'before=ID10&limit=5', 5, 10, true, true],
    ['before reaching the start', 'before=ID3&limit=10', 0, 3, false, true],
    ['after, going forward', 'after=ID4&limit=5', 5, 10, true, true],
    ['after reaching the end', 'after=ID20&limit=10', 21, 25, true, false],
    ['around a message', 'around=ID12&limit=6', 9, 15, true, true],
    ['around near the start', 'around=ID1&limit=6', 0, 6, false, true],
    ['around near the end', 'around=ID23&limit=6', 19, 25, true, false],
    ['around an odd count', 'around=ID12&limit=5', 10, 15, true, true],
    ['around with room for the target alone', 'around=ID24&limit=1', 24, 25, true, false],
    ['before the first', 'before=ID0&limit=5', 0, 0, false, true],
    ['after the last', 'after=ID24&limit=5', 25, 25, true, false],
  ])('%s', async (_label, q, from, to, before, after) => {
    const query = q.replace(/ID(\d+)/g, (_m, n: string) => ids[Number(n)]!);
    const p = await page(ch, query);
    expect(p.messages.map((m) => m.content)).toEqual(
      ids.slice(from, to).map((_id, i) => `bericht ${from + i}`),
    );
    expect([p.hasMoreBefore, p.hasMoreAfter]).toEqual([before, after]);
  });

  it('walks the whole history backwards and forwards without gaps or repeats', async () => {
    const back: string[] = [];
    let p = await page(ch, 'limit=7');
    back.unshift(...p.messages.map((m) => m.id));
    while (p.hasMoreBefore) {
      p = await page(ch, `before=${back[0]}&limit=7`);
      back.unshift(...p.messages.map((m) => m.id));
    }
    expect(back).toEqual(ids);
    const fwd: string[] = [];
    p = await page(ch, `around=${ids[0]}&limit=7`);
    fwd.push(...p.messages.map((m) => m.id));
    while (p.hasMoreAfter) {
      p = await page(ch, `after=${fwd[fwd.length - 1]}&limit=7`);
      fwd.push(...p.messages.map((m) => m.id));
    }
    expect(fwd).toEqual(ids);
  });

  it('refuses bad queries and unknown targets', async () => {
    const cases: Array<[string, number, string]> = [
      ['limit=0', 400, 'bad_request'],
      ['limit=101', 400, 'bad_request'],
      ['limit=veel', 400, 'bad_request'],
      [`before=${ids[3]}&after=${ids[1]}`, 400, 'bad_request'],
      ['around=00000000000000000000', 404, 'not_found'],
    ];
    for (const [q, status, code] of cases) {
      const res = await call(s.url, 'GET', `/api/channels/${ch}/messages?${q}`, {
        token: member.token,
      });
      expect([res.status, res.body.error.code], q).toEqual([status, code]);
    }
    const absent = await call(s.url, 'GET', '/api/channels/geen-kanaal/messages', {
      token: member.token,
    });
    expect(absent.status).toBe(404);
  });
});

describe('posting, editing and deleting', () => {
  it('refuses an empty message with the contract text; keeps replies, mentions and the nonce', async () => {
    const ch = await channel();
    const empty = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: member.token,
      body: { content: '   ' },
    });
    expect(empty.status).toBe(400);
    expect(empty.body.error.message).toContain('Een bericht heeft tekst of een bijlage nodig');
    const first = await post(ch, 'Wie komt er?');
    const reply = await post(ch, 'Ik! @mira. en @niemand, en piet@example.org', member.token, {
      replyToId: first.id,
      nonce: 'n-1',
    });
    expect(reply.replyTo).toEqual({
      id: first.id,
      authorId: first.authorId,
      excerpt: 'Wie komt er?',
      deleted: false,
    });
    expect(reply.mentions).toEqual([member.user.id]);
    expect(reply.nonce).toBe('n-1');
  });

  it('quotes a reply with the plain-text excerpt: markup flattened, spoilers hidden, cut at 200', async () => {
    const ch = await channel();
    const secret = await post(
      ch,
      'Het **einde**: ||de butler deed het||,\n\n> zegt @Mira.\n```\ncode   blok\n```\n_echt_   [link](https://example.org)',
    );
    const long = await post(ch, '~~lang~~ ' + 'woord '.repeat(60));
    expect(long.content.length).toBeGreaterThan(200);
    const expected = [
      [secret.id, 'Het einde: ▒▒▒, zegt @Mira. code blok echt link'],
      [long.id, ('lang ' + 'woord '.repeat(60)).slice(0, 199) + '…'],
    ];
    for (const [id, excerpt] of expected) {
      const reply = await post(ch, 'antwoord', member.token, { replyToId: id });
      expect(reply.replyTo.excerpt).toBe(excerpt);
      const listed = (await page(ch, 'limit=10')).messages.find((m) => m.id === reply.id)!;
      expect(listed.replyTo!.excerpt).toBe(excerpt);
    }
  });

  it('answers a repeated reply with its message even when what it answered was deleted since', async () => {
    const ch = await channel();
    const quoted = await post(ch, 'vraag');
    const body = { replyToId: quoted.id, nonce: 'antwoord-1' };
    const first = await post(ch, 'antwoord', member.token, body);
    expect(
      (await call(s.url, 'DELETE', `/api/messages/${quoted.id}`, { token: s.ownerToken })).status,
    ).toBe(200);
    const again = await post(ch, 'antwoord', member.token, body);
    expect(again.id).toBe(first.id);
    // A new send to the deleted message is still refused.
    const fresh = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: member.token,
      body: { content: 'nog een', replyToId: quoted.id, nonce: 'antwoord-2' },
    });
    expect(fresh.status).toBe(400);
  });

  it('answers a repeated send (same author, channel and nonce) with the message it made, once', async () => {
    const ch = await channel();
    const other = await newMember(s);
    const gw = await GatewayClient.ready(s.url, other.token);
    const first = await post(ch, 'nog een keer', member.token, { nonce: 'zelfde' });
    const again = await post(ch, 'nog een keer', member.token, { nonce: 'zelfde' });
    expect(again).toEqual(first);
    // Another author, or the same author elsewhere, with that nonce makes a message of its own.
    const theirs = await post(ch, 'ik ook', other.token, { nonce: 'zelfde' });
    expect(theirs.id).not.toBe(first.id);
    const ch2 = await channel();
    expect((await post(ch2, 'hier', member.token, { nonce: 'zelfde' })).id).not.toBe(first.id);
    expect((await page(ch, 'limit=10')).messages.map((m) => m.id)).toEqual([first.id, theirs.id]);
    await gw.event('message.created', (e) => e.message.id === theirs.id);
    const created = gw.frames.filter(
      (f) =>
        f.op === 'event' && f.event.type === 'message.created' && f.event.message.id === first.id,
    );
    expect(created).toHaveLength(1);
    gw.close();
  });

  it('only the author edits; the author or staff delete, leaving a tombstone', async () => {
    const ch = await channel();
    const other = await newMember(s);
    const m = await post(ch, 'origineel', member.token);
    const q = await post(ch, 'antwoord', other.token, { replyToId: m.id });
    const byOther = await call(s.url, 'PATCH', `/api/messages/${m.id}`, {
      token: other.token,
      body: { content: 'gekaapt' },
    });
    expect(byOther.status).toBe(403);
    const byOwner = await call(s.url, 'PATCH', `/api/messages/${m.id}`, {
      token: s.ownerToken,
      body: { content: 'gekaapt' },
    });
    expect(byOwner.status).toBe(403);
    const edited = await call(s.url, 'PATCH', `/api/messages/${m.id}`, {
      token: member.token,
      body: { content: '  aangepast  ' },
    });
    expect(edited.body.content).toBe('aangepast');
    expect(edited.body.editedAt).not.toBeNull();
    expect(edited.body.updatedAt).toBeGreaterThan(m.updatedAt);

    expect(
      (await call(s.url, 'DELETE', `/api/messages/${m.id}`, { token: other.token })).status,
    ).toBe(403);
    const gw = await GatewayClient.ready(s.url, other.token);
    expect(
      (await call(s.url, 'DELETE', `/api/messages/${m.id}`, { token: s.ownerToken })).body,
    ).toEqual({ ok: true });
    expect(await gw.event('message.deleted')).toEqual({
      type: 'message.deleted',
      channelId: ch,
      messageId: m.id,
    });
    gw.close();
    const p = await page(ch, 'limit=10');
    const tomb = p.messages.find((x) => x.id === m.id)!;
    expect(tomb).toMatchObject({ deleted: true, content: '', reactions: [], attachments: [] });
    expect(p.messages.find((x) => x.id === q.id)!.replyTo).toMatchObject({
      id: m.id,
      deleted: true,
      excerpt: '',
    });
    expect(
      (await call(s.url, 'DELETE', `/api/messages/${m.id}`, { token: s.ownerToken })).status,
    ).toBe(404);
  });

  it('resolves media links into embeds after the answer', async () => {
    const ch = await channel();
    const gw = await GatewayClient.ready(s.url, member.token);
    const m = await post(
      ch,
      'Kijk: https://youtu.be/dQw4w9WgXcQ?t=1m30s en https://youtu.be/dQw4w9WgXcQ.',
    );
    expect([m.embedsPending, m.embeds]).toEqual([true, []]);
    const updated = await gw.event('message.updated', (e) => e.message.id === m.id);
    expect(updated.message.embedsPending).toBe(false);
    expect(updated.message.embeds).toHaveLength(1);
    expect(updated.message.embeds[0]).toMatchObject({
      source: 'youtube',
      sourceId: 'dQw4w9WgXcQ',
      playback: { type: 'youtube', videoId: 'dQw4w9WgXcQ' },
    });
    const plain = await post(ch, 'geen links hier');
    expect(plain.embedsPending).toBe(false);
    // An edit that takes the link out takes its embed with it, for good.
    const edited = await call(s.url, 'PATCH', `/api/messages/${m.id}`, {
      token: s.ownerToken,
      body: { content: 'Toch maar niet.' },
    });
    expect([edited.body.embedsPending, edited.body.embeds]).toEqual([false, []]);
    const stored = (await page(ch, 'limit=5')).messages.find((x) => x.id === m.id)!;
    expect([stored.embedsPending, stored.embeds]).toEqual([false, []]);
    gw.close();
  });
});

describe('reactions', () => {
  it('normalises emoji, counts members once, and broadcasts complete lists with a growing updatedAt', async () => {
    const ch = await channel();
    const m = await post(ch, 'reageer maar');
    const gw = await GatewayClient.ready(s.url, member.token);
    const heart = encodeURIComponent('\u2764'); // gets VS16 appended
    for (const token of [member.token, member.token, s.ownerToken]) {
      expect(
        (await call(s.url, 'PUT', `/api/messages/${m.id}/reactions/${heart}`, { token })).body,
      ).toEqual({ ok: true });
    }
    const first = await gw.event('reactions.updated');
    const last = await gw.event('reactions.updated', (e) => e.reactions[0]?.count === 2);
    expect(last.reactions).toEqual([
      { emoji: '\u2764\uFE0F', count: 2, userIds: [member.user.id, expect.any(String)] },
    ]);
    expect(last.updatedAt).toBeGreaterThan(first.updatedAt);
    const bad = await call(
      s.url,
      'PUT',
      `/api/messages/${m.id}/reactions/${encodeURIComponent('ab')}`,
      { token: member.token },
    );
    expect([bad.status, bad.body.error.code, bad.body.error.message]).toEqual([
      400,
      'bad_request',
      'Dat is geen emoji die Jabberden kent.',
    ]);
    const seen = gw.frames.length;
    await call(s.url, 'DELETE', `/api/messages/${m.id}/reactions/${heart}`, {
      token: member.token,
    });
    const removed = (
      await gw.next((f) => f.op === 'event' && f.event.type === 'reactions.updated', 3000, seen)
    ).event;
    expect(removed.reactions[0].count).toBe(1);
    expect(removed.reactions[0].userIds).not.toContain(member.user.id);
    gw.close();
  });

  it('takes long emoji sequences as path parameters', async () => {
    const ch = await channel();
    const m = await post(ch, 'kus');
    const kiss = '\u{1F469}\u{1F3FD}\u200D\u2764\uFE0F\u200D\u{1F48B}\u200D\u{1F468}\u{1F3FE}';
    expect(encodeURIComponent(kiss).length).toBeGreaterThan(100);
    const res = await call(
      s.url,
      'PUT',
      `/api/messages/${m.id}/reactions/${encodeURIComponent(kiss)}`,
      {
        token: member.token,
      },
    );
    expect(res.status, JSON.stringify(res.body)).toBe(200);
  });

  it('allows at most 20 distinct emoji on a message', async () => {
    const ch = await channel();
    const m = await post(ch, 'veel reacties');
    const emoji = [
      '😀',
      '😁',
      '😂',
      '🤣',
      '😃',
      '😄',
      '😅',
      '😆',
      '😉',
      '😊',
      '😋',
      '😎',
      '😍',
      '😘',
      '🥰',
      '😗',
      '😙',
      '🥲',
      '🙂',
      '🤗',
      '🤩',
    ];
    for (const e of emoji.slice(0, 20)) {
      expect(
        (
          await call(s.url, 'PUT', `/api/messages/${m.id}/reactions/${encodeURIComponent(e)}`, {
            token: member.token,
          })
        ).status,
      ).toBe(200);
    }
    const over = await call(
      s.url,
      'PUT',
      `/api/messages/${m.id}/reactions/${encodeURIComponent(emoji[20]!)}`,
      { token: member.token },
    );
    expect(over.status).toBe(409);
    // An emoji already there still takes another member.
    expect(
      (
        await call(
          s.url,
          'PUT',
          `/api/messages/${m.id}/reactions/${encodeURIComponent(emoji[0]!)}`,
          { token: s.ownerToken },
        )
      ).status,
    ).toBe(200);
  });
});

describe('search and read states', () => {
  it('finds words and word starts, newest first, pages with before, skips deleted messages', async () => {
    const ch = await channel();
    const ids = [];
    for (const t of ['pizza om zes', 'geen PIZZA', '100% pizza_fan', 'iets anders', 'Één CAFÉ'])
      ids.push((await post(ch, t)).id);
    await call(s.url, 'DELETE', `/api/messages/${ids[1]}`, { token: s.ownerToken });
    const found = await call(s.url, 'GET', `/api/search/messages?q=pizza&channelId=${ch}&limit=1`, {
      token: member.token,
    });
    expect(found.body.results.map((m: { id: string }) => m.id)).toEqual([ids[2]]);
    expect(found.body.hasMore).toBe(true);
    const more = await call(
      s.url,
      'GET',
      `/api/search/messages?q=pizza&channelId=${ch}&before=${ids[2]}`,
      { token: member.token },
    );
    expect(more.body.results.map((m: { id: string }) => m.id)).toEqual([ids[0]]);
    expect(more.body.hasMore).toBe(false);
    // Words match whole or by their start, never from inside a word.
    const words = async (q: string) =>
      (
        await call(
          s.url,
          'GET',
          `/api/search/messages?q=${encodeURIComponent(q)}&channelId=${ch}`,
          {
            token: member.token,
          },
        )
      ).body.results.length;
    expect(await words('100% piz')).toBe(1);
    expect(await words('0% p')).toBe(0);
    const wildcard = await call(
      s.url,
      'GET',
      `/api/search/messages?q=${encodeURIComponent('z_a')}&channelId=${ch}`,
      { token: member.token },
    );
    expect(wildcard.body.results).toHaveLength(0);
    // Case is ignored beyond ASCII too.
    const accented = await call(
      s.url,
      'GET',
      `/api/search/messages?q=${encodeURIComponent('één café')}&channelId=${ch}`,
      { token: member.token },
    );
    expect(accented.body.results.map((m: { id: string }) => m.id)).toEqual([ids[4]]);
    expect(
      (await call(s.url, 'GET', '/api/search/messages?q=p', { token: member.token })).status,
    ).toBe(400);
  });

  it('counts unread messages and mentions from others since the read mark, never moving it back', async () => {
    const ch = await channel();
    const own = await post(ch, 'van mezelf', member.token);
    const a = await post(ch, 'hoi');
    await post(ch, 'hoi @mira');
    const c = await post(ch, '@MIRA nog eens');
    const state = async () =>
      (await call(s.url, 'GET', '/api/channels', { token: member.token })).body.readStates.find(
        (r: { channelId: string }) => r.channelId === ch,
      );
    expect(await state()).toEqual({
      channelId: ch,
      lastReadMessageId: null,
      unreadCount: 3,
      mentionCount: 2,
    });
    expect(
      (
        await call(s.url, 'PUT', `/api/channels/${ch}/read`, {
          token: member.token,
          body: { messageId: a.id },
        })
      ).body,
    ).toEqual({
      channelId: ch,
      lastReadMessageId: a.id,
      unreadCount: 2,
      mentionCount: 2,
    });
    await call(s.url, 'PUT', `/api/channels/${ch}/read`, {
      token: member.token,
      body: { messageId: c.id },
    });
    await call(s.url, 'PUT', `/api/channels/${ch}/read`, {
      token: member.token,
      body: { messageId: own.id },
    });
    expect(await state()).toEqual({
      channelId: ch,
      lastReadMessageId: c.id,
      unreadCount: 0,
      mentionCount: 0,
    });
    const elsewhere = await call(s.url, 'PUT', `/api/channels/${ch}/read`, {
      token: member.token,
      body: { messageId: 'nergens' },
    });
    expect(elsewhere.status).toBe(404);
  });
});

describe('message content at its limits', () => {
  // The contract's own Dutch text for a body it refuses.
  const refusal = (schema: typeof MessageCreationBody | typeof MessageEditBody, body: unknown) => {
    const r = parse(schema, body);
    if (r.ok) throw new Error('the contract takes this body');
    return r.issues[0]!.message;
  };
  // Astral characters count two UTF-16 units each.
  const units = (n: number) => '😀'.repeat(Math.floor(n / 2)) + 'x'.repeat(n % 2);

  it('stores the paging of an empty channel and of a single message as complete at both ends', async () => {
    const ch = await channel('leeg');
    expect(await page(ch, 'limit=10')).toEqual({
      messages: [],
      hasMoreBefore: false,
      hasMoreAfter: false,
    });
    const only = await post(ch, 'alleen');
    const around = await page(ch, `around=${only.id}&limit=10`);
    expect([around.messages.map((m) => m.id), around.hasMoreBefore, around.hasMoreAfter]).toEqual([
      [only.id],
      false,
      false,
    ]);
  });

  it('takes exactly messageMax units on a new message and refuses one more with the contract text', async () => {
    const ch = await channel();
    const full = await post(ch, units(limits.messageMax), member.token);
    expect(full.content).toBe(units(limits.messageMax));
    const over = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: member.token,
      body: { content: units(limits.messageMax + 1) },
    });
    expect([over.status, over.body.error.code]).toEqual([400, 'bad_request']);
    expect(over.body.error.message).toBe(
      refusal(MessageCreationBody, { content: units(limits.messageMax + 1) }),
    );
    expect((await page(ch, 'limit=5')).messages.map((m) => m.id)).toEqual([full.id]);
  });

  it('stores the text trimmed, and a message of files alone with empty content', async () => {
    const ch = await channel();
    expect((await post(ch, '  \n hallo daar \t ', member.token)).content).toBe('hallo daar');
    const file = (await upload(s, member.token, 'los.bin', Buffer.from('inhoud'))).body;
    const filesOnly = await post(ch, '   ', member.token, { attachmentIds: [file.id] });
    expect([filesOnly.content, filesOnly.attachments.map((a: { id: string }) => a.id)]).toEqual([
      '',
      [file.id],
    ]);
    const blank = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: member.token,
      body: { content: ' \n\t ', attachmentIds: [] },
    });
    expect(blank.body.error.message).toBe(refusal(MessageCreationBody, { content: ' \n\t ' }));
  });

  it.each([
    ['exactly messageMax units, padded with spaces', `  ${units(limits.messageMax)}  `, 200],
    ['one unit over', units(limits.messageMax + 1), 400],
    ['only white space', ' \n ', 400],
  ])('an edit to %s', async (_label, content, status) => {
    const ch = await channel();
    const m = await post(ch, 'eerst', member.token);
    const res = await call(s.url, 'PATCH', `/api/messages/${m.id}`, {
      token: member.token,
      body: { content },
    });
    expect(res.status).toBe(status);
    if (status === 200) expect(res.body.content).toBe(content.trim());
    else expect(res.body.error.message).toBe(refusal(MessageEditBody, { content }));
    const stored = (await page(ch, 'limit=5')).messages[0]!;
    expect(stored.content).toBe(status === 200 ? content.trim() : 'eerst');
  });
});

describe('attachments', () => {
  it('come back in the order they were attached, not the order they were uploaded', async () => {
    const ch = await channel();
    const ids: string[] = [];
    for (const name of ['a.bin', 'b.bin', 'c.bin'])
      ids.push((await upload(s, member.token, name, Buffer.from(name))).body.id);
    const order = [ids[2]!, ids[0]!, ids[1]!];
    const m = await post(ch, 'drie bestanden', member.token, { attachmentIds: order });
    expect(m.attachments.map((a: { id: string }) => a.id)).toEqual(order);
    const listed = (await page(ch, 'limit=5')).messages.find((x) => x.id === m.id)!;
    expect(listed.attachments.map((a) => a.name)).toEqual(['c.bin', 'a.bin', 'b.bin']);
  });
});

describe('who may delete a message', () => {
  let admin: { token: string };
  beforeAll(async () => {
    const a = await newMember(s);
    await promote(s, a.user.id, 'admin');
    admin = a;
  });

  it.each([
    ['its author', () => member.token, 200],
    ['an admin', () => admin.token, 200],
    ['the owner', () => s.ownerToken, 200],
  ])('%s, and every client hears of it', async (_label, token, status) => {
    const ch = await channel();
    const m = await post(ch, 'weg ermee', member.token);
    const gw = await GatewayClient.ready(s.url, s.ownerToken);
    const res = await call(s.url, 'DELETE', `/api/messages/${m.id}`, { token: token() });
    expect(res.status).toBe(status);
    expect(await gw.event('message.deleted', (e) => e.messageId === m.id)).toEqual({
      type: 'message.deleted',
      channelId: ch,
      messageId: m.id,
    });
    gw.close();
  });

  it('not another member, and nothing is published', async () => {
    const ch = await channel();
    const m = await post(ch, 'blijft staan', member.token);
    const other = await newMember(s);
    const gw = await GatewayClient.ready(s.url, s.ownerToken);
    const res = await call(s.url, 'DELETE', `/api/messages/${m.id}`, { token: other.token });
    expect(res.status).toBe(403);
    // Published in order: once the later change is heard, an earlier delete would have been too.
    await post(ch, 'daarna', member.token);
    await gw.event('message.created', (e) => e.message.content === 'daarna');
    expect(gw.frames.some((f) => f.op === 'event' && f.event.type === 'message.deleted')).toBe(
      false,
    );
    gw.close();
  });
});

describe('after a restart on the same data', () => {
  it('answers a repeated nonce with the message it made before, and resolves links left pending', async () => {
    const first = await startTestService();
    const dataDir = first.dataDir;
    const token = first.ownerToken;
    const ch = (await call(first.url, 'GET', '/api/channels', { token })).body.channels[0]
      .id as string;
    const send = (url: string, body: object) =>
      call(url, 'POST', `/api/channels/${ch}/messages`, { token, body });
    const stored = async (url: string, id: string) =>
      (
        (await call(url, 'GET', `/api/channels/${ch}/messages?limit=10`, { token })).body
          .messages as Array<{ id: string; embedsPending: boolean; embeds: unknown[] }>
      ).filter((m) => m.id === id);
    const resolved = async (url: string, id: string) => {
      for (let i = 0; i < 100; i++) {
        const [m] = await stored(url, id);
        if (m && !m.embedsPending) return m;
        await new Promise((r) => setTimeout(r, 20));
      }
      throw new Error('the links were never resolved');
    };

    const made = (await send(first.url, { content: 'één keer', nonce: 'herhaal' })).body;
    const linked = (await send(first.url, { content: 'https://youtu.be/dQw4w9WgXcQ' })).body;
    await resolved(first.url, linked.id);
    // As a stop between the answer and the link resolution leaves it.
    sql(
      first,
      "UPDATE messages SET embeds_pending = 1, embeds_json = '[]' WHERE id = ?",
      linked.id,
    );
    await first.close();

    const again = await startService(testConfig(dataDir));
    try {
      const repeat = await send(again.url, { content: 'één keer', nonce: 'herhaal' });
      expect(repeat.body).toEqual(made);
      expect(await stored(again.url, made.id)).toHaveLength(1);
      expect((await resolved(again.url, linked.id)).embeds).toHaveLength(1);
    } finally {
      await again.close();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
