import type { StageError, StageErrorCode } from '../player.ts';
import type { EmbedProvider } from './messages.ts';

// The member-facing texts of the players and of resolving a link, in one place.

export const PLAYER_TEXTS = {
  aborted: 'Het laden is afgebroken.',
  gone: 'De speler is weg.',
  embedSilent: 'De speler reageert niet. Probeer het opnieuw.',
  elementUnreachable:
    'Deze video komt hier niet binnen. Check je verbinding en probeer het opnieuw.',
  elementStutter: 'De video haperde en stopte. Probeer het opnieuw.',
  elementGesture: 'Je computer wil eerst een klik voordat er geluid mag spelen.',
  youtubeFrame: 'YouTube-speler',
  soundcloudFrame: 'SoundCloud-speler',
} as const;

export const RESOLVE_TEXTS = {
  unrecognised:
    'Daar kan het podium niks mee. Plak een link naar een filmpje op Dumpert of YouTube, een nummer op SoundCloud of Spotify, of een YouTube-playlist.',
  lookingUp: 'Link opzoeken',
  partOfPlaylist: 'Deze video hoort bij een playlist: bekijk die',
} as const;

/** The message an embedded player page's error code is shown with. */
export function embedErrorMessage(code: StageErrorCode, provider: EmbedProvider): string {
  switch (code) {
    case 'needs_gesture':
      return 'Klik op de speler om te starten: je computer wil eerst een klik.';
    case 'unavailable':
      return provider === 'youtube'
        ? 'Deze video is weg, privé of niet te zien in jouw land.'
        : 'Dit nummer is weg of privé.';
    case 'not_embeddable':
      return 'De eigenaar laat dit alleen op YouTube zelf afspelen.';
    case 'network':
      return 'De speler krijgt geen verbinding. Probeer het opnieuw.';
    case 'invalid':
      return 'De speler weigert dit stuk. Dat is een fout in Jabberden, niet bij jou.';
    default:
      return 'De speler liep vast. Probeer het opnieuw.';
  }
}

export const stageError = (code: StageErrorCode, message: string): StageError => ({
  code,
  message,
});

/** The heading a failure is shown under on the stage. */
export const STAGE_ERROR_TITLES: Record<StageErrorCode, string> = {
  needs_gesture: 'Eén klik en je kijkt mee',
  unavailable: 'Dit speelt hier niet af',
  not_embeddable: 'Dit speelt hier niet af',
  network: 'Hij komt niet binnen',
  invalid: 'Dit wil hier niet afspelen',
  not_linked: 'Spotify is nog niet gekoppeld',
  no_device: 'Geen Spotify gevonden',
  unknown: 'Dit wil hier niet afspelen',
};
