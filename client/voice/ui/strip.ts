import type { User, VoiceParticipant } from '@jabberden/contract';
import { parseAccelerator } from '../../core/bridge/accelerator.ts';
import type { PlatformKind } from '../../core/bridge/host.ts';
import { clampVolume, SENSITIVITY_MAX_DB, SENSITIVITY_MIN_DB } from '../settings.ts';
import { heldChannel, type Connection } from '../state.ts';

// The rules behind the voice strip, the participant lists and the settings
// controls, kept free of the DOM.

/** How long a channel just left is not taken for "you are there from elsewhere". */
export const JUST_LEFT_MS = 10_000;

/**
 * The channel just left: the service still lists the member there for a
 * moment, which must not read as being in that room from another device.
 */
export class JustLeft {
  private held: string | null = null;
  private left: { channelId: string; at: number } | null = null;

  observe(connection: Connection, now: number): void {
    const held = heldChannel(connection);
    if (connection.phase === 'idle') {
      if (this.held !== null) this.left = { channelId: this.held, at: now };
    } else {
      this.left = null;
    }
    this.held = held;
  }

  channel(now: number): string | null {
    if (this.left === null || now - this.left.at >= JUST_LEFT_MS) return null;
    return this.left.channelId;
  }

  /** Milliseconds until the memory expires, or null when nothing is remembered. */
  remainingMs(now: number): number | null {
    if (this.channel(now) === null) return null;
    return this.left!.at + JUST_LEFT_MS - now;
  }
}

export type IdleMessage =
  | { kind: 'voiceOff' }
  | { kind: 'hereElsewhere' }
  | { kind: 'inOther'; name: string }
  | { kind: 'participants' };

/** What the join card says about the open channel. */
export function idleMessage(input: {
  voiceOn: boolean;
  channelId: string;
  meId: string | null;
  rooms: Readonly<Record<string, readonly VoiceParticipant[]>>;
  channelName: (id: string) => string | null;
  justLeft: string | null;
}): IdleMessage {
  if (!input.voiceOn) return { kind: 'voiceOff' };
  const { meId } = input;
  if (meId !== null) {
    // The first room that lists the member, leaving out the one just left.
    for (const [channelId, list] of Object.entries(input.rooms)) {
      if (channelId === input.justLeft || !list.some((p) => p.userId === meId)) continue;
      if (channelId === input.channelId) return { kind: 'hereElsewhere' };
      const name = input.channelName(channelId);
      if (name !== null) return { kind: 'inOther', name };
      break;
    }
  }
  return { kind: 'participants' };
}

export interface ShownParticipant extends VoiceParticipant {
  user: User;
}

/** The room's participants in the store's order; those without a user record are left out. */
export function shownParticipants(
  list: readonly VoiceParticipant[],
  users: Readonly<Record<string, User>>,
): ShownParticipant[] {
  const out: ShownParticipant[] = [];
  for (const p of list) {
    const user = Object.hasOwn(users, p.userId) ? users[p.userId] : undefined;
    if (user) out.push({ ...p, user });
  }
  return out;
}

/** The state icon a participant carries, if any. */
export function participantMark(p: Pick<VoiceParticipant, 'muted' | 'deafened'>): string | null {
  if (p.deafened) return 'Hoort niets';
  if (p.muted) return 'Microfoon uit';
  return null;
}

/** Whether the client is in (or restoring) that channel's room. */
export function connectedTo(connection: Connection, channelId: string): boolean {
  return (
    (connection.phase === 'connected' || connection.phase === 'reconnecting') &&
    connection.channelId === channelId
  );
}

export const SLIDER_STEP = 5;
export const SLIDER_MAX = 200;

/** A member volume as the slider shows it: percent, on the slider's steps. */
export function sliderValue(volume: number): number {
  return Math.round((clampVolume(volume) * 100) / SLIDER_STEP) * SLIDER_STEP;
}

/** A slider value as a member volume. */
export function volumeFromSlider(value: number): number {
  return clampVolume(value / 100);
}

export const percentText = (value: number): string => `${value} %`;

/** The sensitivity as shown: a true minus sign and a no-break space. */
export function decibelText(db: number): string {
  const n = Math.round(db);
  return `${n < 0 ? '\u2212' : ''}${Math.abs(n)}\u00a0dB`;
}

/** A slider value as a sensitivity; null when it is outside the range or not a number. */
export function sensitivityFromSlider(value: number): number | null {
  if (!Number.isFinite(value)) return null;
  const n = Math.round(value);
  return n >= SENSITIVITY_MIN_DB && n <= SENSITIVITY_MAX_DB ? n : null;
}

// ---- shortcuts ----

const MAC_MODIFIERS = { Ctrl: '⌃', Alt: '⌥', Shift: '⇧', Super: '⌘' } as const;
const OTHER_MODIFIERS = { Ctrl: 'Ctrl', Alt: 'Alt', Shift: 'Shift', Super: 'Win' } as const;
const MODIFIER_ORDER = ['Ctrl', 'Alt', 'Shift', 'Super'] as const;
const KEY_NAMES: Record<string, string> = {
  Space: 'Spatie',
  Enter: 'Enter',
  Escape: 'Esc',
  Backspace: '⌫',
  Tab: 'Tab',
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  Backquote: '`',
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
};

function keyName(key: string): string {
  if (Object.hasOwn(KEY_NAMES, key)) return KEY_NAMES[key]!;
  if (/^Key[A-Z]$/.test(key)) return key.slice(3);
  if (/^Digit[0-9]$/.test(key)) return key.slice(5);
  if (key.startsWith('Numpad')) return `Num ${key.slice(6)}`;
  return key;
}

/** An accelerator as key caps; a text that does not parse is one cap as it stands. */
export function keyCaps(text: string, platform: PlatformKind): string[] {
  const parsed = parseAccelerator(text);
  if (!parsed) return [text];
  const names = platform === 'macos' ? MAC_MODIFIERS : OTHER_MODIFIERS;
  return [
    ...MODIFIER_ORDER.filter((m) => parsed.modifiers.has(m)).map((m) => names[m]),
    keyName(parsed.key),
  ];
}

const MODIFIER_CODES = new Set([
  'ShiftLeft',
  'ShiftRight',
  'ControlLeft',
  'ControlRight',
  'AltLeft',
  'AltRight',
  'MetaLeft',
  'MetaRight',
  'OSLeft',
  'OSRight',
]);

export interface KeyPress {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** A key press as an accelerator text, or null (a modifier alone, a key outside the list). */
export function captureAccelerator(e: KeyPress): string | null {
  if (MODIFIER_CODES.has(e.code)) return null;
  const parts: string[] = [];
  if (e.ctrlKey) parts.push('Ctrl');
  if (e.altKey) parts.push('Alt');
  if (e.shiftKey) parts.push('Shift');
  if (e.metaKey) parts.push('Super');
  parts.push(e.code);
  const text = parts.join('+');
  return parseAccelerator(text) ? text : null;
}
