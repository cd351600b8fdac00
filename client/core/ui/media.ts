import type { MediaItem } from '@jabberden/contract';

// Display helpers for media, shared by the stage and the library: source names,
// durations as a clock and in words, and names joined the Dutch way.

export const SOURCE_NAMES: Readonly<Record<MediaItem['source'], string>> = Object.freeze({
  dumpert: 'Dumpert',
  youtube: 'YouTube',
  soundcloud: 'SoundCloud',
  spotify: 'Spotify',
});

const pad2 = (n: number) => String(n).padStart(2, '0');

/** m:ss, or h:mm:ss from one hour on. */
export function clockDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${pad2(m)}:${pad2(s)}` : `${m}:${pad2(s)}`;
}

/** Names joined with ", " and " en " before the last. */
export function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? '';
  return `${names.slice(0, -1).join(', ')} en ${names[names.length - 1]}`;
}

/** A duration in words: "1 minuut en 5 seconden"; the seconds stay when all parts are zero. */
export function durationInWords(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const parts: string[] = [];
  if (h > 0) parts.push(`${h} uur`);
  if (m > 0) parts.push(m === 1 ? '1 minuut' : `${m} minuten`);
  if (s > 0 || parts.length === 0) parts.push(s === 1 ? '1 seconde' : `${s} seconden`);
  return joinNames(parts);
}

/** A count with its noun, singular for exactly one, in Dutch number formatting. */
export function countOf(n: number, one: string, many: string): string {
  return `${n.toLocaleString('nl-NL')} ${n === 1 ? one : many}`;
}
