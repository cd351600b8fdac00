import type { Sound, Soundboard, VoiceParticipant } from '@jabberden/contract';
import { ApiError } from '../core/api/index.ts';
import { GENERIC_FAILURE } from '../core/ui/failure.ts';
import type { PlayRecord } from './player.ts';

// The soundboard's rules that need no screen: who hears what, which channel the
// section serves, search, and the texts that follow from a state.

type Rooms = Readonly<Record<string, readonly VoiceParticipant[]>>;

export type Listening =
  | { kind: 'offline' }
  | { kind: 'here'; deafened: boolean }
  | { kind: 'outside' }
  | { kind: 'elsewhere'; channelId: string };

export function roomOf(
  rooms: Rooms,
  userId: string,
): { channelId: string; entry: VoiceParticipant } | null {
  for (const [channelId, list] of Object.entries(rooms)) {
    const entry = list.find((p) => p.userId === userId);
    if (entry) return { channelId, entry };
  }
  return null;
}

export function listeningState(input: {
  ready: boolean;
  meId: string | null;
  rooms: Rooms;
  channelId: string;
}): Listening {
  if (!input.ready) return { kind: 'offline' };
  const mine = input.meId === null ? null : roomOf(input.rooms, input.meId);
  if (!mine) return { kind: 'outside' };
  if (mine.channelId === input.channelId) return { kind: 'here', deafened: mine.entry.deafened };
  return { kind: 'elsewhere', channelId: mine.channelId };
}

export type PadMode = 'off' | 'play' | 'preview';

export const padMode = (listening: Listening): PadMode =>
  listening.kind === 'offline' ? 'off' : listening.kind === 'here' ? 'play' : 'preview';

export interface HearingFacts {
  meId: string | null;
  connection: { phase: string; channelId?: string } | null;
  rooms: Rooms;
  engineDeafened: boolean;
}

/** Whether a sound played in a channel reaches this member's ears. */
export function canHear(facts: HearingFacts, channelId: string): boolean {
  const { meId, connection } = facts;
  if (meId === null || connection === null) return false;
  if (connection.phase !== 'connected' && connection.phase !== 'reconnecting') return false;
  if (connection.channelId !== channelId) return false;
  const entry = (facts.rooms[channelId] ?? []).find((p) => p.userId === meId);
  return entry !== undefined && !entry.deafened && !facts.engineDeafened;
}

/** The channel the section serves: the held voice channel, the member's room, else the open one. */
export function servedChannel(input: {
  held: string | null;
  meId: string | null;
  rooms: Rooms;
  open: string | null;
}): string | null {
  if (input.held !== null) return input.held;
  const mine = input.meId === null ? null : roomOf(input.rooms, input.meId);
  return mine?.channelId ?? input.open;
}

/** Text as search compares it: decomposed, without combining marks, lower-cased the Dutch way. */
export function foldText(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLocaleLowerCase('nl');
}

export interface BoardResults {
  board: Soundboard;
  sounds: Sound[];
}

/** The sounds of every board that match the query, per board in list order. */
export function searchSounds(boards: readonly Soundboard[], query: string): BoardResults[] {
  const trimmed = query.trim();
  const words = foldText(trimmed).split(/\s+/).filter(Boolean);
  if (words.length === 0) return [];
  const results: BoardResults[] = [];
  for (const board of boards) {
    const sounds = board.sounds.filter((s) => {
      if (s.emoji !== null && s.emoji === trimmed) return true;
      const name = foldText(s.name);
      return words.every((w) => name.includes(w));
    });
    if (sounds.length > 0) results.push({ board, sounds });
  }
  return results;
}

/** How long a pad shows a play: the sound's length, at least 2500 ms. */
export const PLAY_SHOWN_MIN_MS = 2500;

/** The play a pad shows now, if any. */
export function shownPlay(
  record: PlayRecord | undefined,
  channelId: string,
  now: number,
): PlayRecord | null {
  if (!record) return null;
  if (record.channelId !== null && record.channelId !== channelId) return null;
  const until = record.startedAt + Math.max(record.durationMs, PLAY_SHOWN_MIN_MS);
  return now >= record.startedAt && now < until ? record : null;
}

