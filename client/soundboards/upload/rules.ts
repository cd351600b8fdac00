import { limits } from '@jabberden/contract';
import { MANAGE_TEXTS } from '../manage/rules.ts';

// The rules of making a sound from a file that need no screen: what a file may be,
// the rate it is read at, its peaks, the piece that is kept and how times are written.

export type SourceProblem =
  | { kind: 'too_large'; bytes: number }
  | { kind: 'not_media' }
  | { kind: 'too_long'; durationMs: number }
  | { kind: 'no_audio' }
  | { kind: 'undecodable' };

/** A reading that ends with a problem the member can act on. */
export class SourceError extends Error {
  constructor(readonly problem: SourceProblem) {
    super(problem.kind);
    this.name = 'SourceError';
  }
}

export interface Selection {
  startMs: number;
  endMs: number;
}

const MIB = 1048576;
/** The decoded preview stays within this many bytes (two channels of 4-byte samples). */
const PREVIEW_BUDGET = 67108864;
const SILENT_PEAK = 0.001;
const PEAKS_PER_SECOND = 200;
/** Sources up to this long start with all of it selected, longer ones with the first part. */
const FIRST_PIECE_MS = 10_000;

/** The problem a file has before anything of it is read, or null. */
export function fileProblem(file: { size: number; type: string }): SourceProblem | null {
  if (file.size > limits.soundUploadMaxBytes) return { kind: 'too_large', bytes: file.size };
  const type = file.type.toLowerCase();
  if (type && !type.startsWith('audio/') && !type.startsWith('video/'))
    return { kind: 'not_media' };
  return null;
}

/** The sample rate a source is decoded at for the preview, from its probed length. */
export function previewRate(durationMs: number | null | undefined): number {
  if (durationMs === null || durationMs === undefined) return 16000;
  if (!Number.isFinite(durationMs) || durationMs <= 0) return 16000;
  const rate = Math.floor(PREVIEW_BUDGET / ((durationMs / 1000) * 2 * 4) / 1000) * 1000;
  return Math.min(48000, Math.max(8000, rate));
}

/** Below this rate the preview sounds duller than the sound the service makes. */
export const FULL_QUALITY_RATE = 32000;

/** The peak envelope, 200 values a second over all channels, and whether all of it is silent. */
export function peakEnvelope(
  channels: readonly Float32Array[],
  rate: number,
): { peaks: Float32Array; silent: boolean } {
  const frames = channels[0]?.length ?? 0;
  const bucket = Math.max(1, Math.round(rate / PEAKS_PER_SECOND));
  const peaks = new Float32Array(Math.ceil(frames / bucket));
  for (const data of channels) {
    for (let i = 0; i < frames; i++) {
      const v = Math.abs(data[i]!);
      const b = (i / bucket) | 0;
      if (v > peaks[b]!) peaks[b] = v;
    }
  }
  let silent = true;
  for (const p of peaks) if (p >= SILENT_PEAK) silent = false;
  return { peaks, silent };
}

export function initialSelection(durationMs: number): Selection {
  const d = Math.max(0, Math.floor(durationMs));
  return { startMs: 0, endMs: d <= limits.soundMaxDurationMs ? d : FIRST_PIECE_MS };
}

/** The shortest piece: 100 ms, or the whole of a shorter source. */
export const minPieceMs = (durationMs: number): number => Math.min(100, durationMs);

const clamp = (v: number, low: number, high: number) => Math.min(high, Math.max(low, v));

export function moveStart(sel: Selection, v: number, durationMs: number): Selection {
  const low = Math.max(0, sel.endMs - limits.soundMaxDurationMs);
  const high = sel.endMs - minPieceMs(durationMs);
  return { startMs: Math.round(clamp(v, low, high)), endMs: sel.endMs };
}

export function moveEnd(sel: Selection, v: number, durationMs: number): Selection {
  const low = sel.startMs + minPieceMs(durationMs);
  const high = Math.min(durationMs, sel.startMs + limits.soundMaxDurationMs);
  return { startMs: sel.startMs, endMs: Math.round(clamp(v, low, high)) };
}

/** The selection a region drawn on the waveform from `a` to `b` seconds makes. */
export function regionSelection(a: number, b: number, durationMs: number): Selection {
  let s = Math.round(clamp(a * 1000, 0, durationMs));
  let e = Math.round(clamp(b * 1000, 0, durationMs));
  if (e < s) [s, e] = [e, s];
  const m = minPieceMs(durationMs);
  if (e - s > limits.soundMaxDurationMs) e = s + limits.soundMaxDurationMs;
  if (e - s < m) {
    e = Math.min(durationMs, s + m);
    s = e - m;
  }
  return { startMs: s, endMs: e };
}

const two = (n: number) => String(n).padStart(2, '0');

