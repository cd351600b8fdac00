import { limits, type Reaction } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import {
  canAddReaction,
  decideReaction,
  NOT_AN_EMOJI,
  reactionLabel,
  reactionTooltip,
} from './rules.ts';

const r = (emoji: string, userIds: string[]): Reaction => ({
  emoji,
  count: userIds.length,
  userIds,
});
const none = new Set<string>();

describe('deciding a reaction', () => {
  const reactions = [r('👍', ['me', 'u2']), r('❤️', ['u2'])];

  it.each([
    ['a chip of mine is removed', 'toggle', '👍', none, { kind: 'remove', emoji: '👍' }],
    ['a chip of somebody else is joined', 'toggle', '❤️', none, { kind: 'add', emoji: '❤️' }],
    ['a pick of mine does nothing', 'add', '👍', none, { kind: 'none' }],
    ['a new pick is added', 'add', '🔥', none, { kind: 'add', emoji: '🔥' }],
    [
      'a heart without VS16 is the heart shown with it',
      'toggle',
      '\u2764',
      none,
      { kind: 'add', emoji: '❤️' },
    ],
    ['a call under way wins', 'toggle', '👍', new Set(['👍']), { kind: 'none' }],
    [
      'another emoji in flight does not block',
      'toggle',
      '❤️',
      new Set(['👍']),
      { kind: 'add', emoji: '❤️' },
    ],
  ] as const)('%s', (_, mode, input, inFlight, expected) => {
    expect(decideReaction(mode, input, reactions, 'me', inFlight)).toEqual(expected);
  });

  it('finds the in-flight mark under the normalised form', () => {
    const mine = [r('❤️', ['me'])];
    expect(decideReaction('toggle', '\u2764', mine, 'me', none)).toEqual({
      kind: 'remove',
      emoji: '❤️',
    });
    expect(decideReaction('toggle', '\u2764', mine, 'me', new Set(['❤️']))).toEqual({
      kind: 'none',
    });
  });

  it.each([['a'], [''], ['👍👍'], ['☺'.repeat(40)], ['\u{1F1E6}']])(
    'refuses %j with the Dutch text',
    (input) => {
      expect(decideReaction('add', input, [], 'me', none)).toEqual({
        kind: 'refused',
        message: NOT_AN_EMOJI,
      });
    },
  );

  it('words the refusal in Dutch', () => {
    expect(NOT_AN_EMOJI).toBe('Dat is geen emoji die Jabberden kent.');
  });

  it('never counts a reaction as mine while signed out', () => {
    expect(decideReaction('toggle', '👍', reactions, null, none)).toEqual({
      kind: 'add',
      emoji: '👍',
    });
  });
});

describe('room for reactions', () => {
  const many = (n: number) =>
    Array.from({ length: n }, (_, i) => r(String.fromCodePoint(0x1f600 + i), ['u2']));
  it('takes one more below the limit, none at it', () => {
    expect(canAddReaction(many(limits.reactionsPerMessage - 1))).toBe(true);
    expect(canAddReaction(many(limits.reactionsPerMessage))).toBe(false);
  });
});

describe('who reacted', () => {
  it.each([
    [['Bas'], 'Bas reageerde met 👍'],
    [['Bas', 'Ik'], 'Bas en Ik reageerden met 👍'],
    [['Bas', 'Voormalig lid', 'Ik'], 'Bas, Voormalig lid en Ik reageerden met 👍'],
  ])('%j', (names, tooltip) => {
    expect(reactionTooltip(names, '👍')).toBe(tooltip);
  });

  it('labels a chip with emoji, count and names', () => {
    expect(reactionLabel(r('👍', ['a', 'b']), ['Bas', 'Ik'])).toBe('👍 2: Bas en Ik');
  });
});
