import { codeForStatus, failureMessage, type FailureCode } from '@jabberden/contract';
import { GENERIC_FAILURE } from '../ui/failure.ts';

/** Failures the client reports itself, without a word from the service. */
type ClientFailureCode = 'network' | 'timeout' | 'cancelled' | 'unavailable' | 'invalid_response';
type ApiErrorCode = FailureCode | ClientFailureCode;

const CLIENT_MESSAGES: Record<ClientFailureCode, string> = {
  network: 'Geen verbinding met de server. Check je internet en probeer het nog eens.',
  timeout: 'De server reageert niet. Probeer het zo nog eens.',
  cancelled: 'Afgebroken.',
  unavailable: 'De server is even niet bereikbaar. Probeer het zo nog eens.',
  invalid_response:
    'De server gaf een antwoord dat deze app niet snapt. Misschien moet je bijwerken.',
};

/** The one failure type of the client: a code, a Dutch message ready to show, the status. */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly code: ApiErrorCode;
  /** The HTTP status; 0 when no response came back. */
  readonly status: number;
  readonly details?: unknown;

  constructor(code: ApiErrorCode, message: string, status: number, details?: unknown) {
    super(message);
    this.code = code;
    this.status = status;
    if (details !== undefined) this.details = details;
  }
}

export function clientFailure(code: ClientFailureCode, status = 0, details?: unknown): ApiError {
  return new ApiError(code, CLIENT_MESSAGES[code], status, details);
}

const isGatewayDown = (status: number) =>
  status === 502 || status === 503 || status === 504 || (status >= 520 && status <= 530);

/** A non-2xx answer without a usable error body: the status alone decides. */
export function failureForStatus(status: number, details?: unknown): ApiError {
  const bound = codeForStatus(status);
  if (bound !== null) return new ApiError(bound, failureMessage(bound), status, details);
  if (isGatewayDown(status)) return clientFailure('unavailable', status, details);
  return new ApiError('internal', failureMessage('internal', status), status, details);
}

const RETRYABLE: ReadonlySet<ApiErrorCode> = new Set([
  'network',
  'timeout',
  'unavailable',
  'rate_limited',
]);

/** Failures worth trying again: the request may well succeed a moment later. */
export function isRetryable(error: unknown): boolean {
  return error instanceof ApiError && RETRYABLE.has(error.code);
}

/** The text to show for any failure. */
export function failureText(error: unknown): string {
  return error instanceof ApiError ? error.message : GENERIC_FAILURE;
}
