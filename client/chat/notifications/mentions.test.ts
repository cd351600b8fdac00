import { EXCERPT_NOTIFICATION, type Message } from '@jabberden/contract';
import { message } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import {
  isMentionToNotify,
  mentionNotification,
  RecentIds,
  REMEMBERED_MENTIONS,
  type MentionContext,
} from './mentions.ts';

const mention = (over: Partial<Message> = {}) =>
  message('m1', 'c1', 'anna', { mentions: ['me'], ...over });
const context = (over: Partial<MentionContext> = {}): MentionContext => ({
  enabled: true,
  meId: 'me',
  isReading: () => false,
  notified: new RecentIds(),
  ...over,
});

describe('which messages notify', () => {
  it('a mention of the member by somebody else in a channel they are not reading', () => {
    expect(isMentionToNotify(mention(), context())).toBe(true);
  });

  it.each<[string, Partial<Message>, Partial<MentionContext>]>([
    ['the preference is off', {}, { enabled: false }],
    ['nobody is signed in', {}, { meId: null }],
    ['it mentions somebody else', { mentions: ['bas'] }, {}],
    ['the member wrote it', { authorId: 'me' }, {}],
    ['it has no author', { authorId: null }, {}],
    ['it is a system message', { kind: 'system' }, {}],
    ['it is deleted', { deleted: true }, {}],
    ['the member reads that channel', {}, { isReading: (id) => id === 'c1' }],
  ])('not when %s', (_, over, ctx) => {
    expect(isMentionToNotify(mention(over), context(ctx))).toBe(false);
  });

  it('not twice for the same message id', () => {
    const notified = new RecentIds();
    notified.add('m1');
    expect(isMentionToNotify(mention(), context({ notified }))).toBe(false);
    expect(isMentionToNotify(mention({ id: 'm2' }), context({ notified }))).toBe(true);
  });
});

describe('remembered ids', () => {
  it('keeps the newest 200: the 201st forgets the oldest', () => {
    const ids = new RecentIds();
    for (let i = 1; i <= REMEMBERED_MENTIONS + 1; i++) ids.add(`m${i}`);
    expect(ids.has('m1')).toBe(false);
    expect(ids.has('m2')).toBe(true);
    expect(ids.has(`m${REMEMBERED_MENTIONS + 1}`)).toBe(true);
  });
});

describe('what the notification says', () => {
  it.each([
    ['Anna', 'algemeen', 'Anna noemde je in #algemeen'],
    ['Anna', null, 'Anna noemde je'],
    [null, 'algemeen', 'Iemand noemde je in #algemeen'],
    [null, null, 'Iemand noemde je'],
  ])('author %j in channel %j: %j', (name, channel, title) => {
    expect(mentionNotification(mention(), name, channel).title).toBe(title);
  });

  it('has the plain text of the content as its body, cut at the notification length', () => {
    expect(
      mentionNotification(mention({ content: '**Kijk** @me, ||geheim||' }), 'A', null).body,
    ).not.toMatch(/\*\*|geheim/);
    const exact = 'a'.repeat(EXCERPT_NOTIFICATION);
    expect(mentionNotification(mention({ content: exact }), 'A', null).body).toBe(exact);
    const long = mentionNotification(mention({ content: `${exact}b` }), 'A', null).body;
    expect(long).toHaveLength(EXCERPT_NOTIFICATION);
    expect(long.endsWith('…')).toBe(true);
  });
});
