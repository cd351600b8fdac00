// Accelerator texts shared with the host: modifiers and one key position, joined by "+".

export type Modifier = 'Ctrl' | 'Alt' | 'Shift' | 'Super';
const range = (prefix: string, from: number, to: number): string[] =>
  Array.from({ length: to - from + 1 }, (_, i) => `${prefix}${from + i}`);

/** Every key position an accelerator may name (physical keys, layout-independent). */
const KEY_POSITIONS: ReadonlySet<string> = new Set([
  ...Array.from({ length: 26 }, (_, i) => `Key${String.fromCharCode(65 + i)}`),
  ...range('Digit', 0, 9),
  ...range('F', 1, 24),
  ...range('Numpad', 0, 9),
  'NumpadAdd', 'NumpadSubtract', 'NumpadMultiply', 'NumpadDivide', 'NumpadDecimal', 'NumpadEnter',
  'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Space', 'Enter', 'Tab', 'Backspace', 'Escape',
  'Delete', 'Insert', 'Home', 'End', 'PageUp', 'PageDown',
  'Backquote', 'Minus', 'Equal', 'BracketLeft', 'BracketRight', 'Backslash', 'IntlBackslash',
  'Semicolon', 'Quote', 'Comma', 'Period', 'Slash',
  'CapsLock', 'ScrollLock', 'Pause', 'PrintScreen',
  'MediaPlayPause', 'MediaStop', 'MediaTrackNext', 'MediaTrackPrevious',
  'AudioVolumeUp', 'AudioVolumeDown', 'AudioVolumeMute',
]);

export interface Accelerator {
  modifiers: ReadonlySet<Modifier>;
  key: string;
}

const MODIFIER_NAMES: Record<string, Modifier> = {
  ctrl: 'Ctrl',
  control: 'Ctrl',
  alt: 'Alt',
  option: 'Alt',
  shift: 'Shift',
  super: 'Super',
  cmd: 'Super',
  command: 'Super',
  meta: 'Super',
};

function normaliseKey(part: string): string {
  if (/^[a-z]$/i.test(part)) return `Key${part.toUpperCase()}`;
  if (/^[0-9]$/.test(part)) return `Digit${part}`;
  const f = /^f([1-9]|1[0-9]|2[0-4])$/i.exec(part);
  if (f) return `F${f[1]}`;
  if (part.toLowerCase() === 'esc') return 'Escape';
  return part;
}

/** Parses an accelerator text; null when it names no valid key or two keys. */
export function parseAccelerator(text: string): Accelerator | null {
  const modifiers = new Set<Modifier>();
  let key: string | null = null;
  for (const raw of text.split('+')) {
    const part = raw.trim();
    if (!part) continue;
    const modifier = MODIFIER_NAMES[part.toLowerCase()];
    if (modifier) {
      modifiers.add(modifier);
      continue;
    }
    if (key !== null) return null;
    key = normaliseKey(part);
  }
  if (key === null || !KEY_POSITIONS.has(key)) return null;
  return { modifiers, key };
}
