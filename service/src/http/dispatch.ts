import { isStaff, parse, type Access } from '@jabberden/contract';
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import type { z } from 'zod';
import { TOUCH_EVERY_MS, type ServiceCore } from '../core.ts';
import { RateLimiter } from '../ratelimit.ts';
import { checkAnswer } from './answers.ts';
import type { Caller, Handler, HandlerContext } from './context.ts';
import { ApiFailure, badRequest } from './errors.ts';

/** One entry of the contract's route table, as the dispatcher reads it. */
export interface RouteEntry {
  name: string;
  method: 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';
  path: string;
  access: Access;
  rateLimit?: { max: number; perMs: number; per: 'ip' | 'user' } | undefined;
  accountLimit?: { max: number; perMs: number } | undefined;
  params?: z.ZodType | undefined;
  query?: z.ZodType | undefined;
  body?: z.ZodType | undefined;
  multipart?: unknown;
  answer: z.ZodType;
}

interface DispatchOptions {
  rateLimits: boolean;
  /**
   * Every answer is checked against the route's answer record. Strict (tests): any
   * fault is a 500. Otherwise a list element that fails is logged and left out.
   */
  strictAnswers: boolean;
}

function rateLimited(reply: FastifyReply, retryAfterMs: number): ApiFailure {
  reply.header('Retry-After', String(Math.ceil(retryAfterMs / 1000)));
  return new ApiFailure('rate_limited', undefined, { retryAfterMs });
}

function bearer(request: FastifyRequest): string | null {
  const header = request.headers.authorization;
  if (typeof header !== 'string') return null;
  const m = /^Bearer ([^\s]+)$/i.exec(header.trim());
  return m ? m[1]! : null;
}

/**
 * Registers every route of the table. Each call is checked in this order: the
 * session (for any access but public), the access level, the rate limit, then
 * path parameters, query and body against the route's records. A route without
 * a handler answers that it is not available yet.
 */
export function registerRoutes(
  app: FastifyInstance,
  core: ServiceCore,
  table: readonly RouteEntry[],
  handlers: Readonly<Record<string, Handler<never, never, never>>>,
  fallback: Handler<never, never, never>,
  options: DispatchOptions,
): void {
  const limiter = new RateLimiter(core.now);

  for (const route of table) {
    const handler = handlers[route.name] ?? fallback;
    app.route({
      method: route.method,
      url: route.path,
      handler: async (request: FastifyRequest, reply: FastifyReply) => {
        let caller: Caller | null = null;
        if (route.access !== 'public') {
          if (route.access === 'release') {
            // The release publisher's credential is not set up on the development service;
            // a member session is never it.
            throw new ApiFailure('forbidden', 'Alleen de uitgever van releases mag dit.');
          }
          const token = bearer(request);
          const found = token ? await core.authenticate(token) : null;
          if (!found) throw new ApiFailure('unauthorized');
          caller = found;
          if (core.now() - found.session.lastSeenAt > TOUCH_EVERY_MS) {
            await core.storage.touchSession(found.session.id, core.now());
          }
          const role = found.user.role;
          if (route.access === 'admin' && !isStaff(role)) {
            throw new ApiFailure('forbidden', 'Dat mag alleen een beheerder.');
          }
          if (route.access === 'owner' && role !== 'owner') {
            throw new ApiFailure('forbidden', 'Dat mag alleen de eigenaar.');
          }
        }
        if (route.rateLimit && options.rateLimits) {
          const who =
            route.rateLimit.per === 'user' && caller ? `u:${caller.user.id}` : `ip:${request.ip}`;
          const taken = limiter.take(
            `${route.name}|${who}`,
            route.rateLimit.max,
            route.rateLimit.perMs,
          );
          if (!taken.ok) throw rateLimited(reply, taken.retryAfterMs);
        }
        const input = (schema: z.ZodType | undefined, value: unknown, where: string) => {
          if (!schema) return undefined;
          const r = parse(schema, value ?? {});
          if (!r.ok) throw badRequest(r.issues, where);
          return r.value;
        };
        const ctx: HandlerContext<unknown, unknown, unknown> = {
          core,
          params: input(route.params, request.params, 'params'),
          query: input(route.query, request.query, 'query'),
          body: route.multipart ? undefined : input(route.body, request.body, 'body'),
          caller,
          ip: request.ip,
          request,
          reply,
          limitAccount: (account: string) => {
            const limit = route.accountLimit;
            if (!limit || !options.rateLimits) return;
            const taken = limiter.take(`${route.name}|a:${account}`, limit.max, limit.perMs);
            if (!taken.ok) throw rateLimited(reply, taken.retryAfterMs);
          },
        };
        const answer = await (handler as Handler<unknown, unknown, unknown>)(ctx);
        const checked = checkAnswer(route.answer, answer, options.strictAnswers);
        if (!checked.ok) {
          const fields = checked.issues.map((i) => i.path.join('.') || '(answer)');
          console.error(
            `${route.name}: the answer does not match its record at ${fields.join(', ')}`,
          );
          throw new ApiFailure('internal', undefined, { route: route.name });
        }
        for (const l of checked.leftOut) {
          console.error(
            `${route.name}: left ${l.element} out of the answer: ${l.field}: ${l.message}`,
          );
        }
        return reply.send(checked.value);
      },
    });
  }
}
