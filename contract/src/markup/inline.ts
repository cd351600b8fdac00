// Inline markup of one block: a token pass (code, links, mentions), then a tree pass for the
// emphasis markers. Each marker attempt costs a short walk and at most one binary search, so
// hostile input (thousands of unclosed markers, endless URLs) stays linear.
import type { EmphasisType, InlineNode } from './types.ts';
import {
  MAX_LINK_URL,
  isLetterOrDigitAt,
  isLetterOrDigitBefore,
  isNameChar,
  isNameStart,
  isSafeLinkUrl,
  isWhite,
  candidatesOf,
} from './rules.ts';

/** Emphasis deeper than this shows its markers as text. */
export const MAX_DEPTH = 6;
const MAX_LABEL = 300;

const BACKTICK = 96;
const LBRACKET = 91;
const RBRACKET = 93;
const LPAREN = 40;
const RPAREN = 41;
const AT = 64;
const LF = 10;
const LT = 60;
const GT = 62;

interface Token {
  start: number;
  end: number;
  kind: 'code' | 'bare' | 'labelled' | 'mention';
  /** code text, URL, or typed mention name */
  value: string;
  candidates?: string[];
  labelStart?: number;
  labelEnd?: number;
  /** Context id of a labelled link's label (1, 2, …); 0 is the block itself. */
  labelCtx?: number;
}

// Cut from the end of a bare URL: sentence punctuation and markup characters.
const TRAILING = new Uint8Array(128);
for (const ch of '.,!?;:\'"*_~|`') TRAILING[ch.charCodeAt(0)] = 1;
const isTrailing = (c: number): boolean => c < 128 && TRAILING[c] === 1;

/** A closer search first walks this far by itself; most emphasis closes well within it. */
const QUICK_SCAN = 64;
const GAVE_UP = -2;

function startsWithHttps(text: string, i: number): boolean {
  if (i + 8 > text.length) return false;
  // "https://" in any letter case; |0x20 lowers ASCII letters.
  return (
    (text.charCodeAt(i) | 0x20) === 104 &&
    (text.charCodeAt(i + 1) | 0x20) === 116 &&
    (text.charCodeAt(i + 2) | 0x20) === 116 &&
    (text.charCodeAt(i + 3) | 0x20) === 112 &&
    (text.charCodeAt(i + 4) | 0x20) === 115 &&
    text.charCodeAt(i + 5) === 58 &&
    text.charCodeAt(i + 6) === 47 &&
    text.charCodeAt(i + 7) === 47
  );
}

interface Marker {
  chars: string;
  code: number;
  type: EmphasisType;
}

// The order in which markers are tried at one position.
const MARKERS: readonly Marker[] = [
  { chars: '**', code: 42, type: 'strong' },
  { chars: '~~', code: 126, type: 'strike' },
  { chars: '||', code: 124, type: 'spoiler' },
  { chars: '*', code: 42, type: 'em' },
  { chars: '_', code: 95, type: 'em' },
];

class InlineParser {
  private readonly text: string;
  private readonly n: number;
  private tokens: Token[] = [];
  /** token index + 1 at each token start, 0 elsewhere */
  private tokenAt: Int32Array | null = null;
  private ctxCount = 1;

  // Lazily built tables.
  private owner: Int32Array | null = null;
  private closers: (number[][] | undefined)[] = [];
  private nextLf: Int32Array | null = null;
  // The current run of a bare link (up to white space, "<" or ">"), and its tables once a
  // second start falls inside it.
  private runFrom = -1;
  private runEnd = -1;
  private run: RunTables | null = null;

  constructor(text: string) {
    this.text = text;
    this.n = text.length;
  }

  parse(): InlineNode[] {
    this.scanTokens();
    return this.span(0, this.n, 0, 0);
  }

  // ---------------------------------------------------------------- first pass: tokens

  private scanTokens(): void {
    const { text, n } = this;
    let i = 0;
    while (i < n) {
      const c = text.charCodeAt(i);
      let t: Token | null = null;
      if (c === BACKTICK) t = this.scanCode(i);
      else if (c === LBRACKET) t = this.scanLabelled(i);
      else if ((c === 104 || c === 72) && !isLetterOrDigitBefore(text, i)) t = this.scanBare(i);
      else if (c === AT) t = this.scanMention(i, n);
      if (!t) {
        i++;
        continue;
      }
      this.tokens.push(t);
      if (t.kind === 'labelled') this.scanLabelMentions(t);
      i = t.end;
    }
    if (this.tokens.length > 0) {
      const at = new Int32Array(n);
      this.tokens.forEach((t, k) => (at[t.start] = k + 1));
      this.tokenAt = at;
    }
  }

