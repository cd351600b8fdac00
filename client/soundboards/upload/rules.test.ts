import { limits } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import {
  clockLength,
  defaultName,
  fieldTime,
  fileProblem,
  initialSelection,
  initialZoom,
  megabytes,
  moveEnd,
  moveStart,
  parseTime,
  peakEnvelope,
  pieceLength,
  previewRate,
  problemText,
  regionSelection,
  zoomScale,
} from './rules.ts';

describe('what a file may be before it is read', () => {
  const max = limits.soundUploadMaxBytes;
  it.each([
    { what: 'the largest file', size: max, type: 'audio/mpeg', kind: null },
    { what: 'one byte more', size: max + 1, type: 'audio/mpeg', kind: 'too_large' },
    { what: 'a video', size: 10, type: 'video/mp4', kind: null },
    { what: 'a file without a type', size: 10, type: '', kind: null },
    { what: 'a text file', size: 10, type: 'text/plain', kind: 'not_media' },
    { what: 'a picture', size: 10, type: 'image/png', kind: 'not_media' },
  ])('$what: $kind', ({ size, type, kind }) => {
    expect(fileProblem({ size, type })?.kind ?? null).toBe(kind);
  });

  it('names the size of a file one byte too large as 25, without decimals', () => {
    const problem = fileProblem({ size: max + 1, type: 'audio/mpeg' })!;
    expect(problemText(problem).title).toBe('Dit bestand is 25 MB');
    expect(problemText(problem).body).toContain('hooguit 25 MB');
  });
});

describe('sizes and lengths in the problem texts', () => {
  it.each([
    [1048576 * 2.25, '2,3'],
    [1048576 * 3, '3'],
    [1048576 * 9.96, '10'],
    [1048576 * 12.6, '13'],
  ])('%d bytes are %s MB', (bytes, text) => {
    expect(megabytes(bytes)).toBe(text);
  });

  it('writes a long source in minutes, and from an hour on with hours', () => {
    expect(problemText({ kind: 'too_long', durationMs: 601_000 }).title).toBe(
      'Dit bestand duurt 10:01',
    );
    expect(problemText({ kind: 'too_long', durationMs: 3_723_400 }).title).toBe(
      'Dit bestand duurt 1:02:03',
    );
  });
});

describe('the preview rate', () => {
  it.each([
    { d: null, rate: 16000 },
    { d: 0, rate: 16000 },
    { d: Number.NaN, rate: 16000 },
    { d: 60_000, rate: 48000 },
    { d: 240_000, rate: 34000 },
    { d: 262_144, rate: 32000 },
    { d: 300_000, rate: 27000 },
    { d: 600_000, rate: 13000 },
    { d: 3_600_000, rate: 8000 },
  ])('a source of $d ms is read at $rate Hz', ({ d, rate }) => {
    expect(previewRate(d)).toBe(rate);
  });
});

describe('the peak envelope', () => {
  it('takes the largest value of each bucket over every channel, the last bucket partly filled', () => {
    // 400 Hz: buckets of 2 frames.
    const left = new Float32Array([0.1, -0.5, 0.2, 0, 0.3]);
    const right = new Float32Array([0.2, 0.1, -0.7, 0.1, 0]);
    const { peaks, silent } = peakEnvelope([left, right], 400);
    expect([...peaks].map((p) => Math.round(p * 10) / 10)).toEqual([0.5, 0.7, 0.3]);
    expect(silent).toBe(false);
  });

  it('calls a source silent only when every peak stays below 0.001', () => {
    expect(peakEnvelope([new Float32Array(400).fill(0.0009)], 16000).silent).toBe(true);
    const once = new Float32Array(400).fill(0.0009);
    once[399] = -0.001;
    expect(peakEnvelope([once], 16000).silent).toBe(false);
  });
});