function clock(totalSeconds: number): string {
  const h = Math.floor(totalSeconds / 3600);
  const m = Math.floor((totalSeconds % 3600) / 60);
  const s = totalSeconds % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/** A time as the fields Begin and Einde show it: 83450 ms is 1:23,5. */
export function fieldTime(ms: number): string {
  const tenths = Math.round(ms / 100);
  return `${clock(Math.floor(tenths / 10))},${tenths % 10}`;
}

/** A length in whole seconds: 754000 ms is 12:34. */
export function clockLength(ms: number): string {
  return clock(Math.round(ms / 1000));
}

const decimal = (n: number, digits: number) => n.toFixed(digits).replace('.', ',');

/** The piece's length beside the fields: "2,5 s van hooguit 30 s". */
export function pieceLength(ms: number): string {
  return `${decimal(ms / 1000, 1)} s\u00a0van hooguit ${limits.soundMaxDurationMs / 1000} s`;
}

const TIME = /^\s*(?:(?:(\d+):)?(\d+):)?(\d+)(?:[.,](\d{1,3}))?\s*$/;

/** What a member typed in a time field, in ms; null when it is not a time. */
export function parseTime(text: string): number | null {
  const match = TIME.exec(text);
  if (!match) return null;
  const [, hours, minutes, seconds, fraction] = match;
  const h = hours === undefined ? 0 : Number(hours);
  const m = minutes === undefined ? 0 : Number(minutes);
  const s = Number(seconds);
  if (minutes !== undefined && s >= 60) return null;
  if (hours !== undefined && m >= 60) return null;
  const part = fraction === undefined ? 0 : Math.round(Number(`0.${fraction}`) * 1000);
  return ((h * 60 + m) * 60 + s) * 1000 + part;
}

/** A name for the sound from its file's name: mijn_geluid--final.mp3 is "mijn geluid final". */
export function defaultName(fileName: string): string {
  const bare = fileName.replace(/\.[^.]*$/, '');
  const spaced = bare
    .replace(/[_.-]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  return [...spaced].slice(0, limits.soundNameMax).join('').trim();
}

/** A size in MB the Dutch way: one decimal below 10, none from 10 on. */
export function megabytes(bytes: number): string {
  const mb = bytes / MIB;
  if (mb >= 10) return String(Math.round(mb));
  const one = Math.round(mb * 10) / 10;
  return Number.isInteger(one) ? String(one) : decimal(one, 1);
}

const MAX_MB = megabytes(limits.soundUploadMaxBytes);
const MAX_MINUTES = limits.soundSourceMaxDurationMs / 60000;

/** The title and body of a source problem in the drop zone. */
export function problemText(problem: SourceProblem): { title: string; body: string } {
  switch (problem.kind) {
    case 'too_large':
      return {
        title: `Dit bestand is ${megabytes(problem.bytes)} MB`,
        body: `Een geluid maak je uit een bestand van hooguit ${MAX_MB} MB. Knip het eerst korter, of bewaar alleen het geluid.`,
      };
    case 'not_media':
      return {
        title: 'Dat is geen audio of video',
        body: 'Kies een mp3, m4a of wav, of een video met geluid erin.',
      };
    case 'too_long':
      return {
        title: `Dit bestand duurt ${clockLength(problem.durationMs)}`,
        body: `Jabberden knipt uit bestanden van hooguit ${MAX_MINUTES} minuten. Knip er eerst grofweg het stuk uit dat je wilt.`,
      };
    case 'no_audio':
      return {
        title: 'Er zit geen geluid in dit bestand',
        body: 'Kies een bestand waar wel iets in te horen is.',
      };
    case 'undecodable':
      return {
        title: 'Jabberden haalt hier geen geluid uit',
        body: 'Er zit geen geluid in, of het is een soort bestand dat Jabberden niet kan lezen. Probeer een mp3, m4a of wav, of een gewone mp4-video.',
      };
  }
}

/** Zoom applies to sources longer than this. */
export const ZOOM_FROM_MS = 60_000;

/** Where the zoom slider starts: 60 s fill the width. */
export function initialZoom(durationMs: number): number {
  const s = durationMs / 1000;
  return Math.round((100 * Math.log(s / 60)) / Math.log(s / 4));
}

/** Pixels per second for a zoom slider value: 0 shows everything, 100 shows 4 s. */
export function zoomScale(value: number, width: number, durationMs: number): number {
  const base = width / (durationMs / 1000);
  return base * (width / 4 / base) ** (value / 100);
}

export const UPLOAD_TEXTS = {
  title: MANAGE_TEXTS.addSound,
  description: `Kies het stuk dat je wilt houden: hooguit ${limits.soundMaxDurationMs / 1000} seconden.`,
  accept: 'audio/*,video/*',
  dropHere: 'Sleep een audio- of videobestand hierheen',
  choose: 'Kies een bestand',
  chooseOther: 'Kies een ander bestand',
  otherFile: 'Ander bestand kiezen',
  reading: (file: string) => `‘${file}’ lezen…`,
  limits: `Tot ${MAX_MB} MB en ${MAX_MINUTES} minuten. Uit een video nemen we alleen het geluid.`,
  play: 'Stuk afspelen',
  stop: 'Stoppen',
  start: 'Begin',
  end: 'Einde',
  silent: 'In dit bestand is niets te horen. Weet je zeker dat het het goede is?',
  deafened: 'Je staat op doof, dus het stuk afspelen laat niets horen.',
  duller:
    'Dit voorbeeld klinkt wat doffer dan het geluid straks: de server knipt uit het origineel.',
  name: MANAGE_TEXTS.name,
  volume: MANAGE_TEXTS.volume,
  volumeHint: 'Voor iedereen, ten opzichte van de rest.',
  volumeLabel: MANAGE_TEXTS.volumeLabel,
  board: MANAGE_TEXTS.board,
  boardFull: `Dit bord is vol: er passen ${limits.soundsPerBoard} geluiden op.`,
  cancel: MANAGE_TEXTS.cancel,
  add: 'Toevoegen',
  noName: 'Geef het geluid een naam zodat iedereen het terugvindt.',
  added: (name: string, board: string) => `‘${name}’ staat op ‘${board}’`,
  uploading: 'Uploaden',
  progress: (percent: number) => `Uploaden… ${percent} %`,
  cutting: 'De server knipt en egaliseert het…',
  abort: 'Afbreken',
  zoom: 'Zoom',
  zoomLabel: 'Inzoomen op de golfvorm',
  waveform: (file: string) =>
    `Golfvorm van ${file}. Sleep het gemarkeerde stuk of de randen ervan, of gebruik de velden Begin en Einde.`,
  waveformLoading: 'Golfvorm laden',
} as const;
