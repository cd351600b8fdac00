import type { Soundboard, VoiceParticipant } from '@jabberden/contract';
import { sound } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { ApiError } from '../core/api/index.ts';
import {
  boardLabel,
  canHear,
  listeningState,
  padMode,
  padMove,
  playFailureText,
  searchSounds,
  servedChannel,
  shownPlay,
} from './rules.ts';

const entry = (userId: string, deafened = false): VoiceParticipant => ({
  userId,
  muted: false,
  deafened,
  joinedAt: 0,
});

const board = (
  id: string,
  names: [string, string | null][],
  over: Partial<Soundboard> = {},
): Soundboard => ({
  id,
  channelId: 'c1',
  name: `bord ${id}`,
  emoji: null,
  position: 0,
  createdBy: null,
  createdAt: 0,
  sounds: names.map(([name, emoji], i) => sound(`${id}-${i}`, { soundboardId: id, name, emoji })),
  ...over,
});

describe('who hears a channel’s sounds', () => {
  const rooms = { c1: [entry('me')], c2: [entry('bas')] };
  const base = {
    meId: 'me',
    connection: { phase: 'connected', channelId: 'c1' },
    rooms,
    engineDeafened: false,
  };

  it.each([
    ['in the room, connected', base, 'c1', true],
    [
      'reconnecting',
      { ...base, connection: { phase: 'reconnecting', channelId: 'c1' } },
      'c1',
      true,
    ],
    ['still joining', { ...base, connection: { phase: 'joining', channelId: 'c1' } }, 'c1', false],
    ['another channel', base, 'c2', false],
    ['signed out', { ...base, meId: null }, 'c1', false],
    ['no voice session', { ...base, connection: null }, 'c1', false],
    ['not yet listed in the room', { ...base, rooms: { c1: [] } }, 'c1', false],
    ['deafened in the room', { ...base, rooms: { c1: [entry('me', true)] } }, 'c1', false],
    ['with the engine deafened', { ...base, engineDeafened: true }, 'c1', false],
  ])('%s', (_what, facts, channelId, hears) => {
    expect(canHear(facts, channelId)).toBe(hears);
  });
});

describe('the listening state', () => {
  it.each([
    [false, { c1: [entry('me')] }, { kind: 'offline' }, 'off'],
    [true, { c1: [entry('me', true)] }, { kind: 'here', deafened: true }, 'play'],
    [true, {}, { kind: 'outside' }, 'preview'],
    [true, { c2: [entry('me')] }, { kind: 'elsewhere', channelId: 'c2' }, 'preview'],
  ])('ready %s in %o is %o with pads %s', (ready, rooms, state, mode) => {
    const listening = listeningState({ ready, meId: 'me', rooms, channelId: 'c1' });
    expect(listening).toEqual(state);
    expect(padMode(listening)).toBe(mode);
  });
});

describe('the channel the section serves', () => {
  it.each([
    ['the held voice channel first', 'c3', { c2: [entry('me')] }, 'c3'],
    ['else the member’s room', null, { c2: [entry('me')] }, 'c2'],
    ['else the open channel', null, {}, 'c1'],
  ])('%s', (_what, held, rooms, served) => {
    expect(servedChannel({ held, meId: 'me', rooms, open: 'c1' })).toBe(served);
  });
});

describe('search over all boards', () => {
  const boards = [
    board('a', [
      ['he jij doet raar', null],
      ['vuurwerk', '🔥'],
      ['Knal', null],
    ]),
    board('b', [
      ['Café brand', '🔥'],
      ['hoorn', null],
    ]),
    board('c', [['stilte', null]]),
  ];
  const found = (q: string) =>
    searchSounds(boards, q).map((r) => [r.board.id, r.sounds.map((s) => s.name)]);

  it('finds a name regardless of accents and case, every word anywhere in it', () => {
    expect(found('Hé Jij')).toEqual([['a', ['he jij doet raar']]]);
    expect(found('  raar   he ')).toEqual([['a', ['he jij doet raar']]]);
    expect(found('cafe')).toEqual([['b', ['Café brand']]]);
  });

  it('finds every sound with the emoji, grouped per board in list order', () => {
    expect(found(' 🔥 ')).toEqual([
      ['a', ['vuurwerk']],
      ['b', ['Café brand']],
    ]);
  });

  it.each(['', '   '])('finds nothing for the empty query %j', (q) => {
    expect(searchSounds(boards, q)).toEqual([]);
  });

  it('leaves boards without a match out and needs every word', () => {
    expect(found('knal hoorn')).toEqual([]);
  });
});

describe('what a pad shows', () => {
  const record = {
    id: 'k',
    soundId: 's',
    channelId: 'c1',
    userId: 'u',
    startedAt: 1000,
    durationMs: 1000,
  };
  it.each([
    ['at its start', record, 1000, true],
    ['until 2500 ms for a short sound', record, 3499, true],
    ['not from 2500 ms on', record, 3500, false],
    ['a long sound for its length', { ...record, durationMs: 5000 }, 5999, true],
    ['a preview anywhere', { ...record, channelId: null }, 1200, true],
    ['not another channel’s play', { ...record, channelId: 'c2' }, 1200, false],
  ])('%s', (_what, r, now, shown) => {
    expect(shownPlay(r, 'c1', now) !== null).toBe(shown);
  });
});

describe('texts', () => {
  it.each([
    [
      'not_in_voice',
      'Je zit niet in de spraak van dit kanaal. Ga erin om geluiden voor iedereen af te spelen.',
    ],
    [
      'rate_limited',
      'Even rustig aan: je speelde veel geluiden kort na elkaar. Over een paar seconden kan het weer.',
    ],
    ['not_found', 'Dit geluid is er niet meer. Iemand heeft het net weggegooid.'],
    ['forbidden', 'Dat mag je niet.'],
  ] as const)('a refused play with %s', (code, text) => {
    expect(playFailureText(new ApiError(code, 'Dat mag je niet.', 403))).toBe(text);
  });

  it('anything but an API failure reads as the general text', () => {
    expect(playFailureText(new TypeError('x'))).toBe('Er ging iets mis. Probeer het nog eens.');
  });

  it('names a board with its emoji and its reach', () => {
    expect(boardLabel({ name: 'Feest', emoji: '🎉', channelId: null })).toBe(
      '🎉 Feest · alle kanalen',
    );
    expect(boardLabel({ name: 'Feest', emoji: null, channelId: 'c1' })).toBe('Feest');
  });
});

describe('arrow keys over the pads', () => {
  it.each([
    ['ArrowRight', 0, 1],
    ['ArrowLeft', 0, null],
    ['ArrowDown', 1, 4],
    ['ArrowDown', 4, null],
    ['ArrowUp', 4, 1],
    ['Enter', 2, null],
  ])('%s from %i in 3 columns of 6 goes to %o', (key, from, to) => {
    expect(padMove(key, from, 6, 3)).toBe(to);
  });
});