  private scanCode(i: number): Token | null {
    const { text, n } = this;
    let j = i + 1;
    while (j < n) {
      const c = text.charCodeAt(j);
      if (c === BACKTICK) break;
      if (c === LF) return null;
      j++;
    }
    if (j >= n || j === i + 1) return null;
    return { start: i, end: j + 1, kind: 'code', value: text.slice(i + 1, j) };
  }

  private scanLabelled(i: number): Token | null {
    const { text, n } = this;
    const labelStart = i + 1;
    let j = labelStart;
    const labelLimit = Math.min(n, labelStart + MAX_LABEL + 1);
    while (j < labelLimit) {
      const c = text.charCodeAt(j);
      if (c === RBRACKET || c === LF) break;
      j++;
    }
    const labelLength = j - labelStart;
    if (text.charCodeAt(j) !== RBRACKET || labelLength < 1 || labelLength > MAX_LABEL) return null;
    if (text.charCodeAt(j + 1) !== LPAREN) return null;
    const urlStart = j + 2;
    if (!startsWithHttps(text, urlStart)) return null;
    // No valid URL is longer than MAX_LINK_URL, so the scan never needs to look further.
    const urlLimit = Math.min(n, urlStart + MAX_LINK_URL + 1);
    let depth = 0;
    let k = urlStart + 8;
    for (; k < urlLimit; k++) {
      const c = text.charCodeAt(k);
      if (isWhite(c)) return null;
      if (c === LPAREN) depth++;
      else if (c === RPAREN) {
        if (depth === 0) break;
        depth--;
      }
    }
    if (k >= urlLimit || text.charCodeAt(k) !== RPAREN) return null;
    const url = text.slice(urlStart, k);
    if (!isSafeLinkUrl(url)) return null;
    return {
      start: i,
      end: k + 1,
      kind: 'labelled',
      value: url,
      labelStart,
      labelEnd: j,
      labelCtx: this.ctxCount++,
    };
  }

  private scanLabelMentions(link: Token): void {
    const end = link.labelEnd!;
    let j = link.labelStart!;
    while (j < end) {
      const t = this.text.charCodeAt(j) === AT ? this.scanMention(j, end) : null;
      if (t) {
        this.tokens.push(t);
        j = t.end;
      } else j++;
    }
  }

  private scanMention(i: number, limit: number): Token | null {
    const { text } = this;
    if (i > 0) {
      const p = text.charCodeAt(i - 1);
      if (p === 95 || p === 46 || p === AT || p === 45 || isLetterOrDigitBefore(text, i))
        return null;
    }
    if (i + 1 >= limit || !isNameStart(text.charCodeAt(i + 1))) return null;
    let j = i + 2;
    while (j < limit && isNameChar(text.charCodeAt(j))) j++;
    const typed = text.slice(i + 1, j);
    const candidates = candidatesOf(typed);
    if (candidates.length === 0) return null;
    return { start: i, end: j, kind: 'mention', value: typed, candidates };
  }

  /** A bare link from i: the run up to white space, "<" or ">", with its tail cut. */
  private scanBare(i: number): Token | null {
    const { text, n } = this;
    if (!startsWithHttps(text, i)) return null;
    let end: number;
    if (i > this.runFrom && i < this.runEnd) {
      end = this.bareEndInRun(i);
    } else {
      let e = i + 8;
      while (e < n) {
        const c = text.charCodeAt(e);
        if (isWhite(c) || c === LT || c === GT) break;
        e++;
      }
      this.runFrom = i;
      this.runEnd = e;
      this.run = null;
      end = this.bareEnd(i, e);
    }
    if (end - i > MAX_LINK_URL) return null;
    const url = text.slice(i, end);
    if (!isSafeLinkUrl(url)) return null;
    return { start: i, end, kind: 'bare', value: url };
  }

  /** Where a bare link from i ends within its run [i, e). "https://" ends in "/", which is
   * never cut, so none of the cuts reaches into the scheme. */
  private bareEnd(i: number, e: number): number {
    const { text } = this;
    while (isTrailing(text.charCodeAt(e - 1))) e--;
    let excess = 0;
    for (let k = i; k < e; k++) {
      const c = text.charCodeAt(k);
      if (c === RPAREN) excess++;
      else if (c === LPAREN) excess--;
    }
    while (excess > 0 && text.charCodeAt(e - 1) === RPAREN) {
      e--;
      excess--;
    }
    while (isTrailing(text.charCodeAt(e - 1))) e--;
    return e;
  }

