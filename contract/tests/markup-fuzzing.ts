// Seeded random input for the markup's fuzz tests.

/** mulberry32: small, seeded, good enough to spread test cases. */
export function rng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let r = Math.imul(a ^ (a >>> 15), 1 | a);
    r = (r + Math.imul(r ^ (r >>> 7), 61 | r)) ^ r;
    return ((r ^ (r >>> 14)) >>> 0) / 4294967296;
  };
}

/** Markup pieces, near misses and hostile strings (HTML, script URLs, control characters). */
// prettier-ignore
export const FRAGMENTS = [
  '*', '**', '_', '__', '~~', '~', '||', '|', '`', '```', '```js', '[', ']', '(', ')', '](',
  'https://', 'HTTPS://', 'http://', 'hTtPs://', 'x.nl', '/a', '/b_(c)', '?q=1', '#f', 'u:p@', '@',
  'jan', 'Piet', 'a', 'b', 'x', '1', '.', ',', '!', '?', ':', ';', '"', "'", '-', ' ', ' ', ' ',
  '\n', '\r\n', '\r', '\t', '>', '> ', 'é', 'ß', '😀', '\u00a0', '<', '>',
  '<script>alert(1)</script>', 'javascript:alert(1)', 'JaVaScRiPt:', 'data:text/html,<b>x</b>',
  '&lt;', '&#x3c;', '&amp;', '\u0000', '\u001b[31m', '\u202e', '\u200b', '\ufeff', '\ud800',
  '<img src=x onerror=alert(1)>', '"><svg onload=alert(1)>',
];

export function randomText(next: () => number, maxPieces: number): string {
  const pieces = Math.floor(next() * maxPieces);
  let s = '';
  for (let i = 0; i < pieces; i++) s += FRAGMENTS[Math.floor(next() * FRAGMENTS.length)];
  return s;
}
