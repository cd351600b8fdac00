import {
  failureMessages,
  statusForCode,
  type ErrorBody,
  type FailureCode,
} from '@jabberden/contract';

/** A refusal with a failure code; the dispatcher turns it into the error body. */
export class ApiFailure extends Error {
  readonly status: number;

  constructor(
    readonly code: FailureCode,
    message: string = failureMessages[code],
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
