import type { User } from '@jabberden/contract';

// Completing "@name" while typing: where a mention is being typed, who it may
// mean, and what choosing one does to the text.

export interface MentionMatch {
  /** Index of the "@". */
  start: number;
  /** What follows the "@" up to the caret, lowered. */
  query: string;
}

// Not directly after a letter, digit, underscore or "@" (as inside an e-mail address).
const TYPING_MENTION = /(?:^|[^\p{L}\p{Nd}_@])@([A-Za-z0-9_.-]{0,24})$/u;

export function matchMention(text: string, caret: number): MentionMatch | null {
  const before = text.slice(0, caret);
  const m = TYPING_MENTION.exec(before);
  if (!m) return null;
  const query = m[1]!;
  return { start: caret - query.length - 1, query: query.toLowerCase() };
}

export const MENTION_LIMIT = 6;
const collator = new Intl.Collator('nl', { sensitivity: 'base' });

/** 0: the username starts with it; 1: a word of the display name does; 2: the username holds it. */
function rankOf(user: User, query: string): number | null {
  const username = user.username.toLowerCase();
  if (username.startsWith(query)) return 0;
  const words = user.displayName.toLowerCase().split(/\s+/);
  if (words.some((w) => w !== '' && w.startsWith(query))) return 1;
  if (username.includes(query)) return 2;
  return null;
}

export function mentionCandidatesFor(users: Iterable<User>, query: string): User[] {
  const ranked: { user: User; rank: number }[] = [];
  for (const user of users) {
    if (user.disabled) continue;
    const rank = rankOf(user, query);
    if (rank !== null) ranked.push({ user, rank });
  }
  ranked.sort(
    (a, b) => a.rank - b.rank || collator.compare(a.user.displayName, b.user.displayName),
  );
  return ranked.slice(0, MENTION_LIMIT).map((r) => r.user);
}

export interface Inserted {
  text: string;
  caret: number;
}

/** "@", the username and one space replace the typed mention; a space right after goes. */
export function insertMention(
  text: string,
  caret: number,
  match: MentionMatch,
  username: string,
): Inserted {
  const head = text.slice(0, match.start) + '@' + username + ' ';
  let tail = text.slice(caret);
  if (tail.startsWith(' ')) tail = tail.slice(1);
  return { text: head + tail, caret: head.length };
}

/** The highlight after an arrow key, wrapping at both ends; -1 is "none yet". */
export function moveHighlight(current: number, count: number, step: 1 | -1): number {
  if (count === 0) return -1;
  if (current < 0) return step === 1 ? 0 : count - 1;
  return (current + step + count) % count;
}
