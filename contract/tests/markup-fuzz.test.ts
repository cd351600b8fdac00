// Random and hostile input: the parser never throws, yields only the allowed node shapes, and
// agrees with a slow, literal transcription of the markup rules (which the fast parser's
// tables and binary searches must not change).
import { describe, expect, it } from 'vitest';
import {
  excerpt,
  isSafeLinkUrl,
  isUsername,
  parseInline,
  parseMarkup,
  type Block,
  type EmphasisType,
  type InlineNode,
} from '../src/index.ts';
import { randomText, rng } from './markup-fuzzing.ts';

// ------------------------------------------------------------------ shape checks

const EMPHASIS = new Set(['strong', 'em', 'strike', 'spoiler']);

function checkInline(nodes: readonly InlineNode[], path: string): void {
  let previousWasText = false;
  for (const node of nodes) {
    const keys = Object.keys(node).sort().join(',');
    switch (node.type) {
      case 'text':
        expect(keys, path).toBe('text,type');
        expect(node.text.length, `${path}: empty text node`).toBeGreaterThan(0);
        expect(previousWasText, `${path}: adjacent text nodes`).toBe(false);
        break;
      case 'code':
        expect(keys, path).toBe('text,type');
        expect(node.text).not.toMatch(/[`\n]/);
        break;
      case 'mention':
        expect(keys, path).toBe('candidates,type,typed');
        expect(node.candidates.length).toBeGreaterThan(0);
        for (const c of node.candidates) expect(isUsername(c), c).toBe(true);
        break;
      case 'link':
        expect(keys, path).toBe('children,type,url');
        expect(isSafeLinkUrl(node.url), node.url).toBe(true);
        expect(new URL(node.url).protocol).toBe('https:');
        checkInline(node.children, `${path}>link`);
        break;
      default:
        expect(EMPHASIS.has(node.type), `${path}: unknown node ${String(node.type)}`).toBe(true);
        expect(keys, path).toBe('children,type');
        checkInline(node.children, `${path}>${node.type}`);
    }
    previousWasText = node.type === 'text';
  }
}

function checkBlocks(blocks: readonly Block[]): void {
  for (const block of blocks) {
    const keys = Object.keys(block).sort().join(',');
    if (block.type === 'code') expect(keys).toBe('text,type');
    else {
      expect(['paragraph', 'quote']).toContain(block.type);
      expect(keys).toBe('children,type');
      checkInline(block.children, block.type);
    }
  }
}

// ------------------------------------------------------------------ literal transcription

interface LiteralToken {
  start: number;
  end: number;
  node: InlineNode | null;
  label?: [number, number];
  url?: string;
}

const LETTER_OR_DIGIT_BEFORE = /[\p{L}\p{Nd}]$/u;
const LETTER_OR_DIGIT_AFTER = /^[\p{L}\p{Nd}]/u;
const WHITE = /\s/;

function cutTrailing(url: string): string {
  return url.replace(/[.,!?;:'"*_~|`]+$/, '');
}

function literalCandidates(typed: string): string[] {
  const lower = typed.toLowerCase();
  const all = [lower, lower.replace(/[._-]+$/, '')];
  return [...new Set(all)].filter(isUsername);
}

function literalInline(text: string): InlineNode[] {
  const tokens: LiteralToken[] = [];
  const mentionAt = (i: number, limit: number): LiteralToken | null => {
    if (/[\p{L}\p{Nd}_.@-]$/u.test(text.slice(0, i))) return null;
    const m = /^@[A-Za-z0-9][A-Za-z0-9_.-]*/.exec(text.slice(i, limit));
    if (!m) return null;
    const typed = m[0].slice(1);
    const candidates = literalCandidates(typed);
    if (candidates.length === 0) return null;
    return { start: i, end: i + m[0].length, node: { type: 'mention', typed, candidates } };
  };
  let i = 0;
  while (i < text.length) {
    const c = text[i]!;
    const rest = text.slice(i);
    let tk: LiteralToken | null = null;
    if (c === '`') {
      const m = /^`[^`\n]+`/.exec(rest);
      if (m)
        tk = { start: i, end: i + m[0].length, node: { type: 'code', text: m[0].slice(1, -1) } };
    } else if (c === '[') {
      const m = /^\[([^\]\n]{1,300})\]\(/.exec(rest);
      if (m && rest.slice(m[0].length, m[0].length + 8).toLowerCase() === 'https://') {
        let k = i + m[0].length;
        const urlStart = k;
        let depth = 0;
        let ok = false;
        for (; k < text.length; k++) {
          const ch = text[k]!;
          if (WHITE.test(ch)) break;
          if (ch === '(') depth++;
          else if (ch === ')') {
            if (depth === 0) {
              ok = true;
              break;
            }
            depth--;
          }
        }
        const url = text.slice(urlStart, k);
        if (ok && isSafeLinkUrl(url)) {
          tk = { start: i, end: k + 1, node: null, url, label: [i + 1, i + 1 + m[1]!.length] };
        }
      }
    } else if ((c === 'h' || c === 'H') && !LETTER_OR_DIGIT_BEFORE.test(text.slice(0, i))) {
      if (rest.slice(0, 8).toLowerCase() === 'https://') {
        let url = cutTrailing(/^[^\s<>]*/.exec(rest)![0]);
        const count = (s: string, ch: string) => s.split(ch).length - 1;
        while (url.endsWith(')') && count(url, ')') > count(url, '(')) url = url.slice(0, -1);
        url = cutTrailing(url);
        if (isSafeLinkUrl(url)) {
          tk = {
            start: i,
            end: i + url.length,
            node: { type: 'link', url, children: [{ type: 'text', text: url }] },
          };
        }
      }
    } else if (c === '@') {
      tk = mentionAt(i, text.length);
    }
    if (!tk) {
      i++;
      continue;
    }
    tokens.push(tk);
    if (tk.label) {
      for (let j = tk.label[0]; j < tk.label[1];) {
        const mt = text[j] === '@' ? mentionAt(j, tk.label[1]) : null;
        if (mt) {
          tokens.push(mt);
          j = mt.end;
        } else j++;
      }
    }
    i = tk.end;
  }

  const markers: [string, EmphasisType][] = [
    ['**', 'strong'],
    ['~~', 'strike'],
    ['||', 'spoiler'],
    ['*', 'em'],
    ['_', 'em'],
  ];
  const tokenAt = (p: number) => tokens.find((t) => t.start === p);

  const closer = (m: string, from: number, end: number): number => {
    const one = m.length === 1;
    let q = from;
    while (q < end) {
      const tk = tokenAt(q);
      if (tk) {
        q = tk.end;
        continue;
      }
      if (one && text[q] === '\n') return -1;
      if (text.startsWith(m, q)) {
        if (one && text[q + 1] === m) {
          q += 2;
          continue;
        }
        if (one && LETTER_OR_DIGIT_AFTER.test(text.slice(q + 1))) {
          q++;
          continue;
        }
        if (q - from >= 1 && q + m.length <= end && !WHITE.test(text[q - 1]!)) return q;
      }
      q++;
    }
    return -1;
  };

  const build = (start: number, end: number, depth: number): InlineNode[] => {
    const out: InlineNode[] = [];
    let buf = '';
    const flush = () => {
      if (buf) out.push({ type: 'text', text: buf });
      buf = '';
    };
    let p = start;
    outer: while (p < end) {
      const tk = tokenAt(p);
      if (tk && tk.end <= end) {
        flush();
        out.push(
          tk.node ?? {
            type: 'link',
            url: tk.url!,
            children: build(tk.label![0], tk.label![1], depth + 1),
          },
        );
        p = tk.end;
        continue;
      }
      if (depth < 6) {
        for (const [m, type] of markers) {
          if (!text.startsWith(m, p)) continue;
          const after = p + m.length;
          if (after >= end || WHITE.test(text[after]!)) continue;
          if (
            m.length === 1 &&
            (text[after] === m ||
              text[p - 1] === m ||
              LETTER_OR_DIGIT_BEFORE.test(text.slice(0, p)))
          ) {
            continue;
          }
          const q = closer(m, after, end);
          if (q < 0) continue;
          flush();
          out.push({ type, children: build(after, q, depth + 1) });
          p = q + m.length;
          continue outer;
        }
      }
      buf += text[p];
      p++;
    }
    flush();
    return out;
  };
  return build(0, text.length, 0);
}

// ------------------------------------------------------------------ tests

describe('random and hostile input', () => {
  it('agrees with the literal rules and yields only allowed shapes', () => {
    const next = rng(20261231);
    for (let round = 0; round < 3000; round++) {
      const text = randomText(next, 40);
      let inline: InlineNode[] = [];
      expect(() => (inline = parseInline(text)), JSON.stringify(text)).not.toThrow();
      checkInline(inline, JSON.stringify(text));
      expect(inline, JSON.stringify(text)).toEqual(literalInline(text));
      const blocks = parseMarkup(text);
      checkBlocks(blocks);
      for (const n of [1, 140, 200]) expect(excerpt(text, n).length).toBeLessThanOrEqual(n);
    }
  });

  it('agrees on dense marker soup', () => {
    // Few distinct characters make runs, twins and near-miss closers far more frequent.
    const soup = ['*', '_', '~', '|', 'a', ' ', '\n', '`', '[', ']', '(', ')', 'https://x', '@jo'];
    const next = rng(7);
    for (let round = 0; round < 3000; round++) {
      let text = '';
      const len = Math.floor(next() * 30);
      for (let i = 0; i < len; i++) text += soup[Math.floor(next() * soup.length)];
      expect(parseInline(text), JSON.stringify(text)).toEqual(literalInline(text));
    }
  });

  it('agrees on long random text, past the short closer walk', () => {
    const next = rng(99);
    const soup = [
      '*',
      '_',
      '~~',
      '||',
      '**',
      'ab ',
      ' ',
      '\n',
      '`',
      'https://x.nl/',
      ')',
      '(',
      '@jo ',
    ];
    for (let round = 0; round < 400; round++) {
      const text =
        round % 2 === 0
          ? randomText(next, 200)
          : Array.from({ length: 200 }, () => soup[Math.floor(next() * soup.length)]).join('');
      expect(parseInline(text), JSON.stringify(text)).toEqual(literalInline(text));
    }
  });

  it('survives long hostile input and still agrees', () => {
    const hostile = [
      '*a '.repeat(700),
      '**a '.repeat(500),
      '_a '.repeat(700),
      '||x '.repeat(500),
      '`'.repeat(2000),
      '['.repeat(2000),
      '[a](https://'.repeat(160),
      'https://'.repeat(250),
      '(https://x.nl/'.repeat(140) + ')'.repeat(200),
      'https://x.nl/' + '('.repeat(900) + ')'.repeat(1000),
      '@'.repeat(2000),
      '@a'.repeat(1000),
      '*'.repeat(2001),
      '_*~|'.repeat(500),
      '<script>alert(1)</script>'.repeat(80),
      '\u0000\u001b\u202e'.repeat(600),
    ];
    for (const text of hostile) {
      const inline = parseInline(text);
      checkInline(inline, text.slice(0, 20));
      expect(inline, text.slice(0, 20)).toEqual(literalInline(text));
    }
  });

  it('never turns hostile URLs into links', () => {
    const cases: [string, string[]][] = [
      ['[x](javascript:alert(1))', []],
      ['[x](JAVASCRIPT:alert(1))', []],
      ['[x](data:text/html,<script>alert(1)</script>)', []],
      ['[x](http://x.nl)', []],
      ['[x](https://user:pw@x.nl)', []],
      ['[x](https://:pw@x.nl)', []],
      ['[x](https://user@x.nl)', []],
      ['https://user:pw@x.nl', []],
      ['[x](//x.nl)', []],
      ['[x](https:/x.nl)', []],
      ['https:\\\\x.nl', []],
      ['[x](https://[::1)', []],
      ['https://x.nl:99999', []],
      ['[x]( https://x.nl)', ['https://x.nl']],
    ];
    for (const [text, expected] of cases) {
      const links: string[] = [];
      const walk = (nodes: readonly InlineNode[]) => {
        for (const n of nodes) {
          if (n.type === 'link') links.push(n.url);
          if ('children' in n) walk(n.children);
        }
      };
      for (const b of parseMarkup(text)) if (b.type !== 'code') walk(b.children);
      expect(links, text).toEqual(expected);
    }
  });
});
