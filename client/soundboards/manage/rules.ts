import {
  limits,
  normaliseEmoji,
  type Sound,
  type SoundChangeBody,
  type Soundboard,
} from '@jabberden/contract';
import { TEXTS } from '../rules.ts';

// The rules of managing boards and sounds that need no screen: groups and their
// order, what a form sends, the emoji field, and texts that follow from counts.

/** The emoji the picker offers, in its order. */
export const PICKER_EMOJI = [
  ...'⚡😂🤣😱💀🤡🙈😬🥳😎🤌👏🙏💩🔥💥💨🚨📢📯🔔🎺🥁🎸🎤🎉🍺🍻🥂🍷🚽🐔🐄🐷🐑🦆🐸🐒🐺👻🤖⚽🏆⏰❌✅❓💤',
] as readonly string[];

export type Group = 'channel' | 'every';

export const groupOf = (board: Pick<Soundboard, 'channelId'>): Group =>
  board.channelId === null ? 'every' : 'channel';

export function groups(boards: readonly Soundboard[]): Record<Group, Soundboard[]> {
  return {
    channel: boards.filter((b) => b.channelId !== null),
    every: boards.filter((b) => b.channelId === null),
  };
}

/** The board the dialog shows: the chosen one while it is there, else the first. */
export function shownBoard(
  boards: readonly Soundboard[],
  chosen: string | null,
): Soundboard | null {
  return boards.find((b) => b.id === chosen) ?? boards[0] ?? null;
}

/** The position a move up (-1) or down (+1) sends, or null at the end of the group. */
export function movedPosition(
  boards: readonly Soundboard[],
  board: Soundboard,
  step: -1 | 1,
): number | null {
  const group = groups(boards)[groupOf(board)];
  const index = group.findIndex((b) => b.id === board.id);
  if (index < 0) return null;
  const next = index + step;
  return next >= 0 && next < group.length ? next : null;
}

export const groupFull = (boards: readonly Soundboard[], group: Group): boolean =>
  groups(boards)[group].length >= limits.soundboardsPerChannel;

export const boardFull = (board: Pick<Soundboard, 'sounds'> | null | undefined): boolean =>
  board !== null && board !== undefined && board.sounds.length >= limits.soundsPerBoard;

export function countText(n: number): string {
  if (n === 0) return 'Nog leeg';
  return n === 1 ? '1 geluid' : `${n} geluiden`;
}

/** A sound's length in lists: 1234 ms is "1,2 s". */
export function lengthText(ms: number): string {
  return `${(Math.round(ms / 100) / 10).toFixed(1).replace('.', ',')} s`;
}

export function deleteBoardText(count: number): string {
  if (count === 0) return 'Het bord is leeg, dus er gaat verder niets mee.';
  return `${countText(count)} ${count === 1 ? 'gaat' : 'gaan'} mee, voor iedereen. Dat is niet terug te draaien.`;
}

/** The first grapheme of typed text that is a reaction emoji, in its accepted form. */
export function typedEmoji(text: string): string | null {
  const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
  for (const { segment } of segmenter.segment(text)) {
    const emoji = normaliseEmoji(segment);
    if (emoji !== null) return emoji;
  }
  return null;
}

export interface SoundFormValues {
  name: string;
  emoji: string | null;
  /** percent, 0 to 200 */
  volume: number;
  soundboardId: string;
}

/** What the sound form sends: only what changed; an empty body sends nothing. */
export function soundChanges(sound: Sound, values: SoundFormValues): SoundChangeBody {
  const body: SoundChangeBody = {};
  const name = values.name.trim();
  if (name !== sound.name) body.name = name;
  if (values.emoji !== sound.emoji) body.emoji = values.emoji as SoundChangeBody['emoji'];
  const volume = values.volume / 100;
  if (Math.round(sound.volume * 100) !== values.volume) body.volume = volume;
  if (values.soundboardId !== sound.soundboardId) body.soundboardId = values.soundboardId;
  return body;
}

