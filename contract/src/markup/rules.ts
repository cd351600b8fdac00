// Character classes and value rules the markup parser relies on.
import { mentionCandidates } from '../media.ts';

/** The longest URL that becomes a link. */
export const MAX_LINK_URL = 2000;

/**
 * True for a URL the client may show as a link: at most 2000 characters, parseable, HTTPS, and
 * without a user name or password (those are a classic way to disguise the real host).
 */
export function isSafeLinkUrl(url: string): boolean {
  if (url.length > MAX_LINK_URL || !/^https:\/\//i.test(url)) return false;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  return parsed.protocol === 'https:' && parsed.username === '' && parsed.password === '';
}

/**
 * Usernames a typed mention name may mean, in order (the contract's candidate rule: the name
 * lowered, then without a trailing run of points, underscores and hyphens; valid ones only).
 * `typed` is one name as the markup scanner matched it, so the contract sees exactly one match.
 */
export function candidatesOf(typed: string): string[] {
  return mentionCandidates('@' + typed)[0] ?? [];
}

// --- character classes (by UTF-16 code unit, with astral letters handled) ---

const LETTER_OR_DIGIT = /^[\p{L}\p{Nd}]$/u;

function isAsciiAlnum(c: number): boolean {
  return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
}

/** A letter or digit in any script at index i (the whole code point when it is a pair). */
export function isLetterOrDigitAt(text: string, i: number): boolean {
  if (i < 0 || i >= text.length) return false;
  const c = text.charCodeAt(i);
  if (c < 128) return isAsciiAlnum(c);
  const cp = text.codePointAt(i);
  return cp !== undefined && LETTER_OR_DIGIT.test(String.fromCodePoint(cp));
}

/** A letter or digit in any script just before index i. */
export function isLetterOrDigitBefore(text: string, i: number): boolean {
  if (i <= 0) return false;
  const c = text.charCodeAt(i - 1);
  if (c < 128) return isAsciiAlnum(c);
  // A low surrogate: look at the whole pair.
  if (c >= 0xdc00 && c <= 0xdfff && i >= 2) {
    const hi = text.charCodeAt(i - 2);
    if (hi >= 0xd800 && hi <= 0xdbff) return isLetterOrDigitAt(text, i - 2);
  }
  return LETTER_OR_DIGIT.test(text[i - 1] ?? '');
}

/** White space as JavaScript's \s knows it. */
export function isWhite(c: number): boolean {
  if (c <= 32) return c === 32 || (c >= 9 && c <= 13);
  if (c < 0xa0) return false;
  return (
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

/** First character of a typed mention name: ASCII letter or digit. */
export function isNameStart(c: number): boolean {
  return isAsciiAlnum(c);
}

/** Later characters of a typed mention name. */
export function isNameChar(c: number): boolean {
  return isAsciiAlnum(c) || c === 95 /* _ */ || c === 46 /* . */ || c === 45; /* - */
}
