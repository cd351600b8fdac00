import { limits } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import { attachRule } from './attach.ts';

const small = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `f${i}.txt`, size: 10 }));
const max = limits.attachmentsPerMessage;

describe('attaching files', () => {
  it('admits 10 of 12 small files and says how many were left out', () => {
    const out = attachRule(0, small(12));
    expect(out.admitted.map((f) => f.name)).toEqual(small(10).map((f) => f.name));
    expect(out.notice).toBe(
      'Er passen 10 bijlagen in een bericht, dus 2 bestanden zijn niet toegevoegd.',
    );
  });

  it('counts what the draft already holds, and names a single skipped file in words', () => {
    const out = attachRule(max - 1, small(2));
    expect(out.admitted).toHaveLength(1);
    expect(out.notice).toBe(
      'Er passen 10 bijlagen in een bericht, dus één bestand is niet toegevoegd.',
    );
    expect(attachRule(max + 3, small(1)).admitted).toEqual([]);
  });

  it('takes a file of exactly the upload limit and refuses one byte more, by name and size', () => {
    const exact = { name: 'precies.bin', size: limits.uploadMaxBytes };
    const over = { name: 'film.mp4', size: 100 * 1024 * 1024 };
    expect(attachRule(0, [exact])).toEqual({ admitted: [exact], notice: null });
    const out = attachRule(0, [over]);
    expect(out.admitted).toEqual([]);
    expect(out.notice).toBe('„film.mp4” is te groot (100 MB). Het maximum is 95 MB.');
    expect(attachRule(0, [{ name: 'x', size: limits.uploadMaxBytes + 1 }]).admitted).toEqual([]);
  });

  it('counts several refused files and joins both remarks with one space', () => {
    const big = [
      { name: 'a', size: limits.uploadMaxBytes + 1 },
      { name: 'b', size: limits.uploadMaxBytes * 2 },
    ];
    const out = attachRule(max - 1, [...big, ...small(3)]);
    expect(out.admitted).toHaveLength(1);
    expect(out.notice).toBe(
      '2 bestanden zijn te groot; het maximum is 95 MB per bestand. ' +
        'Er passen 10 bijlagen in een bericht, dus 2 bestanden zijn niet toegevoegd.',
    );
  });
});
