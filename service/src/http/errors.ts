import {
  failureMessages,
  statusForCode,
  type ErrorBody,
  type FailureCode,
  type Issue,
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

/** Input that fails its record, refused with the rule's own Dutch text; the field is in the details. */
export function badRequest(issues: Issue[], where: string): ApiFailure {
  const message = issues[0]?.message ?? failureMessages.bad_request;
  return new ApiFailure('bad_request', message, { in: where, issues });
}
