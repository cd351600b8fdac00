import type { Play, StageState, User } from '@jabberden/contract';
import { countOf, durationInWords, joinNames } from '../../core/ui/media.ts';
import type { StageVolume } from '../host.ts';

// The stage area's rules, without a DOM: tabs, watchers, the scrubber's keys, the mute
// button and the "where you were" line.

export const FORMER_MEMBER = 'Voormalig lid';

export type RoomTab = 'queue' | 'comments';

/** Whether the stage has something to show tabs for: a current item or a queue. */
export const hasContent = (stage: StageState | null | undefined): boolean =>
  stage !== null && stage !== undefined && (stage.current !== null || stage.queue.length > 0);

/** The tabs a stage offers, in their order. */
export function offeredTabs(stage: StageState | null | undefined): RoomTab[] {
  if (!hasContent(stage)) return [];
  const source = stage!.current?.media.source;
  const tabs: RoomTab[] = [];
  if (source === 'dumpert' || source === 'youtube') tabs.push('comments');
  tabs.push('queue');
  return tabs;
}

/** The tooltip of the queue tab: "Wachtrij · 1 item" or "· {n} items". */
export const queueTip = (n: number): string => `Wachtrij · ${countOf(n, 'item', 'items')}`;

export interface WatcherView {
  shown: User[];
  more: number;
  label: string;
}

/** Up to three watchers in the service's order (ids not in the member list skipped), then the rest. */
export function watcherView(
  userIds: readonly string[],
  users: Readonly<Record<string, User>>,
): WatcherView {
  const known = userIds.map((id) => users[id]).filter((u): u is User => u !== undefined);
  const names = known.map((u) => u.displayName);
  return {
    shown: known.slice(0, 3),
    more: Math.max(0, known.length - 3),
    label:
      names.length === 0
        ? ''
        : `${joinNames(names)} ${names.length === 1 ? 'kijkt mee' : 'kijken mee'}`,
  };
}

export const SCRUB_SEND_DELAY_MS = 400;

/**
 * The value a key moves the scrubber to from the shown position, clamped to the item;
 * null for keys the scrubber does not take.
 */
export function scrubKey(key: string, shownMs: number, durationMs: number): number | null {
  let to: number;
  switch (key) {
    case 'ArrowLeft':
    case 'ArrowDown':
      to = shownMs - 5000;
      break;
    case 'ArrowRight':
    case 'ArrowUp':
      to = shownMs + 5000;
      break;
    case 'PageDown':
      to = shownMs - 30_000;
      break;
    case 'PageUp':
      to = shownMs + 30_000;
      break;
    case 'Home':
      to = 0;
      break;
    case 'End':
      to = Math.max(0, durationMs - 1000);
      break;
    default:
      return null;
  }
  return Math.min(durationMs, Math.max(0, to));
}

/** The scrubber's spoken value. */
export const spokenPosition = (positionMs: number, durationMs: number | null): string =>
  durationMs === null
    ? durationInWords(positionMs)
    : `${durationInWords(positionMs)} van ${durationInWords(durationMs)}`;

/** What the mute button leaves: volume 0 counts as muted, and unmuting raises 0 to a half. */
export function mutePressed(v: StageVolume): StageVolume {
  if (v.muted || v.volume === 0) return { muted: false, volume: v.volume === 0 ? 0.5 : v.volume };
  return { ...v, muted: true };
}

export const isSilent = (v: StageVolume): boolean => v.muted || v.volume === 0;

const END_TEXTS: Record<NonNullable<Play['end']>, string> = {
  finished: 'aan het eind',
  skipped: 'toen het werd overgeslagen',
  replaced: 'toen er iets anders opkwam',
  stopped: 'toen het podium leeg werd',
  idle: 'toen iedereen wegging',
  interrupted: 'toen de server stopte',
};

const WEEKDAYS = ['zondag', 'maandag', 'dinsdag', 'woensdag', 'donderdag', 'vrijdag', 'zaterdag'];
const MONTHS = ['jan', 'feb', 'mrt', 'apr', 'mei', 'jun', 'jul', 'aug', 'sep', 'okt', 'nov', 'dec'];

const dayStart = (at: number) => {
  const d = new Date(at);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
};

/** When, in local time: "vandaag", "gisteren", a weekday within the last week, else day and short month. */
export function whenWord(at: number, now: number): string {
  const days = Math.round((dayStart(now) - dayStart(at)) / 86_400_000);
  const d = new Date(at);
  if (days <= 0) return 'vandaag';
  if (days === 1) return 'gisteren';
  if (days < 7) return WEEKDAYS[d.getDay()]!;
  const base = `${d.getDate()} ${MONTHS[d.getMonth()]}`;
  return d.getFullYear() === new Date(now).getFullYear() ? base : `${base} ${d.getFullYear()}`;
}

/** The line under a play that can be resumed: when and how it ended, first letter capitalised. */
export function leftOffLine(play: Play, now: number): string {
  const when = whenWord(play.endedAt ?? play.startedAt, now);
  const parts = [when, ...(play.end ? [END_TEXTS[play.end]] : [])];
  const line = parts.join(', ');
  return line.charAt(0).toUpperCase() + line.slice(1);
}

/** "Er staat nog één item klaar" or "Er staan nog {n} items klaar". */
export const queuedLine = (n: number): string =>
  n === 1 ? 'Er staat nog één item klaar' : `Er staan nog ${n.toLocaleString('nl-NL')} items klaar`;

/** "{names} kijkt mee" / "kijken mee", or "Nog niemand kijkt mee". */
export const watchingLine = (label: string): string =>
  label === '' ? 'Nog niemand kijkt mee' : label;