  /**
   * The same for a later start inside the current run ("https://https://…"): answered from
   * prefix tables of the run, so a run full of starts stays linear.
   */
  private bareEndInRun(i: number): number {
    const base = this.runFrom;
    const run = (this.run ??= buildRunTables(this.text, base, this.runEnd));
    const at = (pos: number) => pos - base;
    const e1 = run.trailStart[at(this.runEnd)]! + base;
    const excess =
      run.closes[at(e1)]! - run.closes[at(i)]! - (run.opens[at(e1)]! - run.opens[at(i)]!);
    const cuts = Math.max(0, Math.min(excess, e1 - (run.closeRunStart[at(e1)]! + base)));
    return run.trailStart[at(e1 - cuts)]! + base;
  }

  // ---------------------------------------------------------------- second pass: tree

  private span(start: number, end: number, depth: number, ctx: number): InlineNode[] {
    const { text, tokenAt } = this;
    const out: InlineNode[] = [];
    let textFrom = start;
    let p = start;
    while (p < end) {
      const k = tokenAt ? tokenAt[p]! : 0;
      if (k > 0) {
        const t = this.tokens[k - 1]!;
        if (t.end <= end) {
          if (p > textFrom) out.push({ type: 'text', text: text.slice(textFrom, p) });
          out.push(this.tokenNode(t, depth));
          p = textFrom = t.end;
          continue;
        }
      }
      if (depth < MAX_DEPTH) {
        const c = text.charCodeAt(p);
        if (c === 42 || c === 126 || c === 124 || c === 95) {
          const closed = this.emphasis(p, end, depth, ctx);
          if (closed) {
            if (p > textFrom) out.push({ type: 'text', text: text.slice(textFrom, p) });
            out.push(closed.node);
            p = textFrom = closed.end;
            continue;
          }
        }
      }
      p++;
    }
    if (end > textFrom) out.push({ type: 'text', text: text.slice(textFrom, end) });
    return out;
  }

  private tokenNode(t: Token, depth: number): InlineNode {
    switch (t.kind) {
      case 'code':
        return { type: 'code', text: t.value };
      case 'mention':
        return { type: 'mention', typed: t.value, candidates: t.candidates! };
      case 'bare':
        return { type: 'link', url: t.value, children: [{ type: 'text', text: t.value }] };
      case 'labelled':
        return {
          type: 'link',
          url: t.value,
          children: this.span(t.labelStart!, t.labelEnd!, depth + 1, t.labelCtx!),
        };
    }
  }

  private emphasis(
    p: number,
    end: number,
    depth: number,
    ctx: number,
  ): { node: InlineNode; end: number } | null {
    const { text } = this;
    for (let m = 0; m < MARKERS.length; m++) {
      const marker = MARKERS[m]!;
      const len = marker.chars.length;
      if (text.charCodeAt(p) !== marker.code) continue;
      if (len === 2 && text.charCodeAt(p + 1) !== marker.code) continue;
      const after = p + len;
      if (after >= end || isWhite(text.charCodeAt(after))) continue;
      if (len === 1) {
        if (text.charCodeAt(after) === marker.code) continue;
        if (p > 0 && text.charCodeAt(p - 1) === marker.code) continue;
        if (isLetterOrDigitBefore(text, p)) continue;
      }
      const q = this.findCloser(m, after, end, ctx);
      if (q < 0) continue;
      const node: InlineNode = { type: marker.type, children: this.span(after, q, depth + 1, ctx) };
      return { node, end: q + len };
    }
    return null;
  }

