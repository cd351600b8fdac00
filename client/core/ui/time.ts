import { useEffect, useState } from 'react';
import { serverNow } from '../gateway/index.ts';

// Dutch time wording, and the service clock's time for relative times on screen.

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

const ago = new Intl.RelativeTimeFormat('nl', { numeric: 'auto' });
const ahead = new Intl.RelativeTimeFormat('nl', { numeric: 'always' });
const dayMonth = new Intl.DateTimeFormat('nl', { day: 'numeric', month: 'short' });
const dayMonthYear = new Intl.DateTimeFormat('nl', {
  day: 'numeric',
  month: 'short',
  year: 'numeric',
});
const dayMonthTime = new Intl.DateTimeFormat('nl', {
  day: 'numeric',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
});

/** Day and short month, with the year only when it is not the year of `now`. */
export function shortDate(at: number, now: number): string {
  const sameYear = new Date(at).getFullYear() === new Date(now).getFullYear();
  return (sameYear ? dayMonth : dayMonthYear).format(at);
}

/** Day, short month, hours and minutes. */
export function dateTime(at: number): string {
  return dayMonthTime.format(at);
}

/**
 * How long ago: "zojuist" under a minute, then whole minutes, hours or days
 * ("gisteren" for one day), and from seven days on the date itself.
 */
export function relativeAgo(at: number, now: number): string {
  const past = Math.max(0, now - at);
  if (past < MINUTE) return 'zojuist';
  if (past < HOUR) return ago.format(-Math.floor(past / MINUTE), 'minute');
  if (past < DAY) return ago.format(-Math.floor(past / HOUR), 'hour');
  if (past < 7 * DAY) return ago.format(-Math.floor(past / DAY), 'day');
  return shortDate(at, now);
}

/** "over 5 uur", "over 3 dagen": whole units, rounded down. */
export function relativeAhead(amount: number, unit: 'hour' | 'day'): string {
  return ahead.format(amount, unit);
}

export const TIME = { MINUTE, HOUR, DAY } as const;

/**
 * The service clock's time at this render; the screen renders again every
 * `everyMs` so relative times move on.
 */
export function useNow(everyMs = 60_000): number {
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((t) => t + 1), everyMs);
    return () => clearInterval(timer);
  }, [everyMs]);
  return serverNow();
}
