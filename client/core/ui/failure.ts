// Failures are shown by their Dutch message when they come from the service
// (the API client's failure type); anything else gets the general sentence.

export const GENERIC_FAILURE = 'Er ging iets mis. Probeer het nog eens.';

type FailureReader = (error: unknown) => string | null;

/** Until the API client plugs in its own reader, errors named `ApiError` count. */
let readServiceFailure: FailureReader = (error) =>
  error instanceof Error && error.name === 'ApiError' && error.message ? error.message : null;

export function plugFailureReader(reader: FailureReader): void {
  readServiceFailure = reader;
}

export function failureMessage(error: unknown): string {
  return readServiceFailure(error) ?? GENERIC_FAILURE;
}
