// The group always keeps one channel; read states of members who join later.
import { ReadySnapshot } from '@jabberden/contract';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { call, GatewayClient, newMember, startTestService, type TestService } from './helpers.ts';

let s: TestService;
beforeEach(async () => {
  s = await startTestService();
});
afterEach(async () => {
  await s.stop();
});

const channelIds = async () =>
  (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body.channels.map(
    (c: { id: string }) => c.id,
  ) as string[];

const makeChannel = async (name: string) =>
  (await call(s.url, 'POST', '/api/channels', { token: s.ownerToken, body: { name } })).body
    .id as string;

const post = async (channelId: string, content: string, token = s.ownerToken) => {
  const res = await call(s.url, 'POST', `/api/channels/${channelId}/messages`, {
    token,
    body: { content },
  });
  if (res.status !== 200) throw new Error(JSON.stringify(res.body));
  return res.body as { id: string };
};

const remove = (id: string) =>
  call(s.url, 'DELETE', `/api/channels/${id}`, { token: s.ownerToken });

describe('deleting channels', () => {
  it('refuses to delete the only channel, in Dutch, and keeps it', async () => {
    const [only] = await channelIds();
    const gw = await GatewayClient.ready(s.url, s.ownerToken);
    const res = await remove(only!);
    expect([res.status, res.body.error.code]).toEqual([409, 'conflict']);
    expect(res.body.error.message).toBe(
      'Dit is het enige kanaal. Maak eerst een ander kanaal voordat je dit verwijdert.',
    );
    expect(await channelIds()).toEqual([only]);
    // A later change arrives without a channel.deleted before it.
    await makeChannel('tweede');
    await gw.event('channel.upserted', (e) => e.channel.name === 'tweede');
    expect(gw.frames.some((f) => f.op === 'event' && f.event.type === 'channel.deleted')).toBe(
      false,
    );
    gw.close();
  });

  it('deletes one of two, then refuses the one left', async () => {
    const [first] = await channelIds();
    const second = await makeChannel('tweede');
    expect((await remove(first!)).body).toEqual({ ok: true });
    expect(await channelIds()).toEqual([second]);
    expect((await remove(second)).status).toBe(409);
    // A channel that is gone stays not_found, also while it would be the last one.
    expect((await remove(first!)).status).toBe(404);
  });

  it('never lets two deletes side by side take the last two channels', async () => {
    const [first] = await channelIds();
    const second = await makeChannel('tweede');
    const answers = await Promise.all([remove(first!), remove(second)]);
    expect(answers.map((a) => a.status).sort()).toEqual([200, 409]);
    expect(await channelIds()).toHaveLength(1);
  });
});

describe('read states of a member who joins later', () => {
  const readStates = async (token: string) => {
    const gw = await GatewayClient.ready(s.url, token);
    const snap = ReadySnapshot.parse(gw.frames.find((f) => f.op === 'ready').ready);
    gw.close();
    return new Map(snap.readStates.map((r) => [r.channelId, r]));
  };

  it('start at the newest message of every channel, so nothing older is unread', async () => {
    const [general] = await channelIds();
    const early = await newMember(s);
    const busy = await makeChannel('druk');
    const empty = await makeChannel('leeg');
    for (const text of ['een', 'twee', `@${early.user.username} kijk`]) await post(general!, text);
    const newestBusy = (await post(busy, 'drie')).id;
    const newestGeneral = (await post(general!, 'vier')).id;

    const late = await newMember(s);
    const states = await readStates(late.token);
    expect(states.get(general!)).toEqual({
      channelId: general,
      lastReadMessageId: newestGeneral,
      unreadCount: 0,
      mentionCount: 0,
    });
    expect(states.get(busy)).toEqual({
      channelId: busy,
      lastReadMessageId: newestBusy,
      unreadCount: 0,
      mentionCount: 0,
    });
    expect(states.get(empty)).toEqual({
      channelId: empty,
      lastReadMessageId: null,
      unreadCount: 0,
      mentionCount: 0,
    });
    // The member who was there all along still has the whole history unread, mention included.
    expect((await readStates(early.token)).get(general!)).toMatchObject({
      lastReadMessageId: null,
      unreadCount: 4,
      mentionCount: 1,
    });

    // What comes after joining counts, in old channels and in channels made later.
    const later = await makeChannel('later');
    expect((await readStates(late.token)).get(later)).toEqual({
      channelId: later,
      lastReadMessageId: null,
      unreadCount: 0,
      mentionCount: 0,
    });
    await post(general!, `hoi @${late.user.username}`);
    await post(later, 'nieuw hier');
    await post(later, 'en nog een');
    const after = await readStates(late.token);
    expect(after.get(general!)).toMatchObject({
      lastReadMessageId: newestGeneral,
      unreadCount: 1,
      mentionCount: 1,
    });
    expect(after.get(later)).toMatchObject({
      lastReadMessageId: null,
      unreadCount: 2,
      mentionCount: 0,
    });
    expect(after.get(empty)).toMatchObject({ unreadCount: 0, mentionCount: 0 });
  });

  it('count from there whatever kind the newest message is', async () => {
    const [general] = await channelIds();
    await post(general!, 'voor iedereen');
    // Each registration leaves a system message in the first channel; the next newcomer starts after it.
    await newMember(s);
    const late = await newMember(s);
    const state = (await readStates(late.token)).get(general!)!;
    const page = await call(s.url, 'GET', `/api/channels/${general}/messages?limit=5`, {
      token: late.token,
    });
    const before = page.body.messages.filter(
      (m: { id: string }) => m.id <= state.lastReadMessageId!,
    );
    expect(before.at(-1).system).toMatchObject({ type: 'member.joined' });
    expect([state.unreadCount, state.mentionCount]).toEqual([0, 0]);
  });
});
