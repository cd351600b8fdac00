import { limits, type Soundboard } from '@jabberden/contract';
import { sound } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import {
  boardFull,
  countText,
  deleteBoardText,
  groupFull,
  lengthText,
  movedPosition,
  PICKER_EMOJI,
  shownBoard,
  soundChanges,
  typedEmoji,
} from './rules.ts';

const board = (id: string, channelId: string | null, sounds = 0): Soundboard => ({
  id,
  channelId,
  name: `Bord ${id}`,
  emoji: null,
  position: 0,
  createdBy: null,
  createdAt: 0,
  sounds: Array.from({ length: sounds }, (_, i) => sound(`${id}-${i}`, { soundboardId: id })),
});

describe('boards in their groups', () => {
  const boards = [board('a', 'c1'), board('b', 'c1'), board('x', null), board('c', 'c1')];

  it.each([
    { what: 'the first of its group up', id: 'a', step: -1 as const, position: null },
    { what: 'the first of its group down', id: 'a', step: 1 as const, position: 1 },
    { what: 'the last of its group down', id: 'c', step: 1 as const, position: null },
    { what: 'the last of its group up', id: 'c', step: -1 as const, position: 1 },
    { what: 'the only board for every channel', id: 'x', step: 1 as const, position: null },
  ])('moving $what sends $position', ({ id, step, position }) => {
    expect(
      movedPosition(
        boards,
        boards.find((b) => b.id === id)!,
        step,
      ),
    ).toBe(position);
  });

  it('shows the chosen board while it is there, else the first', () => {
    expect(shownBoard(boards, 'c')?.id).toBe('c');
    expect(shownBoard(boards, 'gone')?.id).toBe('a');
    expect(shownBoard([], null)).toBeNull();
  });

  it('counts each group against the limit on its own', () => {
    const max = limits.soundboardsPerChannel;
    const full = Array.from({ length: max }, (_, i) => board(`k${i}`, 'c1'));
    expect(groupFull(full, 'channel')).toBe(true);
    expect(groupFull(full, 'every')).toBe(false);
    expect(groupFull(full.slice(1), 'channel')).toBe(false);
  });

  it('calls a board full at the sound limit, not one below', () => {
    expect(boardFull(board('f', 'c1', limits.soundsPerBoard))).toBe(true);
    expect(boardFull(board('f', 'c1', limits.soundsPerBoard - 1))).toBe(false);
    expect(boardFull(null)).toBe(false);
  });
});

describe('texts from counts', () => {
  it.each([
    [0, 'Nog leeg', 'Het bord is leeg, dus er gaat verder niets mee.'],
    [1, '1 geluid', '1 geluid gaat mee, voor iedereen. Dat is niet terug te draaien.'],
    [7, '7 geluiden', '7 geluiden gaan mee, voor iedereen. Dat is niet terug te draaien.'],
  ])('%d sounds: %s', (n, count, deletion) => {
    expect(countText(n)).toBe(count);
    expect(deleteBoardText(n)).toBe(deletion);
  });

  it.each([
    [1234, '1,2 s'],
    [1250, '1,3 s'],
    [30_000, '30,0 s'],
    [40, '0,0 s'],
  ])('%d ms shows as %s', (ms, text) => {
    expect(lengthText(ms)).toBe(text);
  });
});

describe('what the sound form sends', () => {
  const s = sound('s1', { name: 'toeter', emoji: null, volume: 1, soundboardId: 'a' });
  const same = { name: 'toeter', emoji: null, volume: 100, soundboardId: 'a' };

  it('sends nothing without a change, also when only spaces were added around the name', () => {
    expect(soundChanges(s, same)).toEqual({});
    expect(soundChanges(s, { ...same, name: '  toeter ' })).toEqual({});
  });

  it('sends only what changed', () => {
    expect(soundChanges(s, { ...same, name: ' hoorn ', volume: 150 })).toEqual({
      name: 'hoorn',
      volume: 1.5,
    });
    expect(soundChanges(s, { ...same, emoji: '🔥', soundboardId: 'b' })).toEqual({
      emoji: '🔥',
      soundboardId: 'b',
    });
    expect(soundChanges({ ...s, emoji: '🔥' }, same)).toEqual({ emoji: null });
  });
});

describe('the emoji field', () => {
  it.each([
    ['vuur🔥', '🔥'],
    ['🔥🎉', '🔥'],
    ['👍🏽 ok', '👍🏽'],
    ['geen emoji', null],
    ['', null],
  ])('%j picks %s', (text, emoji) => {
    expect(typedEmoji(text)).toBe(emoji);
  });

  it('offers 48 different emoji, each one a reaction emoji', () => {
    expect(new Set(PICKER_EMOJI).size).toBe(48);
    for (const e of PICKER_EMOJI) expect(typedEmoji(e)).not.toBeNull();
  });
});
