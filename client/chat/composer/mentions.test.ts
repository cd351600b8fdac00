import { user } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { insertMention, matchMention, mentionCandidatesFor, moveHighlight } from './mentions.ts';

const atEnd = (text: string) => matchMention(text, text.length);

describe('where a mention is being typed', () => {
  it.each([
    ['@an', { start: 0, query: 'an' }],
    ['hoi @An', { start: 4, query: 'an' }],
    ['(@an', { start: 1, query: 'an' }],
    ['hoi @', { start: 4, query: '' }],
    ['@jan.de-v_2', { start: 0, query: 'jan.de-v_2' }],
  ])('"%s" is a mention', (text, match) => {
    expect(atEnd(text)).toEqual(match);
  });

  it.each([['mail@an'], ['é@an'], ['9@an'], ['_@an'], ['@@an'], ['@an '], ['@' + 'a'.repeat(25)]])(
    '"%s" is not',
    (text) => {
      expect(atEnd(text)).toBeNull();
    },
  );

  it('looks only at the text before the caret', () => {
    expect(matchMention('@anna en meer', 3)).toEqual({ start: 0, query: 'an' });
    expect(matchMention('@anna en meer', 7)).toBeNull();
  });
});

describe('who a mention may mean', () => {
  const members = [
    user('1', { username: 'bram', displayName: 'Anton Bram' }),
    user('2', { username: 'anneke', displayName: 'Zoë' }),
    user('3', { username: 'hannah', displayName: 'Hannah' }),
    user('4', { username: 'andre', displayName: 'André' }),
    user('5', { username: 'anna', displayName: 'anna', disabled: true }),
    user('6', { username: 'piet', displayName: 'Piet' }),
  ];

  it('puts username starts first, then display-name words, then usernames that hold it', () => {
    expect(mentionCandidatesFor(members, 'an').map((u) => u.username)).toEqual([
      'andre',
      'anneke',
      'bram',
      'hannah',
    ]);
  });

  it('sorts by display name in Dutch order and keeps six', () => {
    const many = ['Émile', 'eva', 'Bas', 'ada', 'Dirk', 'Cas', 'Fenna', 'Gijs'].map((name, i) =>
      user(`u${i}`, { username: `l${i}`, displayName: name }),
    );
    expect(mentionCandidatesFor(many, '').map((u) => u.displayName)).toEqual([
      'ada',
      'Bas',
      'Cas',
      'Dirk',
      'Émile',
      'eva',
    ]);
  });

  it('leaves out disabled members and those who do not match', () => {
    // "anna" herself is disabled; "hannah" holds the query.
    expect(mentionCandidatesFor(members, 'anna').map((u) => u.username)).toEqual(['hannah']);
    expect(mentionCandidatesFor(members, 'xyz')).toEqual([]);
  });
});

describe('inserting a mention', () => {
  it('replaces the typed part, adds one space and drops one space after the caret', () => {
    const text = 'hoi @an  daar';
    const match = matchMention(text, 7)!;
    expect(insertMention(text, 7, match, 'anneke')).toEqual({
      // One of the two spaces after the caret goes; the inserted one takes its place.
      text: 'hoi @anneke  daar',
      caret: 12,
    });
  });

  it('keeps text right after the caret', () => {
    const text = '@anx';
    expect(insertMention(text, 3, matchMention(text, 3)!, 'anna')).toEqual({
      text: '@anna x',
      caret: 6,
    });
  });
});

describe('the highlight', () => {
  it.each([
    [-1, 1, 0],
    [-1, -1, 2],
    [2, 1, 0],
    [0, -1, 2],
    [1, 1, 2],
  ] as const)('from %d by %d lands on %d of three', (from, step, to) => {
    expect(moveHighlight(from, 3, step)).toBe(to);
  });
});
