import { message, T0, user, youtubeItem } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import {
  clockTime,
  dayLabel,
  fitInto,
  formatDuration,
  fullTime,
  gridColumns,
  newerBadge,
  replyLine,
  SINGLE_IMAGE_BOX,
  systemLine,
} from './format.ts';

const local = (y: number, mo: number, d: number, h = 12, mi = 0) => new Date(y, mo, d, h, mi).getTime();

describe('day labels', () => {
  const now = local(2026, 5, 10, 9);
  it.each([
    [local(2026, 5, 10, 0, 1), 'Vandaag'],
    [local(2026, 5, 9, 23, 59), 'Gisteren'],
    [local(2026, 5, 8), 'maandag 8 juni'],
    [local(2025, 5, 8), 'zondag 8 juni 2025'],
  ])('%s reads %s', (at, label) => {
    expect(dayLabel(at, now)).toBe(label);
  });

  it('says Gisteren across a month boundary', () => {
    expect(dayLabel(local(2026, 1, 28, 22), local(2026, 2, 1, 1))).toBe('Gisteren');
  });
});

describe('times', () => {
  it('are two-digit hours and minutes, and the full form has the date and year', () => {
    expect(clockTime(local(2026, 0, 5, 7, 3))).toBe('07:03');
    expect(fullTime(local(2026, 0, 5, 7, 3))).toBe('5 januari 2026 om 07:03');
  });

  it.each([
    [59_999, '0:59'],
    [61_000, '1:01'],
    [3_599_000, '59:59'],
    [3_600_000, '1:00:00'],
    [3_725_000, '1:02:05'],
  ])('duration %i is %s', (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe('image fitting', () => {
  it.each([
    [800, 400, 400, 200],
    [400, 800, 160, 320],
    [200, 100, 200, 100],
    [null, 300, 320, 240],
  ])('%s×%s fits as %i×%i', (w, h, width, height) => {
    expect(fitInto(w, h, SINGLE_IMAGE_BOX)).toEqual({ width, height });
  });

  it.each([
    [2, 2],
    [3, 3],
    [4, 2],
    [5, 3],
  ])('%i images take %i columns', (n, columns) => {
    expect(gridColumns(n)).toBe(columns);
  });
});

describe('system entries', () => {
  const names = (id: string) => (id === 'u2' ? 'Bas' : 'Voormalig lid');
  const system = (over: Parameters<typeof message>[3]) => systemLine(message('m1', 'c1', null, { kind: 'system', content: '', ...over }), names);

  it.each([
    ['a join', { system: { type: 'member.joined' as const, userId: 'u2' } }, [{ em: 'Bas' }, ' is erbij gekomen.']],
    [
      'a stage start by somebody',
      { system: { type: 'stage.started' as const, userId: 'u2', media: youtubeItem({ title: 'Clip' }) } },
      [{ em: 'Bas' }, ' zette ', { em: 'Clip' }, ' op het podium.'],
    ],
    [
      'a stage start by the service',
      { system: { type: 'stage.started' as const, userId: null, media: youtubeItem({ title: 'Clip' }) } },
      [{ em: 'Clip' }, ' staat op het podium.'],
    ],
    ['an unknown event with content', { content: 'Iets nieuws' }, ['Iets nieuws']],
    ['nothing at all', {}, ['Er gebeurde iets in dit kanaal.']],
  ])('%s', (_, over, parts) => {
    expect(system(over)).toEqual(parts);
  });
});

describe('reply lines', () => {
  const names = (id: string) => (id === 'u2' ? user('u2').displayName : 'Voormalig lid');
  it.each([
    [{ deleted: true, excerpt: '' }, { name: null, text: 'Antwoord op een verwijderd bericht', label: 'Naar het verwijderde bericht' }],
    [{ excerpt: '' }, { name: names('u2'), text: 'een bijlage', label: `Naar het bericht van ${names('u2')}` }],
    [{ excerpt: 'hoi', authorId: null }, { name: 'Voormalig lid', text: 'hoi', label: 'Naar het bericht van Voormalig lid' }],
  ])('%j', (over, line) => {
    expect(replyLine({ id: 'm1', authorId: 'u2', deleted: false, ...over }, names)).toEqual(line);
  });

  it('the newest badge counts in Dutch', () => {
    expect([newerBadge(0), newerBadge(1), newerBadge(7)]).toEqual([null, '1 nieuw bericht', '7 nieuwe berichten']);
  });
});

void T0;
