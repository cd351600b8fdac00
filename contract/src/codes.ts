import { z } from 'zod';
import { text } from './schema.ts';

/** Failure codes carried by a failed HTTP call and by a gateway `error` frame. */
export const failureCodes = [
  'bad_request',
  'unauthorized',
  'forbidden',
  'not_found',
  'conflict',
  'rate_limited',
  'payload_too_large',
  'unsupported_media',
  'credentials_invalid',
  'invite_invalid',
  'username_taken',
  'email_taken',
  'client_outdated',
  'not_in_voice',
  'queue_full',
  'stage_mixed_spotify',
  'media_unavailable',
  'provider_unavailable',
  'provider_error',
  'quota_exceeded',
  'internal',
] as const;

export type FailureCode = (typeof failureCodes)[number];

export const FailureCodeSchema = z.enum(failureCodes);

const serverFault = 'Er ging iets mis op de server';

/**
 * The Dutch text of each code, for a refusal that needs no wording of its own: the service
 * answers with it, and the client shows it when an answer carries no usable body.
 */
export const failureMessages: Readonly<Record<FailureCode, string>> = Object.freeze({
  bad_request: 'Dat verzoek klopt niet.',
  unauthorized: 'Je bent niet meer ingelogd.',
  forbidden: 'Dat mag je niet.',
  not_found: 'Dat bestaat niet (meer).',
  conflict: 'Dat botst met iets dat er al is.',
  rate_limited: 'Rustig aan. Wacht even en probeer het dan nog eens.',
  payload_too_large: 'Dat is te groot voor de server.',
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
  internal: `${serverFault}.`,
});

/**
 * The text of a code; an internal failure names its HTTP status when it has one, which tells
 * a proxy's answer from the service's own.
 */
export function failureMessage(code: FailureCode, status?: number): string {
  if (code === 'internal' && status !== undefined) return `${serverFault} (${status}).`;
  return failureMessages[code];
}

/**
 * Statuses that always travel with their code: the client may act on the status alone
 * (for example when a proxy answers without a body). Other codes' statuses are the
 * service's choice and the client keys on the code.
 */
export const statusByCode = {
  unauthorized: 401,
  forbidden: 403,
  not_found: 404,
  payload_too_large: 413,
  rate_limited: 429,
} as const satisfies Partial<Record<FailureCode, number>>;

type BoundStatusCode = keyof typeof statusByCode;

/** The code tied to an HTTP status, when there is one. */
export function codeForStatus(status: number): BoundStatusCode | null {
  for (const [code, s] of Object.entries(statusByCode)) {
    if (s === status) return code as BoundStatusCode;
  }
  return null;
}

/** The status a service answers with for a code. Unbound codes never borrow a bound status. */
export function statusForCode(code: FailureCode): number {
  if (code in statusByCode) return statusByCode[code as BoundStatusCode];
  switch (code) {
    case 'internal':
      return 500;
    case 'provider_unavailable':
      return 503;
    case 'provider_error':
      return 502;
    case 'conflict':
    case 'username_taken':
    case 'email_taken':
    case 'queue_full':
    case 'stage_mixed_spotify':
      return 409;
    case 'unsupported_media':
      return 415;
    case 'client_outdated':
      return 426;
    // A wrong current password or a spent quota must not read as an ended session or a
    // rate limit to a client that looks at the status alone.
    default:
      return 400;
  }
}

/** Every non-2xx answer the service produces itself. */
export const ErrorBodySchema = z.object({
  error: z.object({
    code: FailureCodeSchema,
    message: text(),
    details: z.unknown().optional(),
  }),
});

export type ErrorBody = z.output<typeof ErrorBodySchema>;
