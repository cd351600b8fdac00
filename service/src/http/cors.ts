import type { FastifyInstance } from 'fastify';
import { ApiFailure } from './errors.ts';

const ALLOWED_METHODS = 'GET, POST, PUT, PATCH, DELETE';
const ALLOWED_HEADERS = 'Authorization, Content-Type, Accept';

/**
 * CORS for exactly the configured page origins. The desktop host's page runs on
 * its own scheme, so without these answers every fetch from it fails. Tokens
 * travel only as bearer headers, never cookies, so credentials mode stays off.
 */
export function registerCors(app: FastifyInstance, allowed: ReadonlySet<string>): void {
  app.addHook('onRequest', async (request, reply) => {
    const origin = request.headers.origin;
    const isPreflight =
      request.method === 'OPTIONS' &&
      request.headers['access-control-request-method'] !== undefined;
    if (origin !== undefined && allowed.has(origin)) {
      reply.header('Access-Control-Allow-Origin', origin);
      reply.header('Vary', 'Origin');
      reply.header('Access-Control-Expose-Headers', 'Retry-After');
      if (isPreflight) {
        reply.header('Access-Control-Allow-Methods', ALLOWED_METHODS);
        reply.header('Access-Control-Allow-Headers', ALLOWED_HEADERS);
        reply.header('Access-Control-Max-Age', '600');
        return reply.code(204).send();
      }
    } else if (isPreflight) {
      const failure = new ApiFailure('forbidden', 'Deze pagina mag de server niet gebruiken.');
      return reply.code(failure.status).send(failure.body());
    }
    return undefined;
  });
}
