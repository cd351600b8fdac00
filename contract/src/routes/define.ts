// What a route entry is made of. Each entry is data: method, path, access, rate limit and
// the records of its inputs and answer. Paths write a path parameter as a `:name` segment.
import { z } from 'zod';
import { Identifier } from '../schema.ts';

type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

/**
 * `public`: no session; `member`: any signed-in account; `admin`: owner or admin;
 * `owner`: owner only; `release`: the release publisher's credential, never a member session.
 */
export type Access = 'public' | 'member' | 'admin' | 'owner' | 'release';

/** At most `max` calls per window of `perMs`, counted per client address or per account. */
interface RateLimit {
  max: number;
  perMs: number;
  per: 'ip' | 'user';
}

/**
 * At most `max` calls per window of `perMs` that name one account (a sign-in), counted
 * only from addresses that never signed in to it: it brakes guessing spread over many
 * addresses, while the account's own member, from an address that signed in before,
 * is never held up by it.
 */
interface AccountLimit {
  max: number;
  perMs: number;
}

interface MultipartForm {
  /** File part names; `optional` parts may be left out. */
  files: Readonly<Record<string, { optional: boolean }>>;
  /** Record of the text fields, when the form has any. */
  fields?: z.ZodType;
}

export interface RouteDef {
  method: Method;
  path: string;
  access: Access;
  rateLimit?: RateLimit;
  accountLimit?: AccountLimit;
  params?: z.ZodType;
  query?: z.ZodType;
  body?: z.ZodType;
  multipart?: MultipartForm;
  answer: z.ZodType;
}

export const perMinute = (max: number, per: RateLimit['per']): RateLimit => ({
  max,
  perMs: 60_000,
  per,
});

/** Keeps an entry's literal types, so that inputs and answers are typed per route. */
export const def = <const T extends RouteDef>(d: T): T => d;

/** The path parameter of every route on one thing by its id. */
export const IdParams = z.object({ id: Identifier });