export const volumePercent = (volume: number): number => Math.round(volume * 100);

export const MANAGE_TEXTS = {
  title: 'Borden en geluiden',
  description: (room: string) => `De borden van ${room}, en die in elk kanaal staan.`,
  loadFailed: 'De borden laden niet',
  retry: TEXTS.retry,
  boards: 'Borden',
  boardsLoading: 'Borden laden',
  everyChannel: 'Alle kanalen',
  emptyGroup: 'Nog geen.',
  newBoard: 'Nieuw bord',
  noBoards: 'Nog geen borden',
  noBoardsBody: 'Een bord is een stapel geluiden. Maak er een en zet er het eerste geluid op.',
  makeBoard: TEXTS.makeBoard,
  inEvery: ' · in elk kanaal',
  onlyHere: ' · alleen in dit kanaal',
  up: 'Bord omhoog',
  down: 'Bord omlaag',
  editBoard: 'Bord aanpassen',
  deleteBoard: 'Bord weggooien',
  addSound: TEXTS.addSound,
  emptyBoard: 'Dit bord is nog stil',
  emptyBoardBody: 'Sleep een audio- of videobestand hierheen, of kies er een.',
  dropHere: TEXTS.dropHere,
  dropOn: TEXTS.dropOn,
  preview: (name: string) => `${name} voorbeluisteren`,
  edit: (name: string) => `${name} aanpassen`,
  delete: (name: string) => `${name} weggooien`,
  back: (board: string | null) => (board === null ? 'Terug' : `Terug naar ‘${board}’`),
  gone: 'Dat is er niet meer',
  goneBody: 'Iemand anders heeft het net weggegooid.',
  newBoardTitle: 'Nieuw bord',
  newBoardDescription: 'Een bord is een stapel geluiden. Iedereen kan er geluiden op zetten.',
  name: 'Naam',
  namePlaceholder: 'Klassiekers',
  for: 'Voor',
  onlyChannel: (name: string | null) => (name ? `Alleen #${name}` : 'Alleen dit kanaal'),
  everyChannelHint: 'Het bord staat in elk kanaal.',
  channelFull: `Dit kanaal heeft al ${limits.soundboardsPerChannel} borden. Gooi er een weg, of maak er een voor alle kanalen.`,
  everyFull: `Er zijn al ${limits.soundboardsPerChannel} borden voor alle kanalen. Gooi er een weg, of maak er een voor dit kanaal.`,
  cancel: 'Laat maar',
  save: 'Opslaan',
  make: 'Maken',
  boardNoName: 'Geef het bord een naam.',
  boardMade: (name: string) => `Bord ‘${name}’ gemaakt`,
  boardDeleted: (name: string) => `Bord ‘${name}’ weggegooid`,
  soundTitle: 'Geluid aanpassen',
  soundNoName: 'Een geluid zonder naam vindt niemand terug.',
  volume: 'Volume',
  volumeHint: 'Voor iedereen: zo hard klinkt dit geluid ten opzichte van de rest.',
  volumeLabel: 'Volume van dit geluid',
  listen: 'Luister',
  listenFailed: TEXTS.previewFailed,
  listenDeafened: TEXTS.previewDeafened,
  board: TEXTS.board,
  targetFull: `Dat bord is vol: er passen ${limits.soundsPerBoard} geluiden op.`,
  moved: (name: string, board: string) => `‘${name}’ staat nu op ‘${board}’`,
  confirmDelete: (name: string) => `‘${name}’ weggooien?`,
  deleteSoundBody:
    'Het geluid verdwijnt van het bord, voor iedereen. Dat is niet terug te draaien.',
  throwAway: 'Weggooien',
  emojiTitle: 'Kies een emoji',
  emojiButton: (emoji: string | null) => (emoji ? `Emoji: ${emoji}` : 'Emoji kiezen'),
  emojiField: 'Of typ of plak er een',
  emojiFieldLabel: 'Of typ of plak een emoji',
  noEmoji: 'Geen',
} as const;
