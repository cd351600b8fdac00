import type { PlatformKind, RuntimeMode } from '../../core/bridge/host.ts';

// The texts of the section "Meldingen" that depend on who and where the member is.

export const MENTION_TEXTS = {
  heading: 'Als iemand je noemt',
  switchLabel: 'Melding bij een vermelding',
  blockedWhileOn: 'Je systeem houdt de meldingen van Jabberden nu tegen, dus je ziet ze niet.',
  blockedWhileOff: 'Je systeem houdt de meldingen van Jabberden tegen.',
} as const;

/** The switch's description, with the member's own "@username" or "je naam". */
export function mentionDescription(username: string | null): string {
  const name = username ? `@${username}` : 'je naam';
  return `Een melding van je systeem als iemand ${name} schrijft in een kanaal dat je niet open hebt. Alleen op deze computer.`;
}

/**
 * How to let the notifications through again, for this system. Inside the host on Linux
 * notifications are blocked only when no notification server answers.
 */
export function wayOut(mode: RuntimeMode, platform: PlatformKind): string {
  if (mode === 'browser')
    return 'Sta ze toe via het slotje naast het adres in je browser, en zet de schakelaar dan weer aan.';
  if (platform === 'windows')
    return 'Zet ze aan bij Instellingen › Systeem › Meldingen › Jabberden, en zet de schakelaar dan weer aan.';
  if (platform === 'macos')
    return 'Zet ze aan bij Systeeminstellingen › Meldingen › Jabberden, en zet de schakelaar dan weer aan.';
  return 'Zorg dat je bureaublad meldingen kan tonen, en zet de schakelaar dan weer aan.';
}
