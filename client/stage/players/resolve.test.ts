import { describe, expect, it } from 'vitest';
import { classifyPaste, mediaRequestOf } from './resolve.ts';
import { RESOLVE_TEXTS } from './texts.ts';

describe('classifyPaste', () => {
  it.each([
    ['', { kind: 'empty' }],
    ['   ', { kind: 'empty' }],
    ['gewoon wat tekst', { kind: 'unrecognised', message: RESOLVE_TEXTS.unrecognised }],
    // A SoundCloud set is not something the stage plays.
    [
      'https://soundcloud.com/artiest/sets/lijst',
      { kind: 'unrecognised', message: RESOLVE_TEXTS.unrecognised },
    ],
    [
      'https://www.youtube.com/playlist?list=PL1234567890ab',
      { kind: 'playlist', listId: 'PL1234567890ab' },
    ],
  ])('%j', (text, expected) => {
    expect(classifyPaste(text)).toEqual(expected);
  });

  it('sends a short SoundCloud link to the service as pasted', () => {
    expect(classifyPaste(' https://on.soundcloud.com/AbCd ')).toEqual({
      kind: 'resolve',
      url: 'https://on.soundcloud.com/AbCd',
      listId: null,
    });
  });

  it('keeps the start time and the list of a YouTube link', () => {
    const text = 'https://youtu.be/dQw4w9WgXcQ?t=90&list=PL1234567890ab';
    expect(classifyPaste(text)).toEqual({ kind: 'resolve', url: text, listId: 'PL1234567890ab' });
  });

  it('falls back to the canonical address for a link longer than the service takes', () => {
    const text = `https://www.youtube.com/watch?v=dQw4w9WgXcQ&x=${'a'.repeat(2000)}`;
    expect(classifyPaste(text)).toMatchObject({
      kind: 'resolve',
      url: 'https://www.youtube.com/watch?v=dQw4w9WgXcQ',
    });
  });

  it('hands a Spotify track to the own Spotify lookup', () => {
    expect(classifyPaste('spotify:track:4uLU6hMCjMI75M1A2tKUQC')).toMatchObject({
      kind: 'spotify',
      sourceId: '4uLU6hMCjMI75M1A2tKUQC',
    });
  });
});

describe('mediaRequestOf', () => {
  const media = { source: 'youtube', sourceId: 'dQw4w9WgXcQ' } as const;
  it.each([
    [null, { source: 'youtube', sourceId: 'dQw4w9WgXcQ' }],
    [0, { source: 'youtube', sourceId: 'dQw4w9WgXcQ' }],
    [90_000, { source: 'youtube', sourceId: 'dQw4w9WgXcQ', startMs: 90_000 }],
  ])('start %s', (startMs, expected) => {
    expect(mediaRequestOf(media as never, startMs)).toEqual(expected);
  });
});