  /**
   * The first acceptable closer of marker m for content starting at `from`, or -1. Whether a
   * position can close does not depend on where the search began (tokens are skipped whole and
   * runs of a one-character marker are always entered at their start), so each marker keeps a
   * sorted list of closing positions per context; after a short plain walk, which settles
   * nearly every real message, a search is one binary search.
   */
  private findCloser(m: number, from: number, end: number, ctx: number): number {
    const quick = this.walkCloser(m, from, end);
    if (quick !== GAVE_UP) return quick;
    const list = this.closerList(m, ctx);
    const len = MARKERS[m]!.chars.length;
    // At least one character of content.
    const min = from + 1;
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (list[mid]! < min) lo = mid + 1;
      else hi = mid;
    }
    if (lo >= list.length) return -1;
    const q = list[lo]!;
    if (q + len > end) return -1;
    if (len === 1 && q > this.lineEnd(from)) return -1;
    return q;
  }

  /** The plain closer search, for at most QUICK_SCAN characters; GAVE_UP beyond that. */
  private walkCloser(m: number, from: number, end: number): number {
    const { text, tokenAt } = this;
    const { code, chars } = MARKERS[m]!;
    const one = chars.length === 1;
    const limit = Math.min(end, from + QUICK_SCAN);
    let q = from;
    while (q < limit) {
      const k = tokenAt ? tokenAt[q]! : 0;
      if (k > 0) {
        q = this.tokens[k - 1]!.end;
        continue;
      }
      const c = text.charCodeAt(q);
      if (one && c === LF) return -1;
      if (c === code && (one || text.charCodeAt(q + 1) === code)) {
        if (one && text.charCodeAt(q + 1) === code) {
          q += 2;
          continue;
        }
        if (q > from && q + chars.length <= end && !isWhite(text.charCodeAt(q - 1))) {
          if (!one || !isLetterOrDigitAt(text, q + 1)) return q;
        }
      }
      q++;
    }
    return q >= end ? -1 : GAVE_UP;
  }

  private lineEnd(from: number): number {
    if (!this.nextLf) {
      const { text, n } = this;
      const next = new Int32Array(n + 1);
      next[n] = n;
      for (let k = n - 1; k >= 0; k--) next[k] = text.charCodeAt(k) === LF ? k : next[k + 1]!;
      this.nextLf = next;
    }
    return this.nextLf[from]!;
  }

  /** Which context each position belongs to: 0 the block, k a label, -1 inside a token. */
  private owners(): Int32Array {
    if (this.owner) return this.owner;
    const owner = new Int32Array(this.n);
    // Label mentions follow their link in the token list, so they punch their holes last.
    for (const t of this.tokens) {
      owner.fill(-1, t.start, t.end);
      if (t.kind === 'labelled') owner.fill(t.labelCtx!, t.labelStart!, t.labelEnd!);
    }
    this.owner = owner;
    return owner;
  }

  private closerList(m: number, ctx: number): number[] {
    let perCtx = this.closers[m];
    if (!perCtx) {
      perCtx = this.buildClosers(m);
      this.closers[m] = perCtx;
    }
    return perCtx[ctx] ?? [];
  }

  private buildClosers(m: number): number[][] {
    const { text, n } = this;
    const owner = this.owners();
    const { code, chars } = MARKERS[m]!;
    const perCtx: number[][] = Array.from({ length: this.ctxCount }, () => []);
    if (chars.length === 2) {
      for (let q = 1; q + 1 < n; q++) {
        const o = owner[q]!;
        if (
          o >= 0 &&
          owner[q + 1] === o &&
          text.charCodeAt(q) === code &&
          text.charCodeAt(q + 1) === code &&
          !isWhite(text.charCodeAt(q - 1))
        ) {
          perCtx[o]!.push(q);
        }
      }
      return perCtx;
    }
    let q = 0;
    while (q < n) {
      if (text.charCodeAt(q) !== code || owner[q]! < 0) {
        q++;
        continue;
      }
      let r = q + 1;
      while (r < n && text.charCodeAt(r) === code && owner[r] === owner[q]) r++;
      // A search walks a run from its start and skips doubled markers in pairs, so only the
      // last one of an odd run can close.
      if ((r - q) % 2 === 1) {
        const last = r - 1;
        if (last > 0 && !isWhite(text.charCodeAt(last - 1)) && !isLetterOrDigitAt(text, last + 1)) {
          perCtx[owner[last]!]!.push(last);
        }
      }
      q = r;
    }
    return perCtx;
  }
}

interface RunTables {
  opens: Int32Array;
  closes: Int32Array;
  /** trailStart[k]: where the run of trailing characters ending at k begins */
  trailStart: Int32Array;
  /** closeRunStart[k]: where the run of ")" ending at k begins */
  closeRunStart: Int32Array;
}

/** Prefix tables over text[from, to), indexed from `from`. */
function buildRunTables(text: string, from: number, to: number): RunTables {
  const len = to - from;
  const opens = new Int32Array(len + 1);
  const closes = new Int32Array(len + 1);
  const trailStart = new Int32Array(len + 1);
  const closeRunStart = new Int32Array(len + 1);
  for (let k = 0; k < len; k++) {
    const c = text.charCodeAt(from + k);
    opens[k + 1] = opens[k]! + (c === LPAREN ? 1 : 0);
    closes[k + 1] = closes[k]! + (c === RPAREN ? 1 : 0);
    trailStart[k + 1] = isTrailing(c) ? trailStart[k]! : k + 1;
    closeRunStart[k + 1] = c === RPAREN ? closeRunStart[k]! : k + 1;
  }
  return { opens, closes, trailStart, closeRunStart };
}

/** Parses the inline markup of one block's text. */
export function parseInline(text: string): InlineNode[] {
  return new InlineParser(text).parse();
}
