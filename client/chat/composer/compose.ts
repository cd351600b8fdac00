import { limits, permissionRules, type Actor, type Message } from '@jabberden/contract';

// What the composer may do with its text: send, save, how much room is left,
// and which message arrow-up edits.

/** What goes out: the text without surrounding white space. */
export const contentOf = (text: string): string => text.trim();

/**
 * Characters over the limit, counted as the contract counts (UTF-16 units of the trimmed
 * text, which is what goes out), so the client refuses exactly what the service would.
 */
export const overflowOf = (text: string): number =>
  Math.max(0, contentOf(text).length - limits.messageMax);

/** Characters left, or null while plenty are (500 or more). */
export function charsLeft(text: string): number | null {
  const left = limits.messageMax - contentOf(text).length;
  return left >= 0 && left < 500 ? left : null;
}

export const overflowText = (n: number): string => `${n} tekens te veel`;

export interface SendCheck {
  text: string;
  files: number;
  /** An edit is being saved. */
  saving: boolean;
}

export function canSend({ text, files, saving }: SendCheck): boolean {
  if (saving || overflowOf(text) > 0) return false;
  return contentOf(text) !== '' || files > 0;
}

export function canSave({ text, saving }: Pick<SendCheck, 'text' | 'saving'>): boolean {
  return !saving && contentOf(text) !== '' && overflowOf(text) === 0;
}

/** The member's newest message in the list that arrow-up would edit, or null. */
export function newestEditable(messages: readonly Message[], actor: Actor | null): Message | null {
  let newest: Message | null = null;
  for (const m of messages) {
    if (m.kind !== 'user' || m.deleted || m.content.trim() === '') continue;
    if (!permissionRules.editMessage(actor, m)) continue;
    // Ids grow with time and compare as text.
    if (newest === null || m.id > newest.id) newest = m;
  }
  return newest;
}