export const TEXTS = {
  section: 'Soundboard',
  loading: 'Soundboard laden',
  loadFailed: 'De soundboards laden niet. ',
  retry: 'Opnieuw proberen',
  makeBoard: 'Bord maken',
  manage: 'Borden en geluiden beheren',
  searchToggle: 'Zoek een geluid',
  searchPlaceholder: 'Zoeken in alle borden',
  searchLabel: 'Zoek een geluid in alle borden',
  board: 'Bord',
  closeBanner: 'Melding sluiten',
  addSound: 'Geluid toevoegen',
  volumeButton: 'Volume van de geluiden',
  volumePopover: 'Geluiden, alleen bij jou',
  volumeSlider: 'Volume van de geluiden, alleen bij jou',
  stopAll: 'Stop alles',
  previewItem: 'Voorbeluisteren',
  editItem: 'Aanpassen',
  deleteItem: 'Weggooien',
  offline: 'Geen verbinding met de server. Geluiden spelen weer zodra Jabberden terug is.',
  blocked: 'Deze app mag nog geen geluid maken, dus je mist de geluiden.',
  unblock: 'Geluid aan',
  deafened: 'Je staat op doof. De anderen horen je geluiden wel, jij niet.',
  elsewhere: 'Je zit in de spraak van een ander kanaal: hier hoor alleen jij wat je aanklikt.',
  outside: 'Alleen jij hoort de geluiden. Doe mee om ze samen te horen.',
  previewDeafened: 'Je staat op doof, dus voorbeluisteren heeft geen zin. Zet je geluid eerst aan.',
  previewFailed: 'Dit geluid wilde niet laden. Probeer het zo nog eens.',
  dropHere: 'Laat los om er een geluid van te maken',
  noBoards: (room: string) => `Nog geen geluiden in ${room}.`,
  noMatch: (query: string) => `Geen geluid dat ‘${query}’ heet.`,
  emptyBoard: (board: string) =>
    `‘${board}’ is nog stil. Sleep een audio- of videobestand hierheen, of kies er een.`,
  padsLabel: (board: string, everyChannel: boolean) =>
    `Geluiden op ${board}${everyChannel ? ', in elk kanaal' : ''}`,
  padPlay: (name: string) => `${name} afspelen voor iedereen`,
  padPreview: (name: string) => `${name} voorbeluisteren, alleen jij hoort het`,
  padStopPreview: (name: string) => `${name}: voorbeluisteren stoppen`,
  playedBy: ', net gespeeld door ',
  padMenu: (name: string) => `${name}: meer`,
  goTo: (channel: string) => `Naar #${channel}`,
  dropOn: (board: string) => `Het komt op ‘${board}’`,
} as const;

const PLAY_FAILURES: Readonly<Record<string, string>> = {
  not_in_voice:
    'Je zit niet in de spraak van dit kanaal. Ga erin om geluiden voor iedereen af te spelen.',
  rate_limited:
    'Even rustig aan: je speelde veel geluiden kort na elkaar. Over een paar seconden kan het weer.',
  not_found: 'Dit geluid is er niet meer. Iemand heeft het net weggegooid.',
};

/** The banner text for a play the service refused or that did not reach it. */
export function playFailureText(error: unknown): string {
  if (!(error instanceof ApiError)) return GENERIC_FAILURE;
  return PLAY_FAILURES[error.code] ?? error.message;
}

/** "#name" of the channel, or "dit kanaal" when it has no name to show. */
export const roomName = (name: string | null | undefined): string =>
  name ? `#${name}` : 'dit kanaal';

/** A board as the board choice lists it. */
export const boardLabel = (board: Pick<Soundboard, 'emoji' | 'name' | 'channelId'>): string =>
  `${board.emoji ? `${board.emoji} ` : ''}${board.name}${board.channelId === null ? ' · alle kanalen' : ''}`;

/** The search toggle shows from this many sounds over all boards. */
export const SEARCH_FROM_SOUNDS = 16;

/** The pad the arrow keys move to, in a grid of `columns`; null stays put. */
export function padMove(key: string, index: number, count: number, columns: number): number | null {
  const step =
    key === 'ArrowLeft'
      ? -1
      : key === 'ArrowRight'
        ? 1
        : key === 'ArrowUp'
          ? -columns
          : key === 'ArrowDown'
            ? columns
            : 0;
  if (step === 0) return null;
  const next = index + step;
  return next >= 0 && next < count ? next : null;
}
