// Test helpers: a real service on a free port, HTTP calls and gateway clients.
import { mkdtempSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { registration } from '@jabberden/contract/testing';
import { WebSocket } from 'ws';
import { startService, type RunningService } from '../src/app.ts';
import { SERVER_VERSION, type ServiceConfig } from '../src/config.ts';

export interface TestService extends RunningService {
  dataDir: string;
  ownerToken: string;
  stop(): Promise<void>;
}

/** The settings of a test service on a free port over `dataDir`, with no client build. */
export function testConfig(dataDir: string, overrides: Partial<ServiceConfig> = {}): ServiceConfig {
  return {
    port: 0,
    dataDir,
    publicUrl: null,
    minClientVersion: SERVER_VERSION,
    allowOrigins: [],
    seedDemo: false,
    name: 'Testgroep',
    rateLimits: false,
    strictAnswers: true,
    clientDist: join(dataDir, 'no-client'),
    statusJson: false,
    ...overrides,
  };
}

export async function startTestService(
  overrides: Partial<ServiceConfig> = {},
): Promise<TestService> {
  const dataDir = mkdtempSync(join(tmpdir(), 'jabberden-service-test-'));
  const service = await startService(testConfig(dataDir, overrides));
  const owner = service.seeded!.accounts[0]!;
  const grant = await call(service.url, 'POST', '/api/auth/login', {
    body: { username: owner.username, password: owner.password },
  });
  return {
    ...service,
    dataDir,
    ownerToken: (grant.body as { token: string }).token,
    async stop() {
      await service.close();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

export interface Answer {
  status: number;
  body: any; // eslint-disable-line @typescript-eslint/no-explicit-any -- tests read answers loosely
  headers: Headers;
}

export async function call(
  base: string,
  method: string,
  path: string,
  opts: { token?: string; body?: unknown; headers?: Record<string, string> } = {},
): Promise<Answer> {
  const headers: Record<string, string> = { accept: 'application/json', ...opts.headers };
  if (opts.token) headers.authorization = `Bearer ${opts.token}`;
  if (opts.body !== undefined) headers['content-type'] = 'application/json';
  const res = await fetch(base + path, {
    method,
    headers,
    ...(opts.body !== undefined ? { body: JSON.stringify(opts.body) } : {}),
  });
  const text = await res.text();
  let body: unknown = text;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    /* not JSON */
  }
  return { status: res.status, body, headers: res.headers };
}

/**
 * A JSON call from another loopback address (127.0.0.2 and up reach the service too),
 * as a caller elsewhere on the network would make it.
 */
export function callFrom(
  base: string,
  address: string,
  method: string,
  path: string,
  body?: unknown,
): Promise<Answer> {
  return new Promise((resolve, reject) => {
    const req = request(
      base + path,
      {
        method,
        localAddress: address,
        headers: body === undefined ? {} : { 'content-type': 'application/json' },
      },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (d: string) => (text += d));
        res.on('end', () =>
          resolve({
            status: res.statusCode ?? 0,
            body: text ? JSON.parse(text) : null,
            headers: new Headers(res.headers as Record<string, string>),
          }),
        );
      },
    );
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

/** Uploads one file as `files.upload` does. */
export async function upload(
  s: { url: string },
  token: string,
  name: string,
  data: Buffer,
  type = 'application/octet-stream',
) {
  const form = new FormData();
  form.append('file', new Blob([new Uint8Array(data)], { type }), name);
  const res = await fetch(`${s.url}/api/files`, {
    method: 'POST',
    headers: { authorization: `Bearer ${token}` },
    body: form,
  });
  return { status: res.status, body: (await res.json()) as any }; // eslint-disable-line @typescript-eslint/no-explicit-any
}

/**
 * Runs SQL on the service's own database, for rows that the routes can no longer make
 * (stored before a rule existed) or times too long to wait for.
 */
export function sql(s: RunningService, query: string, ...params: unknown[]): void {
  (s.core.storage as unknown as { db: { prepare(q: string): { run(...a: unknown[]): void } } }).db
    .prepare(query)
    .run(...params);
}

let counter = 0;

/** Registers a new member through a fresh invite; returns its token and user. */
export async function newMember(s: TestService, name?: string) {
  const username = name ?? `lid${++counter}${Math.floor(Math.random() * 1000)}`;
  const invite = await call(s.url, 'POST', '/api/invites', { token: s.ownerToken, body: {} });
  const res = await call(s.url, 'POST', '/api/auth/register', {
    body: registration(invite.body.code, username),
  });
  if (res.status !== 200) throw new Error(`registration failed: ${JSON.stringify(res.body)}`);
  return {
    token: res.body.token as string,
    user: res.body.user as { id: string; username: string; role: string },
  };
}

export async function promote(s: TestService, userId: string, role: 'admin' | 'member') {
  const res = await call(s.url, 'PUT', `/api/admin/users/${userId}/role`, {
    token: s.ownerToken,
    body: { role },
  });
  if (res.status !== 200) throw new Error(`promotion failed: ${JSON.stringify(res.body)}`);
}

/** A gateway client that keeps every frame and can wait for one. */
export class GatewayClient {
  readonly frames: any[] = []; // eslint-disable-line @typescript-eslint/no-explicit-any
  closeCode: number | null = null;
  private readonly ws: WebSocket;
  private waiters: Array<() => void> = [];
  readonly opened: Promise<void>;
  readonly closed: Promise<number>;

  constructor(base: string) {
    this.ws = new WebSocket(base.replace(/^http/, 'ws') + '/gateway');
    this.opened = new Promise((resolve, reject) => {
      this.ws.once('open', () => resolve());
      this.ws.once('error', reject);
    });
    this.closed = new Promise((resolve) => {
      this.ws.on('close', (code) => {
        this.closeCode = code;
        this.wake();
        resolve(code);
      });
    });
    this.ws.on('message', (data) => {
      this.frames.push(JSON.parse(data.toString()));
      this.wake();
    });
  }

  private wake(): void {
    const w = this.waiters;
    this.waiters = [];
    for (const f of w) f();
  }

  static async ready(
    base: string,
    token: string,
    clientVersion = SERVER_VERSION,
  ): Promise<GatewayClient> {
    const c = new GatewayClient(base);
    await c.opened;
    c.send({ op: 'identify', token, clientVersion });
    await c.next((f) => f.op === 'ready');
    return c;
  }

  send(frame: unknown): void {
    this.ws.send(typeof frame === 'string' ? frame : JSON.stringify(frame));
  }

  sendBinary(data: Buffer): void {
    this.ws.send(data);
  }

  /** The first frame (from `from` on) that matches; fails after `ms`. */
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- frames as the test reads them
  async next(match: (f: any) => boolean, ms = 3000, from = 0): Promise<any> {
    const deadline = Date.now() + ms;
    for (;;) {
      const found = this.frames.slice(from).find(match);
      if (found) return found;
      if (this.closeCode !== null) throw new Error(`closed with ${this.closeCode} while waiting`);
      const left = deadline - Date.now();
      if (left <= 0)
        throw new Error(
          `no matching frame within ${ms} ms; got ${JSON.stringify(this.frames.slice(-5))}`,
        );
      await new Promise<void>((resolve) => {
        const t = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(t);
          resolve();
        });
      });
    }
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- events as the test reads them
  event(type: string, extra: (e: any) => boolean = () => true, ms = 3000) {
    return this.next((f) => f.op === 'event' && f.event.type === type && extra(f.event), ms).then(
      (f) => f.event,
    );
  }

  async waitClosed(ms = 3000): Promise<number> {
    return Promise.race([
      this.closed,
      new Promise<number>((_, reject) =>
        setTimeout(() => reject(new Error('not closed in time')), ms),
      ),
    ]);
  }

  close(): void {
    this.ws.close(1000);
  }
}
