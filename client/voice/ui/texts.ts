import type { PlatformKind } from '../../core/bridge/host.ts';
import type { MicProblem } from '../mic.ts';
import type { ConnectionQualityLevel } from '../room/types.ts';
import type { NoiseMode, Quality } from '../settings.ts';
import type { JoinProblem } from '../state.ts';

// What the voice controls say. The toasts live with the controller.

export const QUALITY_TEXTS: Record<Quality, { label: string; hint: string }> = {
  spraak: { label: 'Spraak', hint: '128 kbps mono. Onderdrukt echo en houdt je stem op volume.' },
  studio: {
    label: 'Studio',
    hint: '256 kbps stereo zonder echo-onderdrukking. Gebruik een koptelefoon.',
  },
  max: {
    label: 'Maximaal',
    hint: '510 kbps stereo. Gebruik een koptelefoon en een snelle verbinding.',
  },
};

export const NOISE_TEXTS: Record<NoiseMode, { label: string; hint: string }> = {
  off: { label: 'Uit', hint: 'Laat achtergrondgeluid door. Handig voor muziek.' },
  speex: { label: 'Standaard', hint: 'Dempt constante ruis, zoals het gezoem van een ventilator.' },
  rnnoise: { label: 'Sterk', hint: 'Dempt ook korte geluiden, zoals getik op je toetsenbord.' },
};

export const CONNECTION_TEXTS: Record<
  ConnectionQualityLevel,
  { text: string; tone: 'live' | 'warning' | 'danger' }
> = {
  excellent: { text: 'Prima verbinding', tone: 'live' },
  good: { text: 'Goede verbinding', tone: 'live' },
  poor: { text: 'Matige verbinding', tone: 'warning' },
  lost: { text: 'Verbinding hapert', tone: 'danger' },
  unknown: { text: 'Spraak verbonden', tone: 'live' },
};

const MIC_TITLES: Record<MicProblem, string> = {
  denied: 'Jabberden mag je microfoon niet gebruiken',
  missing: 'Geen microfoon gevonden',
  busy: 'Je microfoon is bezet',
  unsupported: 'Geen microfoon mogelijk',
  failed: 'Je microfoon doet niet mee',
};

const MIC_BODIES: Record<Exclude<MicProblem, 'denied'>, string> = {
  missing: 'Sluit er een aan, of kies een andere onder Instellingen › Audio.',
  busy: 'Een andere app houdt hem vast. Sluit die, of kies een andere microfoon.',
  unsupported: 'Deze omgeving kan geen microfoon openen.',
  failed: 'Probeer het nog eens, of kies een andere microfoon.',
};

export interface Where {
  isHost: boolean;
  platform: PlatformKind;
}

function deniedBody({ isHost, platform }: Where): string {
  if (isHost && platform === 'macos')
    return 'Zet Jabberden aan onder Systeeminstellingen › Privacy en beveiliging › Microfoon, en start Jabberden daarna opnieuw.';
  if (isHost && platform === 'windows')
    return 'Zet onder Instellingen › Privacy en beveiliging › Microfoon zowel ‘Toegang tot microfoon’ als ‘Desktop-apps toegang geven’ aan, en probeer het opnieuw.';
  return 'Sta de microfoon toe via het slotje naast het adres, en probeer het opnieuw.';
}

export function micProblemText(problem: MicProblem, where: Where): { title: string; body: string } {
  return {
    title: MIC_TITLES[problem],
    body: problem === 'denied' ? deniedBody(where) : MIC_BODIES[problem],
  };
}

export function joinProblemText(
  problem: JoinProblem,
  where: Where,
): { title: string; body: string } {
  switch (problem.kind) {
    case 'microphone':
      return micProblemText(problem.problem, where);
    case 'server':
      return { title: 'Meedoen lukte niet', body: problem.message };
    case 'unreachable':
      return {
        title: 'De spraakserver reageert niet',
        body: 'Probeer het zo nog eens. Blijft dit zo, dan ligt de spraakserver er waarschijnlijk uit.',
      };
  }
}

export const OUTPUT_NOTE = {
  macos:
    'Jabberden speelt af via het geluid dat je Mac gebruikt. Wissel van koptelefoon of speakers via het geluidsmenu in de menubalk.',
  other: 'Jabberden speelt af via het standaardgeluid van je systeem.',
} as const;
