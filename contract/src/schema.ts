// Building blocks for every record: Dutch messages, trimmed text, integers, query numbers
// and flags, and the one parse helper that never throws.
import { z } from 'zod';

type RawIssue = Parameters<z.core.$ZodErrorMap>[0];

function sizeWord(origin: string | undefined, n: number): string {
  if (origin === 'string') return n === 1 ? '1 teken' : `${n} tekens`;
  if (origin === 'array' || origin === 'set') return n === 1 ? '1 item' : `${n} items`;
  return String(n);
}

/**
 * Dutch message for issues whose schema gives none. `parse` applies it; a caller that uses
 * Zod directly can pass it as `{ error: dutchError }` or install it with `z.config`.
 */
function dutchError(issue: RawIssue): string {
  if (
    issue.input === undefined &&
    (issue.code === 'invalid_type' ||
      issue.code === 'invalid_value' ||
      issue.code === 'invalid_union')
  ) {
    return 'Dit veld ontbreekt';
  }
  switch (issue.code) {
    case 'invalid_type':
      if (issue.expected === 'int') return 'Een geheel getal is nodig';
      if (issue.expected === 'number') return 'Een getal is nodig';
      if (issue.expected === 'string') return 'Tekst is nodig';
      if (issue.expected === 'boolean') return 'Waar of onwaar is nodig';
      if (issue.expected === 'array') return 'Een lijst is nodig';
      if (issue.expected === 'object') return 'Een object is nodig';
      return 'Ongeldige waarde';
    case 'too_small': {
      const n = Number(issue.minimum);
      if (issue.origin === 'string' && n === 1) return 'Vul dit veld in';
      if (issue.origin === 'array' && n === 1) return 'Minstens 1 item is nodig';
      if (issue.origin === 'number' && issue.inclusive === false) return `Groter dan ${n} is nodig`;
      return `Minstens ${sizeWord(issue.origin, n)}`;
    }
    case 'too_big': {
      const n = Number(issue.maximum);
      if (issue.origin === 'number' && issue.inclusive === false)
        return `Kleiner dan ${n} is nodig`;
      return `Hooguit ${sizeWord(issue.origin, n)}`;
    }
    case 'invalid_format':
      return 'Ongeldige vorm';
    case 'invalid_value':
      return 'Ongeldige keuze';
    case 'invalid_union':
      return 'Onbekende soort';
    case 'not_multiple_of':
      return 'Ongeldig getal';
    default:
      return 'Ongeldige waarde';
  }
}

export interface Issue {
  path: PropertyKey[];
  message: string;
  code: string;
}

type ParseResult<T> = { ok: true; value: T } | { ok: false; issues: Issue[] };

const parseOptions = { error: dutchError } as const;

/** Validates `input` against `schema`; bad input is a value, never a throw. */
export function parse<S extends z.ZodType>(schema: S, input: unknown): ParseResult<z.output<S>> {
  // Passing an error map slows every parse (about 2.5x on large records), yet it only
  // matters for the messages of a failure: so only a failing input is run again with it.
  const fast = schema.safeParse(input);
  if (fast.success) return { ok: true, value: fast.data };
  const r = schema.safeParse(input, parseOptions);
  if (r.success) return { ok: true, value: r.data };
  return {
    ok: false,
    issues: r.error.issues.map((i) => ({ path: i.path, message: i.message, code: i.code })),
  };
}

/** First message for a field (path joined with dots; '' for the record itself). */
export function messageAt(issues: Issue[], path = ''): string | undefined {
  return issues.find((i) => i.path.map(String).join('.') === path)?.message;
}

// ---------------------------------------------------------------------------------------
// Common types

// String lengths are counted here, not with Zod's min/max: this Zod counts code points,
// while the contract counts UTF-16 code units (string.length).
type StringPayload = z.core.ParsePayload<string>;

/** A check: at least `n` UTF-16 code units. */
export function minUnits(n: number, message?: string) {
  return (payload: StringPayload) => {
    const v = payload.value;
    if (v.length >= n) return;
    payload.issues.push({
      code: 'too_small',
      origin: 'string',
      minimum: n,
      inclusive: true,
      input: v,
      continue: true,
      ...(message === undefined ? {} : { message }),
    });
  };
}

