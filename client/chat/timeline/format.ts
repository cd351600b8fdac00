import type { Message, ReplyPreview } from '@jabberden/contract';
import { FORMER_MEMBER } from '../../core/members/names.ts';

// Dutch wording of the timeline: days, times, sizes, durations, system entries and reply lines.
// All times are local.

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Two-digit hours and minutes. */
export function clockTime(at: number): string {
  const d = new Date(at);
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

const weekdayDayMonth = new Intl.DateTimeFormat('nl-NL', {
  weekday: 'long',
  day: 'numeric',
  month: 'long',
});
const weekdayDayMonthYear = new Intl.DateTimeFormat('nl-NL', {
  weekday: 'long',
  day: 'numeric',
  month: 'long',
  year: 'numeric',
});

/** The local calendar day, as a key that two times of one day share. */
export function dayKey(at: number): string {
  const d = new Date(at);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
}

/** "Vandaag", "Gisteren", else weekday, day and month, with the year when it is not this year. */
export function dayLabel(at: number, now: number): string {
  if (dayKey(at) === dayKey(now)) return 'Vandaag';
  const yesterday = new Date(now);
  yesterday.setDate(yesterday.getDate() - 1);
  if (dayKey(at) === dayKey(yesterday.getTime())) return 'Gisteren';
  const sameYear = new Date(at).getFullYear() === new Date(now).getFullYear();
  return (sameYear ? weekdayDayMonth : weekdayDayMonthYear).format(at);
}

const dayMonthYear = new Intl.DateTimeFormat('nl-NL', {
  day: 'numeric',
  month: 'long',
  year: 'numeric',
});

/** "{date} om {hh:mm}", the date written out with its year. */
export function fullTime(at: number): string {
  return `${dayMonthYear.format(at)} om ${clockTime(at)}`;
}

/** m:ss, or from one hour on h:mm:ss. */
export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${pad2(m)}:${pad2(s)}` : `${m}:${pad2(s)}`;
}

export interface Size {
  width: number;
  height: number;
}

export const SINGLE_IMAGE_BOX: Size = { width: 400, height: 320 };
export const UNKNOWN_IMAGE_SIZE: Size = { width: 320, height: 240 };
export const VIDEO_BOX: Size = { width: 480, height: 320 };
export const GRID_CELL_PX = 160;

/** Fits a size into a box keeping its aspect ratio, never enlarging; unknown sizes take 320 by 240. */
export function fitInto(width: number | null, height: number | null, box: Size): Size {
  if (width === null || height === null || width <= 0 || height <= 0) return UNKNOWN_IMAGE_SIZE;
  const scale = Math.min(1, box.width / width, box.height / height);
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

/** Two columns for two or four images, three otherwise. */
export const gridColumns = (count: number): number => (count === 2 || count === 4 ? 2 : 3);

/** A run of text, emphasised or not. */
export type TextPart = string | { em: string };

export const SOMETHING_HAPPENED = 'Er gebeurde iets in dit kanaal.';
export const UNTITLED = 'Zonder titel';

/** The one line of a system entry. */
export function systemLine(message: Message, nameOf: (userId: string) => string): TextPart[] {
  const event = message.system;
  if (event?.type === 'member.joined') return [{ em: nameOf(event.userId) }, ' is erbij gekomen.'];
  if (event?.type === 'stage.started') {
    const title = event.media.title.trim() === '' ? UNTITLED : event.media.title;
    return event.userId === null
      ? [{ em: title }, ' staat op het podium.']
      : [{ em: nameOf(event.userId) }, ' zette ', { em: title }, ' op het podium.'];
  }
  return [message.content.trim() === '' ? SOMETHING_HAPPENED : message.content];
}

export interface ReplyLine {
  /** The author's name, absent for a deleted message. */
  name: string | null;
  text: string;
  label: string;
}

/** The line above a reply that leads to the message it answers. */
export function replyLine(reply: ReplyPreview, nameOf: (userId: string) => string): ReplyLine {
  if (reply.deleted)
    return {
      name: null,
      text: 'Antwoord op een verwijderd bericht',
      label: 'Naar het verwijderde bericht',
    };
  const name = reply.authorId === null ? FORMER_MEMBER : nameOf(reply.authorId);
  return {
    name,
    text: reply.excerpt === '' ? 'een bijlage' : reply.excerpt,
    label: `Naar het bericht van ${name}`,
  };
}

/** The badge of "Naar het nieuwste". */
export const newerBadge = (count: number): string | null =>
  count <= 0 ? null : count === 1 ? '1 nieuw bericht' : `${count} nieuwe berichten`;
