import type { RouteAnswer, RouteName, RouteParsedInput } from '@jabberden/contract';
import type { FastifyReply, FastifyRequest } from 'fastify';
import type { ServiceCore } from '../core.ts';
import type { SessionRow, UserRow } from '../storage/types.ts';
import { ApiFailure } from './errors.ts';

/** The signed-in caller of a route. */
export interface Caller {
  session: SessionRow;
  user: UserRow;
}

/** What a route handler gets: validated input, the caller, and the request for multipart routes. */
export interface HandlerContext<P = unknown, Q = unknown, B = unknown> {
  core: ServiceCore;
  params: P;
  query: Q;
  body: B;
  caller: Caller | null;
  ip: string;
  request: FastifyRequest;
  reply: FastifyReply;
  /** Counts a call naming `account` against the route's account limit; throws above it. */
  limitAccount(account: string): void;
}

export type Handler<P = never, Q = never, B = never> = (
  ctx: HandlerContext<P, Q, B>,
) => Promise<unknown>;

/** The caller of a route whose access needs a session; the dispatcher has checked it. */
export function callerOf(ctx: { caller: Caller | null }): Caller {
  if (!ctx.caller) throw new ApiFailure('unauthorized');
  return ctx.caller;
}

export const OK = { ok: true } as const;

type Part<N extends RouteName, K extends string> =
  RouteParsedInput<N> extends { [P in K]: infer T } ? T : undefined;

/** A handler of one route of the table: its validated input in, its answer record out. */
export type RouteHandler<N extends RouteName> = (
  ctx: HandlerContext<Part<N, 'params'>, Part<N, 'query'>, Part<N, 'body'>>,
) => Promise<RouteAnswer<N>>;

export type RouteHandlers = { [N in RouteName]?: RouteHandler<N> };
