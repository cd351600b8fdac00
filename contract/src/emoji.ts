// Reaction emoji: exactly one emoji of the Unicode RGI set. The emoji data comes from
// emoji-regex; it also matches the unqualified text forms (such as U+263A without
// VS16), so where the engine knows the RGI_Emoji property it must agree as well.
import emojiRegex from 'emoji-regex';
import { z } from 'zod';
import { text } from './schema.ts';

// The pattern is written for non-Unicode mode (surrogate pairs spelled out).
const whole = new RegExp(`^(?:${emojiRegex().source})$`);

function makeRgi(): RegExp | null {
  try {
    return new RegExp('^\\p{RGI_Emoji}$', 'v');
  } catch {
    return null;
  }
}
const rgi = makeRgi();

function isRgiEmoji(s: string): boolean {
  // The engine's property test is cheap and refuses most non-emoji first.
  return (rgi === null || rgi.test(s)) && whole.test(s);
}

// Few distinct emoji are ever used, and a miss of the large pattern costs tens of µs:
// remember answers (bounded, so hostile input cannot grow it without end).
const remembered = new Map<string, string | null>();
const REMEMBER_MAX = 4096;

const VS16 = '\uFE0F';

/**
 * The accepted form of a reaction emoji, or null when the text is not one RGI emoji.
 * A single code point that needs VS16 to be an emoji gets it appended.
 */
export function normaliseEmoji(input: string): string | null {
  if (input.length > 64) return null;
  const known = remembered.get(input);
  if (known !== undefined) return known;
  const answer = decide(input);
  if (remembered.size >= REMEMBER_MAX) remembered.clear();
  remembered.set(input, answer);
  return answer;
}

function decide(input: string): string | null {
  const cp = input.codePointAt(0);
  if (cp !== undefined && String.fromCodePoint(cp).length === input.length) {
    const withVs = input + VS16;
    if (!isRgiEmoji(input) && isRgiEmoji(withVs)) return withVs;
  }
  return isRgiEmoji(input) ? input : null;
}

const emojiMessage = 'Dat is geen emoji die Jabberden kent.';

/** Text 1 to 32 long holding one RGI emoji; the parsed value is its accepted form. */
export const ReactionEmoji = text({ min: 1, max: 32 }).transform((s, ctx) => {
  const n = normaliseEmoji(s);
  if (n === null) {
    ctx.issues.push({ code: 'custom', input: s, message: emojiMessage });
    return z.NEVER;
  }
  return n;
});
