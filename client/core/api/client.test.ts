import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  api,
  buildAddress,
  configureApi,
  createApi,
  queryString,
  resolveAssetUrl,
  type ApiConfig,
} from './client.ts';
import { ApiError } from './errors.ts';
import * as f from '@jabberden/contract/testing';

interface Seen {
  method: string;
  url: string;
  headers: IncomingMessage['headers'];
  body: string;
}

type Handler = (req: IncomingMessage, res: ServerResponse) => void;

let server: Server;
let origin: string;
let handler: Handler;
let seen: Seen[];

const user = f.me('u1', {
  username: 'anna',
  displayName: 'Anna',
  createdAt: 1,
  email: 'anna@example.com',
});

function answer(status: number, body: string, type = 'application/json'): Handler {
  return (_req, res) => {
    res.writeHead(status, { 'Content-Type': type });
    res.end(body);
  };
}

const json = (status: number, value: unknown) => answer(status, JSON.stringify(value));
const errorBody = (code: string, message: string, details?: unknown) => ({
  error: { code, message, details },
});

beforeAll(async () => {
  server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk: Buffer) => (body += chunk.toString()));
    req.on('end', () => {
      seen.push({ method: req.method ?? '', url: req.url ?? '', headers: req.headers, body });
      handler(req, res);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
});

beforeEach(() => {
  seen = [];
  handler = json(200, { ok: true });
});

function client(extra: Partial<ApiConfig> = {}) {
  return createApi({ baseUrl: () => `${origin}/`, token: () => null, ...extra });
}

async function failure(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => {
      throw new Error('the call succeeded');
    },
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ApiError);
  return error as ApiError;
}

describe('addresses', () => {
  it('joins base and path with exactly one slash and encodes parameters as one segment', async () => {
    handler = json(200, { ok: true });
    await client()('messages.delete', { params: { id: 'a/b 😀' } });
    expect(seen[0]).toMatchObject({ method: 'DELETE', url: '/api/messages/a%2Fb%20%F0%9F%98%80' });
    expect(buildAddress('https://x.example///', '/api/meta', {})).toBe(
      'https://x.example/api/meta',
    );
  });

  it.each([
    [{ limit: 30, cursor: null }, '?limit=30'],
    [{}, ''],
    [undefined, ''],
    [{ q: 'twee woorden', tag: ['a', 'b&c'], none: undefined }, '?q=twee+woorden&tag=a&tag=b%26c'],
    [{ n: 0, flag: false }, '?n=0&flag=false'],
  ])('query %j gives %j', (query, expected) => {
    expect(queryString(query as Record<string, unknown> | undefined)).toBe(expected);
  });

  it('sends the query on the wire and nothing else', async () => {
    handler = json(200, { items: [], nextCursor: null });
    await client()('history.list', { query: { limit: 30, cursor: null } as never });
    expect(seen[0]?.url).toBe('/api/history?limit=30');
  });

  it('refuses a missing path parameter before anything is sent', async () => {
    await expect(client()('messages.delete', { params: {} } as never)).rejects.toThrow(
      'Route /api/messages/:id needs the parameter id',
    );
    await expect(client()('reactions.add', { params: { id: 'm1' } } as never)).rejects.toThrow(
      'Route /api/messages/:id/reactions/:emoji needs the parameter emoji',
    );
    expect(seen).toHaveLength(0);
  });

  it.each([
    ['https://cdn.example/a.png', 'https://cdn.example/a.png'],
    ['http://cdn.example/a.png', 'http://cdn.example/a.png'],
    ['javascript:alert(1)', 'about:blank'],
    ['data:image/png;base64,AAAA', 'about:blank'],
    ['//evil.example/a.png', 'about:blank'],
    ['/files/a.png', 'https://svc.example/files/a.png'],
    ['files/a.png', 'https://svc.example/files/a.png'],
  ])('asset %s becomes %s', (address, expected) => {
    expect(resolveAssetUrl('https://svc.example/', address)).toBe(expected);
  });
});

