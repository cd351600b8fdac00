import { statusForCode, type ErrorBody, type FailureCode } from '@jabberden/contract';

/** The Dutch default message of each code, for refusals that need no wording of their own. */
export const defaultMessages: Record<FailureCode, string> = {
  bad_request: 'Dat verzoek klopt niet.',
  unauthorized: 'Je bent niet (meer) ingelogd.',
  forbidden: 'Dat mag je niet.',
  not_found: 'Dat bestaat niet (meer).',
  conflict: 'Dat botst met iets dat er al is.',
  rate_limited: 'Even rustig aan: dat waren te veel verzoeken. Probeer het zo nog eens.',
  payload_too_large: 'Dat is te groot.',
  unsupported_media: 'Dat soort bestand kan hier niet.',
  credentials_invalid: 'Gebruikersnaam of wachtwoord klopt niet.',
  invite_invalid: 'Deze uitnodiging is verlopen of al gebruikt. Vraag om een nieuwe.',
  username_taken: 'Die gebruikersnaam is al bezet.',
  email_taken: 'Dat e-mailadres heeft al een account.',
  client_outdated: 'Deze versie van Jabberden is te oud voor de server.',
  not_in_voice: 'Je zit niet in de spraakkamer van dit kanaal.',
  queue_full: 'De wachtrij is vol.',
  stage_mixed_spotify: 'Spotify-nummers en andere media kunnen niet door elkaar op het podium.',
  media_unavailable: 'Deze media is niet beschikbaar.',
  provider_unavailable: 'Deze dienst is nu niet bereikbaar.',
  provider_error: 'Deze dienst gaf een fout.',
  quota_exceeded: 'Het tegoed voor vandaag is op.',
  internal: 'Er ging iets mis op de server.',
};

/** A refusal with a failure code; the dispatcher turns it into the error body. */
export class ApiFailure extends Error {
  readonly status: number;

  constructor(
    readonly code: FailureCode,
    message: string = defaultMessages[code],
    readonly details?: unknown,
    status?: number,
  ) {
    super(message);
    this.status = status ?? statusForCode(code);
  }

  body(): ErrorBody {
    return {
      error: {
        code: this.code,
        message: this.message,
        ...(this.details === undefined ? {} : { details: this.details }),
      },
    };
  }
}

export const notAvailableYet = () =>
  new ApiFailure(
    'provider_unavailable',
    'Dit onderdeel is er op deze server nog niet.',
    undefined,
    501,
  );
