import { MessageSearchQuery, type MessageSearchResults } from '@jabberden/contract';
import { clockTime } from '../timeline/format.ts';
import type { SearchScope } from './store.ts';

// The search panel's rules: when a term searches, what a page asks for, what is marked in a
// result and how its time reads.

export const SEARCH_DELAY_MS = 300;
export const SEARCH_FRESH_MS = 30_000;
/** The service's shortest term; shorter ones are never sent. */
export const TERM_MIN: number = MessageSearchQuery.shape.q.minLength ?? 2;

export const SEARCH_TEXTS = {
  panel: 'Zoeken in berichten',
  heading: 'Zoeken',
  close: 'Zoeken sluiten',
  placeholder: 'Zoek een woord, een naam, een link',
  field: 'Zoek in berichten',
  all: 'Overal',
  results: 'Zoekresultaten',
  hintTitle: 'Zoek in berichten',
  hint: 'Typ minstens twee tekens. Je vindt berichten in dit kanaal, of overal.',
  loading: 'Zoeken',
  failedTitle: 'Zoeken lukt nu niet',
  retry: 'Opnieuw proberen',
  noneTitle: 'Niks gevonden',
  more: 'Meer laden',
  attachment: 'Een bijlage',
} as const;

export const scopeLabel = (channelName: string) => `In #${channelName}`;

/** The text of the field as a search term: trimmed, or null while too short to search. */
export function searchTerm(text: string): string | null {
  const term = text.trim();
  return term.length >= TERM_MIN ? term : null;
}

export interface SearchInput {
  query: { q: string; channelId?: string; before?: string };
}

/** The first page's input; the scope `all` sends no channel. */
export function firstPage(term: string, scope: SearchScope, channelId: string): SearchInput {
  return { query: scope === 'channel' ? { q: term, channelId } : { q: term } };
}

/** The page after `last`: from its last result on, while the service says there is more. */
export function nextPage(last: MessageSearchResults, lastInput: SearchInput): SearchInput | null {
  const final = last.results[last.results.length - 1];
  if (!last.hasMore || !final) return null;
  return { query: { ...lastInput.query, before: final.id } };
}

export function noResultsText(term: string, scope: SearchScope, channelName: string): string {
  return scope === 'all'
    ? `Geen berichten met ‘${term}’.`
    : `Geen berichten met ‘${term}’ in #${channelName}.`;
}

export interface Piece {
  text: string;
  marked: boolean;
}

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** `text` cut into pieces, every occurrence of a term's word (two characters or more) marked, case ignored. */
export function highlight(text: string, term: string): Piece[] {
  const words = [...new Set(term.split(/\s+/).filter((w) => w.length >= TERM_MIN))];
  if (words.length === 0 || text === '') return text === '' ? [] : [{ text, marked: false }];
  // Longer words first, so a word inside another does not cut the longer match short.
  words.sort((a, b) => b.length - a.length);
  const pattern = new RegExp(words.map(escape).join('|'), 'gi');
  const pieces: Piece[] = [];
  let at = 0;
  for (const match of text.matchAll(pattern)) {
    const start = match.index;
    if (start > at) pieces.push({ text: text.slice(at, start), marked: false });
    pieces.push({ text: match[0], marked: true });
    at = start + match[0].length;
  }
  if (at < text.length) pieces.push({ text: text.slice(at), marked: false });
  return pieces;
}

const MONTHS = [
  'jan.',
  'feb.',
  'mrt.',
  'apr.',
  'mei',
  'jun.',
  'jul.',
  'aug.',
  'sep.',
  'okt.',
  'nov.',
  'dec.',
];

const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() &&
  a.getMonth() === b.getMonth() &&
  a.getDate() === b.getDate();

/** "14:05", "gisteren 14:05", "3 mrt. 14:05", "3 mrt. 2025 14:05" (local time). */
export function resultTime(at: number, now: number): string {
  const when = new Date(at);
  const today = new Date(now);
  const time = clockTime(at);
  if (sameDay(when, today)) return time;
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (sameDay(when, yesterday)) return `gisteren ${time}`;
  const day = `${when.getDate()} ${MONTHS[when.getMonth()]}`;
  return when.getFullYear() === today.getFullYear()
    ? `${day} ${time}`
    : `${day} ${when.getFullYear()} ${time}`;
}

interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** Ctrl+F, on macOS Cmd+F, without Shift or Alt. */
export function isSearchKey(e: KeyLike, mac: boolean): boolean {
  if (e.key.toLowerCase() !== 'f' || e.shiftKey || e.altKey) return false;
  return mac ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
}

export const searchKeyHint = (mac: boolean) => (mac ? '⌘F' : 'Ctrl+F');