describe('requests', () => {
  it('sends the token only as a bearer header, and JSON bodies with their type', async () => {
    handler = json(200, { token: 't2', user });
    const grant = await client({ token: () => 'secret-token' })('auth.login', {
      body: { username: 'anna', password: 'wachtwoord123' },
    });
    expect(grant.user.username).toBe('anna');
    const req = seen[0]!;
    expect(req.method).toBe('POST');
    expect(req.headers.authorization).toBe('Bearer secret-token');
    expect(req.headers.accept).toBe('application/json');
    expect(req.headers['content-type']).toBe('application/json');
    expect(req.headers.cookie).toBeUndefined();
    expect(JSON.parse(req.body)).toEqual({ username: 'anna', password: 'wachtwoord123' });
  });

  it('sends no authorization and no content type when there is no token and no body', async () => {
    handler = json(200, { valid: true, serverName: 'Jabberden', invitedBy: null });
    await client()('invites.info', { params: { code: 'abc' } });
    expect(seen[0]?.headers.authorization).toBeUndefined();
    expect(seen[0]?.headers['content-type']).toBeUndefined();
  });
});

describe('failures', () => {
  it.each([
    [
      'an error body on a 500',
      json(500, errorBody('queue_full', 'De wachtrij is vol.')),
      'queue_full',
      'De wachtrij is vol.',
      500,
    ],
    [
      'a 500 without body',
      answer(500, ''),
      'internal',
      'Er ging iets mis op de server (500).',
      500,
    ],
    [
      'a 418 without body',
      answer(418, ''),
      'internal',
      'Er ging iets mis op de server (418).',
      418,
    ],
    [
      'a 404 HTML page',
      answer(404, '<!doctype html><h1>Not found</h1>', 'text/html'),
      'not_found',
      'Dat bestaat niet (meer).',
      404,
    ],
    ['a 401 without body', answer(401, ''), 'unauthorized', 'Je bent niet meer ingelogd.', 401],
    ['a 403 without body', answer(403, 'nope', 'text/plain'), 'forbidden', 'Dat mag je niet.', 403],
    [
      'a 413 without body',
      answer(413, ''),
      'payload_too_large',
      'Dat is te groot voor de server.',
      413,
    ],
    [
      'a 429 without body',
      answer(429, ''),
      'rate_limited',
      'Rustig aan. Wacht even en probeer het dan nog eens.',
      429,
    ],
    [
      'a 502 from a proxy',
      answer(502, '<html>Bad gateway</html>', 'text/html'),
      'unavailable',
      'De server is even niet bereikbaar. Probeer het zo nog eens.',
      502,
    ],
    [
      'a 524 from a proxy',
      answer(524, ''),
      'unavailable',
      'De server is even niet bereikbaar. Probeer het zo nog eens.',
      524,
    ],
    [
      'a 503 with an error body',
      json(503, errorBody('provider_unavailable', 'YouTube doet het even niet.')),
      'provider_unavailable',
      'YouTube doet het even niet.',
      503,
    ],
    [
      'an error body with an unknown code',
      json(400, errorBody('made_up', 'Hè?')),
      'internal',
      'Er ging iets mis op de server (400).',
      400,
    ],
    [
      'a 200 lacking a required field',
      json(200, { token: 't' }),
      'invalid_response',
      'De server gaf een antwoord dat deze app niet snapt. Misschien moet je bijwerken.',
      200,
    ],
    [
      'a 200 that is not JSON',
      answer(200, '<html></html>', 'text/html'),
      'invalid_response',
      'De server gaf een antwoord dat deze app niet snapt. Misschien moet je bijwerken.',
      200,
    ],
    [
      'an empty 200',
      answer(200, ''),
      'invalid_response',
      'De server gaf een antwoord dat deze app niet snapt. Misschien moet je bijwerken.',
      200,
    ],
  ])('%s', async (_name, h, code, message, status) => {
    handler = h;
    const error = await failure(
      client()('auth.login', { body: { username: 'anna', password: 'x' } }),
    );
    expect({ code: error.code, message: error.message, status: error.status }).toEqual({
      code,
      message,
      status,
    });
  });

  it('keeps the service details and the validation issues', async () => {
    handler = json(400, errorBody('bad_request', 'Klopt niet.', { field: 'username' }));
    expect((await failure(client()('meta.get'))).details).toEqual({ field: 'username' });
    handler = json(200, { token: 't' });
    const error = await failure(client()('auth.login', { body: { username: 'a', password: 'b' } }));
    expect(error.details).toEqual(
      expect.arrayContaining([expect.objectContaining({ path: ['user'] })]),
    );
  });

  it('drops unknown fields of an answer', async () => {
    handler = json(200, { token: 't', user: { ...user, secretField: 1 }, extra: true });
    const grant = await client()('auth.login', { body: { username: 'a', password: 'b' } });
    expect(grant).toEqual({ token: 't', user });
  });

  it('tells about unauthorized only when a token was sent, and about outdated always', async () => {
    const onUnauthorized = vi.fn();
    const onOutdated = vi.fn();
    handler = answer(401, '');
    await failure(client({ onUnauthorized, onOutdated })('meta.get'));
    expect(onUnauthorized).not.toHaveBeenCalled();
    await failure(client({ token: () => 'tok', onUnauthorized, onOutdated })('meta.get'));
    expect(onUnauthorized).toHaveBeenCalledTimes(1);

    handler = json(426, errorBody('client_outdated', 'Te oud.'));
    const error = await failure(client({ onUnauthorized, onOutdated })('meta.get'));
    expect(error.code).toBe('client_outdated');
    expect(onOutdated).toHaveBeenCalledTimes(1);
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
  });
});

