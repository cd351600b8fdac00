import type { Play, StageState } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import { durationInWords } from '../../core/ui/media.ts';
import {
  leftOffLine,
  mutePressed,
  offeredTabs,
  queuedLine,
  queueTip,
  scrubKey,
  spokenPosition,
  watcherView,
  whenWord,
} from './rules.ts';

const media = (source: 'youtube' | 'soundcloud' | 'dumpert') => ({
  source,
  sourceId: 'x',
  kind: 'video' as const,
  title: 't',
  subtitle: null,
  thumbnailUrl: null,
  durationMs: 60_000,
  url: 'https://example.org/x',
  playback: { type: 'youtube' as const, videoId: 'x' },
  nsfw: false,
});
const item = (source: 'youtube' | 'soundcloud' | 'dumpert', id = 'i') => ({
  id,
  media: media(source),
  addedBy: null,
  addedAt: 0,
  startMs: 0,
});
const stage = (current: ReturnType<typeof item> | null, queued = 0): StageState => ({
  channelId: 'c',
  rev: 1,
  current,
  playback: { status: 'playing', positionMs: 0, anchorMs: 0, rate: 1 },
  queue: Array.from({ length: queued }, (_, i) => item('soundcloud', `q${i}`)),
  updatedBy: null,
  updatedAt: 0,
});

describe('tabs', () => {
  it.each([
    ['nothing', stage(null), []],
    ['only a queue', stage(null, 2), ['queue']],
    ['YouTube', stage(item('youtube')), ['comments', 'queue']],
    ['Dumpert', stage(item('dumpert')), ['comments', 'queue']],
    ['SoundCloud', stage(item('soundcloud')), ['queue']],
  ])('%s offers %j', (_name, s, tabs) => {
    expect(offeredTabs(s)).toEqual(tabs);
  });

  it('words the queue tip with singular and plural', () => {
    expect(queueTip(1)).toBe('Wachtrij · 1 item');
    expect(queueTip(3)).toBe('Wachtrij · 3 items');
    expect(queuedLine(1)).toBe('Er staat nog één item klaar');
    expect(queuedLine(4)).toBe('Er staan nog 4 items klaar');
  });
});

describe('watchers', () => {
  const user = (id: string, displayName: string) => ({
    id,
    username: id,
    displayName,
    avatarUrl: null,
    role: 'member' as const,
    createdAt: 0,
    disabled: false,
  });
  const users = Object.fromEntries(
    ['Ank', 'Bas', 'Cor', 'Dirk', 'Eva'].map((n) => [n.toLowerCase(), user(n.toLowerCase(), n)]),
  );
  it.each([
    [['ank'], 1, 0, 'Ank kijkt mee'],
    [['ank', 'gone', 'bas'], 2, 0, 'Ank en Bas kijken mee'],
    [['eva', 'dirk', 'cor', 'bas', 'ank'], 3, 2, 'Eva, Dirk, Cor, Bas en Ank kijken mee'],
    [['gone'], 0, 0, ''],
  ])('%j shows %i avatars, +%i', (ids, shown, more, label) => {
    const v = watcherView(ids, users);
    expect(v.shown).toHaveLength(shown);
    expect(v.more).toBe(more);
    expect(v.label).toBe(label);
  });
});

describe('scrubber', () => {
  it.each([
    ['ArrowRight', 10_000, 15_000],
    ['ArrowUp', 10_000, 15_000],
    ['ArrowLeft', 3000, 0],
    ['ArrowDown', 10_000, 5000],
    ['PageUp', 50_000, 60_000],
    ['PageDown', 50_000, 20_000],
    ['Home', 42_000, 0],
    ['End', 0, 59_000],
  ])('%s from %i goes to %i', (key, from, to) => {
    expect(scrubKey(key, from, 60_000)).toBe(to);
  });

  it('does not take other keys, and End stays at 0 for very short items', () => {
    expect(scrubKey('Enter', 0, 60_000)).toBeNull();
    expect(scrubKey('End', 0, 500)).toBe(0);
  });

  it.each([
    [65_000, '1 minuut en 5 seconden'],
    [0, '0 seconden'],
    [1000, '1 seconde'],
    [3_600_000, '1 uur'],
    [3_725_000, '1 uur, 2 minuten en 5 seconden'],
    [120_000, '2 minuten'],
  ])('reads %i ms as "%s"', (ms, words) => {
    expect(durationInWords(ms)).toBe(words);
  });

  it('speaks position and duration', () => {
    expect(spokenPosition(65_000, 120_000)).toBe('1 minuut en 5 seconden van 2 minuten');
  });
});

describe('mute button', () => {
  it.each([
    [
      { volume: 0.6, muted: false },
      { volume: 0.6, muted: true },
    ],
    [
      { volume: 0.6, muted: true },
      { volume: 0.6, muted: false },
    ],
    [
      { volume: 0, muted: false },
      { volume: 0.5, muted: false },
    ],
    [
      { volume: 0, muted: true },
      { volume: 0.5, muted: false },
    ],
  ])('%j becomes %j', (before, after) => {
    expect(mutePressed(before)).toEqual(after);
  });
});

describe('where you were', () => {
  const now = new Date(2026, 11, 31, 20, 0).getTime();
  it.each([
    [new Date(2026, 11, 31, 9, 0), 'vandaag'],
    [new Date(2026, 11, 30, 23, 0), 'gisteren'],
    [new Date(2026, 11, 26, 12, 0), 'zaterdag'],
    [new Date(2026, 11, 24, 12, 0), '24 dec'],
    [new Date(2025, 2, 3, 12, 0), '3 mrt 2025'],
  ])('%s is "%s"', (at, word) => {
    expect(whenWord(at.getTime(), now)).toBe(word);
  });

  it('joins when and how, capitalised', () => {
    const play = {
      endedAt: new Date(2026, 11, 30, 22).getTime(),
      startedAt: 0,
      end: 'idle',
    } as Play;
    expect(leftOffLine(play, now)).toBe('Gisteren, toen iedereen wegging');
    expect(leftOffLine({ ...play, end: null }, now)).toBe('Gisteren');
  });
});