/** A check: at most `n` UTF-16 code units. */
export function maxUnits(n: number, message?: string) {
  return (payload: StringPayload) => {
    const v = payload.value;
    if (v.length <= n) return;
    payload.issues.push({
      code: 'too_big',
      origin: 'string',
      maximum: n,
      inclusive: true,
      input: v,
      continue: true,
      ...(message === undefined ? {} : { message }),
    });
  };
}

interface Bounds {
  min?: number;
  max?: number;
  /** Replaces the Dutch default for a broken bound. */
  message?: string;
}

export const illFormedMessage = 'Deze tekst bevat een onleesbaar teken';

// With the u flag a surrogate pair is one code point, so only a lone half matches.
const LONE_SURROGATE = /\p{Cs}/u;

/** True when the text is well-formed UTF-16: no surrogate without its other half. */
function isWellFormed(v: string): boolean {
  return !LONE_SURROGATE.test(v);
}

/**
 * A check: well-formed UTF-16. A lone surrogate cannot be stored or sent as UTF-8: it
 * comes back as replacement characters, longer than the text that passed its bounds.
 */
export function wellFormed(message: string = illFormedMessage) {
  return (payload: StringPayload) => {
    if (isWellFormed(payload.value)) return;
    payload.issues.push({ code: 'custom', input: payload.value, continue: true, message });
  };
}

function bounded(s: z.ZodString, opts: Bounds): z.ZodString {
  s = s.check(wellFormed());
  if (opts.min !== undefined && opts.min > 0) s = s.check(minUnits(opts.min, opts.message));
  if (opts.max !== undefined) s = s.check(maxUnits(opts.max, opts.message));
  return s;
}

/** Well-formed text bounded in UTF-16 code units; every text field of a record is one. */
export function text(opts: Bounds = {}): z.ZodString {
  return bounded(z.string(), opts);
}

/** Text trimmed first; the rules apply to (and the value is) the trimmed text. */
export function trimmed(opts: Bounds = {}): z.ZodString {
  return bounded(z.string().trim(), opts);
}

/** A whole number in the exactly representable range of a double. */
export function int(opts: { min?: number; max?: number } = {}) {
  let s = z.int();
  if (opts.min !== undefined) s = s.min(opts.min);
  if (opts.max !== undefined) s = s.max(opts.max);
  return s;
}

export const Identifier = text({ min: 1, max: 64 });
export type Identifier = string;

/**
 * Orders ids as text, code unit by code unit (what `<` on strings does). Message ids grow
 * with time, so this is also their age order; read state and paging rely on it.
 */
export function compareIds(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export const Timestamp = z.int().min(0);
export type Timestamp = number;

export const Ok = z.object({ ok: z.literal(true) });
export type Ok = z.output<typeof Ok>;

// Decimal notation only: `Number('')` is 0 and `Number('0x10')` is 16, neither of which a
// member typed as a number.
const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

/**
 * A number that may arrive as URL query text: text is converted first, then `inner` checks
 * it. Numbers are accepted as they are, so a client can build a query from numbers.
 */
export function queryNumber<T extends z.ZodType<number, number>>(inner: T) {
  return z
    .union([z.number(), z.string()])
    .transform((v, ctx) => {
      if (typeof v === 'number') return v;
      const t = v.trim();
      if (DECIMAL.test(t)) return Number(t);
      ctx.issues.push({ code: 'custom', input: v, message: 'Een getal is nodig' });
      return z.NEVER;
    })
    .pipe(inner);
}

const TRUE_WORDS = new Set(['true', '1', 'yes', 'on', 'y', 'enabled']);
const FALSE_WORDS = new Set(['false', '0', 'no', 'off', 'n', 'disabled']);

/** A boolean that may arrive as query text, ignoring case. */
export const queryFlag = z.union([z.boolean(), z.string()]).transform((v, ctx) => {
  if (typeof v === 'boolean') return v;
  const w = v.toLowerCase();
  if (TRUE_WORDS.has(w)) return true;
  if (FALSE_WORDS.has(w)) return false;
  ctx.issues.push({ code: 'custom', input: v, message: 'Ja of nee is nodig' });
  return z.NEVER;
});
