import { describe, expect, it } from 'vitest';
import { classify } from './PasteBox.tsx';

describe('the paste box', () => {
  it.each([
    [null, 'none'],
    ['   ', 'none'],
    ['gewoon tekst', 'unrecognised'],
    ['https://example.org/filmpje', 'unrecognised'],
    ['https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC', 'spotify'],
    ['https://www.youtube.com/playlist?list=PL590L5WQmH8fJ54F369BLDSqIwcs-TCfs', 'youtube-list'],
    ['https://www.youtube.com/watch?v=dQw4w9WgXcQ', 'resolve'],
    ['https://www.dumpert.nl/item/100012345_0a1b2c3d', 'resolve'],
  ])('takes %j as %s', (text, kind) => {
    expect(classify(text).kind).toBe(kind);
  });
});
