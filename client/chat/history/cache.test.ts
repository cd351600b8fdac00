import type { Message } from '@jabberden/contract';
import { attachment, message } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { markDeleted, mergeMessages, messagesIn, patchReactions, putMessage } from './cache.ts';

const m = (id: string, over: Partial<Message> = {}) => message(id, 'c1', 'u2', over);
const ids = (list: readonly Message[]) => list.map((x) => x.id);
const heart = { emoji: '❤️', count: 1, userIds: ['u2'] };

describe('putting one message in', () => {
  const held = [m('m2'), m('m4', { updatedAt: 200, content: 'held' })];
  it.each<[string, Message, boolean, string[], string]>([
    ['a newer one is appended', m('m5'), false, ['m2', 'm4', 'm5'], 'hoi'],
    ['an older one goes to its place', m('m3'), false, ['m2', 'm3', 'm4'], 'hoi'],
    ['one older than all goes first', m('m1'), false, ['m1', 'm2', 'm4'], 'hoi'],
    [
      'a newer copy replaces',
      m('m4', { updatedAt: 300, content: 'new' }),
      false,
      ['m2', 'm4'],
      'new',
    ],
    [
      'an equal copy replaces',
      m('m4', { updatedAt: 200, content: 'same time' }),
      true,
      ['m2', 'm4'],
      'same time',
    ],
    [
      'an older copy is dropped',
      m('m4', { updatedAt: 100, content: 'old' }),
      false,
      ['m2', 'm4'],
      'held',
    ],
    [
      'an update of a held one applies',
      m('m4', { updatedAt: 300, content: 'edited' }),
      true,
      ['m2', 'm4'],
      'edited',
    ],
  ])('%s', (_, incoming, update, order, content) => {
    const out = putMessage(held, incoming, update);
    expect(ids(out)).toEqual(order);
    expect(out.find((x) => x.id === incoming.id)?.content).toBe(content);
  });

  it.each([
    ['past the newest', 'm9'],
    ['in a gap', 'm3'],
    ['before the oldest', 'm1'],
  ])('an update of a message not held is dropped (%s)', (_, id) => {
    expect(putMessage(held, m(id), true)).toBe(held);
  });

  it('never lets a copy undo a deletion, however new', () => {
    const gone = markDeleted([m('m1', { content: 'geheim', updatedAt: 100 })], 'm1');
    const out = putMessage(gone, m('m1', { content: 'geheim', updatedAt: 9e12 }), false);
    expect(out).toBe(gone);
    expect(out[0]).toMatchObject({ deleted: true, content: '' });
  });

  it('keeps the quote of a message held as deleted', () => {
    const held2 = markDeleted([m('m1')], 'm1');
    const reply = m('m2', {
      replyTo: { id: 'm1', authorId: 'u2', excerpt: 'geheim', deleted: false },
    });
    expect(putMessage(held2, reply, false)[1]?.replyTo).toEqual({
      id: 'm1',
      authorId: 'u2',
      excerpt: '',
      deleted: true,
    });
  });
});

describe('a deletion', () => {
  const quote = { id: 'm1', authorId: 'u2', excerpt: 'wat een dag', deleted: false };
  const held = [
    m('m1', {
      content: 'wat een dag',
      attachments: [attachment('f1')],
      reactions: [heart],
      mentions: ['u1'],
    }),
    m('m2', { replyTo: quote }),
    m('m3', { replyTo: { ...quote, id: 'm0' } }),
  ];

  it('empties the message and every quote of it, and nothing else', () => {
    const out = markDeleted(held, 'm1');
    expect(out[0]).toMatchObject({
      id: 'm1',
      deleted: true,
      content: '',
      attachments: [],
      embeds: [],
      reactions: [],
      mentions: [],
    });
    expect(out[1]?.replyTo).toEqual({ ...quote, excerpt: '', deleted: true });
    expect(out[2]).toBe(held[2]);
  });

  it('marks quotes of a message that is not held', () => {
    const out = markDeleted(held, 'm0');
    expect(out[2]?.replyTo).toMatchObject({ deleted: true, excerpt: '' });
    expect(out[0]).toBe(held[0]);
  });

  it('changes nothing the second time', () => {
    const once = markDeleted(held, 'm1');
    expect(markDeleted(once, 'm1')).toBe(once);
  });
});

describe('reactions', () => {
  const held = [m('m1', { updatedAt: 200 })];
  const event = (updatedAt: number, messageId = 'm1') => ({
    type: 'reactions.updated' as const,
    channelId: 'c1',
    messageId,
    reactions: [heart],
    updatedAt,
  });
  it.each([
    ['an older list is dropped', 199, []],
    ['an equal time replaces', 200, [heart]],
    ['a newer list replaces', 201, [heart]],
  ])('%s', (_, at, reactions) => {
    const out = patchReactions(held, event(at));
    expect(out[0]?.reactions).toEqual(reactions);
    expect(out[0]?.updatedAt).toBe(Math.max(200, at));
  });

  it('leaves messages not held, and deleted ones, alone', () => {
    expect(patchReactions(held, event(300, 'm9'))).toBe(held);
    const gone = markDeleted(held, 'm1');
    expect(patchReactions(gone, event(300))).toBe(gone);
  });
});

describe('merging a page', () => {
  it('sorts, keeps newer held copies, takes newer page copies', () => {
    const held = [m('m2', { updatedAt: 500, content: 'edited' }), m('m4', { updatedAt: 100 })];
    const page = [
      m('m5'),
      m('m1'),
      m('m4', { updatedAt: 300, content: 'fresh' }),
      m('m2', { updatedAt: 100 }),
    ];
    const out = mergeMessages(held, page);
    expect(ids(out)).toEqual(['m1', 'm2', 'm4', 'm5']);
    expect(out.map((x) => x.content)).toEqual(['hoi', 'edited', 'fresh', 'hoi']);
  });

  it('keeps one copy of an id the page names twice', () => {
    const out = mergeMessages(
      [],
      [m('m1', { updatedAt: 100 }), m('m1', { updatedAt: 300, content: 'later' })],
    );
    expect(out).toHaveLength(1);
    expect(out[0]?.content).toBe('later');
  });

  it('does not bring back a deleted message or its quotes from an old page', () => {
    const quote = { id: 'm1', authorId: 'u2', excerpt: 'geheim', deleted: false };
    const held = markDeleted([m('m1', { content: 'geheim' }), m('m2', { replyTo: quote })], 'm1');
    const out = mergeMessages(held, [
      m('m1', { content: 'geheim' }),
      m('m2', { replyTo: quote, updatedAt: 999 }),
    ]);
    expect(out[0]).toMatchObject({ deleted: true, content: '' });
    expect(out[1]?.replyTo).toMatchObject({ deleted: true, excerpt: '' });
  });

  it('returns the held list when the page adds nothing new', () => {
    const held = [m('m1', { updatedAt: 500 })];
    expect(mergeMessages(held, [m('m1', { updatedAt: 100 })])).toBe(held);
    expect(mergeMessages(held, [])).toBe(held);
  });
});

describe('the messages of a stretch', () => {
  const held = ['m1', 'm3', 'm5', 'm7'].map((id) => m(id));
  it.each([
    ['both ends included', 'm3', 'm5', ['m3', 'm5']],
    ['ends between ids', 'm2', 'm6', ['m3', 'm5']],
    ['to the live end', 'm4', null, ['m5', 'm7']],
    ['from the very start', '', 'm1', ['m1']],
  ])('%s', (_, from, to, expected) => {
    expect(ids(messagesIn(held, { from, to, atStart: false }))).toEqual(expected);
  });
});
