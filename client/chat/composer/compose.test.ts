import { limits } from '@jabberden/contract';
import { message } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { canSave, canSend, charsLeft, newestEditable, overflowOf } from './compose.ts';

const long = (n: number) => 'a'.repeat(n);

describe('sending is possible', () => {
  it.each([
    ['text', { text: 'hoi', files: 0, saving: false }, true],
    ['files with blank text', { text: '  \n ', files: 2, saving: false }, true],
    ['blank text without files', { text: '  \n ', files: 0, saving: false }, false],
    ['exactly the limit', { text: long(limits.messageMax), files: 0, saving: false }, true],
    ['one over the limit', { text: long(limits.messageMax + 1), files: 0, saving: false }, false],
    [
      'one over the limit with files',
      { text: long(limits.messageMax + 1), files: 1, saving: false },
      false,
    ],
    ['while an edit is saved', { text: 'hoi', files: 0, saving: true }, false],
    // What goes out is trimmed, so white space around it does not count.
    [
      'the limit with spaces around',
      { text: ` ${long(limits.messageMax)}\n`, files: 0, saving: false },
      true,
    ],
  ])('%s', (_, check, expected) => {
    expect(canSend(check)).toBe(expected);
  });

  it('counts UTF-16 units, as the service does', () => {
    const emoji = '😀'; // two units
    expect(overflowOf(emoji.repeat(limits.messageMax / 2))).toBe(0);
    expect(overflowOf(emoji.repeat(limits.messageMax / 2) + 'a')).toBe(1);
  });
});

describe('room left', () => {
  it.each([
    [limits.messageMax - 500, null],
    [limits.messageMax - 499, 499],
    [limits.messageMax, 0],
    [limits.messageMax + 1, null],
  ])('%d characters leave %s', (n, left) => {
    expect(charsLeft(long(n))).toBe(left);
  });

  it('says how far over the text is', () => {
    expect(overflowOf(long(limits.messageMax + 1))).toBe(1);
    expect(overflowOf(long(limits.messageMax))).toBe(0);
  });
});

describe('saving an edit is possible', () => {
  it.each([
    ['text', 'nieuw', false, true],
    ['blank text', '   ', false, false],
    ['too long', long(limits.messageMax + 1), false, false],
    ['while saving', 'nieuw', true, false],
  ])('%s', (_, text, saving, expected) => {
    expect(canSave({ text, saving })).toBe(expected);
  });
});

describe('arrow-up picks the newest message the member may edit', () => {
  const me = { id: 'u1', role: 'member' as const };
  it('skips other authors, system messages, deleted and empty ones', () => {
    const list = [
      message('m1', 'c1', 'u1', { content: 'oud' }),
      message('m2', 'c1', 'u1', { content: 'mijn laatste' }),
      message('m3', 'c1', 'u2', { content: 'van een ander' }),
      message('m4', 'c1', 'u1', { deleted: true, content: '' }),
      message('m5', 'c1', 'u1', { content: '', attachments: [] }),
      message('m6', 'c1', null, { kind: 'system', content: '' }),
    ];
    expect(newestEditable(list, me)?.id).toBe('m2');
  });

  it("finds nothing for nobody, nor for an admin among others' messages", () => {
    const list = [message('m1', 'c1', 'u2')];
    expect(newestEditable(list, null)).toBeNull();
    expect(newestEditable(list, { id: 'u1', role: 'admin' })).toBeNull();
  });
});