describe('the selection', () => {
  it.each([
    { d: 12_000, end: 12_000 },
    { d: 30_000, end: 30_000 },
    { d: 30_001, end: 10_000 },
    { d: 45_000, end: 10_000 },
    { d: 1234.9, end: 1234 },
  ])('a source of $d ms starts with 0 to $end', ({ d, end }) => {
    expect(initialSelection(d)).toEqual({ startMs: 0, endMs: end });
  });

  const sel = { startMs: 1000, endMs: 31_000 };
  it.each([
    {
      what: 'the start to 0 stays within 30 s',
      move: () => moveStart(sel, 0, 60_000),
      start: 1000,
      end: 31_000,
    },
    {
      what: 'the end to 1050 keeps 100 ms',
      move: () => moveEnd(sel, 1050, 60_000),
      start: 1000,
      end: 1100,
    },
    {
      what: 'the end past the source stops at its end',
      move: () => moveEnd({ startMs: 50_000, endMs: 51_000 }, 70_000, 60_000),
      start: 50_000,
      end: 60_000,
    },
    {
      what: 'the start past the end keeps 100 ms',
      move: () => moveStart({ startMs: 0, endMs: 5000 }, 9000, 60_000),
      start: 4900,
      end: 5000,
    },
    {
      what: 'a fraction is rounded',
      move: () => moveStart({ startMs: 0, endMs: 5000 }, 1234.6, 60_000),
      start: 1235,
      end: 5000,
    },
    {
      what: 'a source shorter than 100 ms keeps all of it',
      move: () => moveEnd({ startMs: 0, endMs: 80 }, 10, 80),
      start: 0,
      end: 80,
    },
  ])('moving $what', ({ move, start, end }) => {
    expect(move()).toEqual({ startMs: start, endMs: end });
  });

  it.each([
    { what: 'in order', a: 1.2, b: 3.4567, d: 10_000, out: [1200, 3457] },
    { what: 'drawn backwards', a: 3, b: 1, d: 10_000, out: [1000, 3000] },
    { what: 'longer than 30 s', a: 5, b: 50, d: 60_000, out: [5000, 35_000] },
    { what: 'a click', a: 2, b: 2, d: 10_000, out: [2000, 2100] },
    { what: 'a click at the very end', a: 9.99, b: 9.99, d: 10_000, out: [9900, 10_000] },
    { what: 'beyond the source', a: -1, b: 12, d: 10_000, out: [0, 10_000] },
  ])('a region drawn $what', ({ a, b, d, out }) => {
    expect(regionSelection(a, b, d)).toEqual({ startMs: out[0], endMs: out[1] });
  });
});

describe('time forms', () => {
  it.each([
    [83_450, '1:23,5'],
    [0, '0:00,0'],
    [59_960, '1:00,0'],
    [3_723_400, '1:02:03,4'],
  ])('%d ms in a field is %s', (ms, text) => {
    expect(fieldTime(ms)).toBe(text);
  });

  it.each([
    [7_400, '0:07'],
    [754_600, '12:35'],
    [3_600_000, '1:00:00'],
  ])('%d ms beside the file name is %s', (ms, text) => {
    expect(clockLength(ms)).toBe(text);
  });

  it('writes the piece with one decimal and its maximum', () => {
    expect(pieceLength(2500)).toBe('2,5 s\u00a0van hooguit 30 s');
  });

  it.each([
    ['75', 75_000],
    ['0:01,5', 1500],
    ['1.25', 1250],
    [' 1:02:03.4 ', 3_723_400],
    ['0,125', 125],
    ['2:05', 125_000],
    ['1:75', null],
    ['1:60:00', null],
    ['1,2345', null],
    ['', null],
    ['abc', null],
    ['-1', null],
  ])('reads %j as %s', (text, ms) => {
    expect(parseTime(text)).toBe(ms);
  });
});

describe('the default name', () => {
  it.each([
    ['mijn_geluid--final.mp3', 'mijn geluid final'],
    ['toeter', 'toeter'],
    ['a.b.c.wav', 'a b c'],
    ['  veel   ruimte .ogg', 'veel ruimte'],
    [`${'😀'.repeat(40)}.mp3`, '😀'.repeat(32)],
    [`${'x'.repeat(31)} y.mp3`, 'x'.repeat(31)],
  ])('%s gives %j', (file, name) => {
    expect(defaultName(file)).toBe(name);
  });
});

describe('zoom', () => {
  it('starts a 600 s source at 46', () => {
    expect(initialZoom(600_000)).toBe(46);
  });

  it('shows the whole source at 0 and 4 s across at 100', () => {
    expect(zoomScale(0, 600, 600_000)).toBeCloseTo(1);
    expect(zoomScale(100, 600, 600_000)).toBeCloseTo(150);
  });
});