describe('transport failures', () => {
  const silent: Handler = () => {}; // never answers

  it('fails with timeout when its own limit passes', async () => {
    handler = silent;
    const error = await failure(client()('meta.get', {}, { timeoutMs: 80 }));
    expect(error).toMatchObject({
      code: 'timeout',
      status: 0,
      message: 'De server reageert niet. Probeer het zo nog eens.',
    });
  });

  it('counts the time to read the whole answer', async () => {
    handler = (_req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.write('{"ok":');
      // the rest never comes
    };
    expect((await failure(client()('auth.logout', {}, { timeoutMs: 150 }))).code).toBe('timeout');
  });

  it('fails with cancelled when the caller aborts', async () => {
    handler = silent;
    const controller = new AbortController();
    const call = client()('meta.get', {}, { signal: controller.signal });
    setTimeout(() => controller.abort(), 30);
    expect(await failure(call)).toMatchObject({
      code: 'cancelled',
      message: 'Afgebroken.',
      status: 0,
    });
  });

  it('sends nothing when the caller aborted before the call', async () => {
    const controller = new AbortController();
    controller.abort();
    expect((await failure(client()('meta.get', {}, { signal: controller.signal }))).code).toBe(
      'cancelled',
    );
    expect(seen).toHaveLength(0);
  });

  it('fails with network when no answer comes back', async () => {
    handler = (req) => req.socket.destroy();
    const error = await failure(client()('meta.get'));
    expect(error).toMatchObject({
      code: 'network',
      status: 0,
      message: 'Geen verbinding met de server. Check je internet en probeer het nog eens.',
    });
    expect(error.details).toBeDefined();
  });

  it('fails with network when nothing listens', async () => {
    const closed = createServer();
    await new Promise<void>((resolve) => closed.listen(0, '127.0.0.1', resolve));
    const port = (closed.address() as AddressInfo).port;
    await new Promise((resolve) => closed.close(resolve));
    const call = createApi({ baseUrl: () => `http://127.0.0.1:${port}`, token: () => null })(
      'meta.get',
    );
    expect((await failure(call)).code).toBe('network');
  });
});

describe('page configuration', () => {
  it('refuses calls before configureApi and follows the base address afterwards', async () => {
    await expect(api('meta.get')).rejects.toThrow('api() was called before configureApi()');
    let base = 'http://127.0.0.1:1';
    configureApi({ baseUrl: () => base, token: () => null });
    base = origin;
    handler = json(200, { ok: true });
    await api('auth.logout');
    expect(seen[0]?.url).toBe('/api/auth/logout');
  });
});

describe('sign-out call', () => {
  it('carries the old token and gives up after its own limit', async () => {
    const { apiPort } = await import('./index.ts');
    configureApi({ baseUrl: () => origin, token: () => 'new-session' });
    handler = () => {}; // never answers
    const started = Date.now();
    const error = await failure(apiPort.logout('old-session', 120) as Promise<unknown>);
    expect(error.code).toBe('timeout');
    expect(Date.now() - started).toBeLessThan(2000);
    expect(seen[0]).toMatchObject({ method: 'POST', url: '/api/auth/logout' });
    expect(seen[0]?.headers.authorization).toBe('Bearer old-session');
  });
});
