import { afterAll, describe, expect, it } from 'vitest';
import { startService, type ServiceInstance } from '../../e2e/fixtures/service.ts';
import { call } from './helpers.ts';

let running: ServiceInstance | null = null;
afterAll(async () => {
  await running?.stop();
});

describe('durability', () => {
  it('keeps every acknowledged message and upload across a SIGKILL', async () => {
    running = await startService({ rateLimits: false });
    const s = running;
    const login = await call(s.url, 'POST', '/api/auth/login', {
      body: { username: s.owner.username, password: s.owner.password },
    });
    const token = login.body.token as string;
    const ch = (await call(s.url, 'GET', '/api/channels', { token })).body.channels[0].id as string;

    const form = new FormData();
    form.append('file', new Blob(['bewaar mij'], { type: 'text/plain' }), 'bewaar.txt');
    const file = (await (
      await fetch(`${s.url}/api/files`, {
        method: 'POST',
        headers: { authorization: `Bearer ${token}` },
        body: form,
      })
    ).json()) as { id: string; url: string };

    // Many posts in flight at once; each one that was answered must survive.
    const answers = await Promise.all(
      Array.from({ length: 40 }, (_, i) =>
        call(s.url, 'POST', `/api/channels/${ch}/messages`, {
          token,
          body: { content: `bericht ${i}`, ...(i === 0 ? { attachmentIds: [file.id] } : {}) },
        }),
      ),
    );
    expect(answers.every((a) => a.status === 200)).toBe(true);
    const acknowledged = answers.map((a) => a.body.id as string).sort();
    await s.kill();

    running = await s.restart();
    const after = running;
    expect(after.url).toBe(s.url);
    // The session survived too: the same token still works.
    const page = await call(after.url, 'GET', `/api/channels/${ch}/messages?limit=100`, { token });
    expect(page.status).toBe(200);
    const ids = (page.body.messages as Array<{ id: string; kind: string }>)
      .filter((m) => m.kind === 'user')
      .map((m) => m.id);
    expect(ids).toEqual(acknowledged);
    const withFile = page.body.messages.find((m: { content: string }) => m.content === 'bericht 0');
    expect(withFile.attachments[0].id).toBe(file.id);
    expect(await (await fetch(after.url + file.url)).text()).toBe('bewaar mij');

    // New ids keep growing past the ones from before the restart.
    const next = await call(after.url, 'POST', `/api/channels/${ch}/messages`, {
      token,
      body: { content: 'na de herstart' },
    });
    expect(next.body.id > acknowledged[acknowledged.length - 1]!).toBe(true);
  }, 60_000);
});

describe('stopping', () => {
  it('stops promptly on SIGTERM while a gateway client ignores the close and a keep-alive request hangs', async () => {
    const s = await startService({ rateLimits: false });
    const { default: WebSocket } = await import('ws');
    const { connect } = await import('node:net');

    // A gateway client that never answers the closing handshake: its socket is paused.
    const ws = new WebSocket(`${s.url.replace('http', 'ws')}/gateway`);
    await new Promise<void>((resolve, reject) => {
      ws.once('open', () => resolve());
      ws.once('error', reject);
    });
    (ws as unknown as { _socket: { pause(): void } })._socket.pause();

    // A connection that started a request and never finishes sending it.
    const raw = connect(s.port, '127.0.0.1');
    await new Promise<void>((resolve) => raw.once('connect', () => resolve()));
    raw.write(
      'POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{"us',
    );
    raw.on('error', () => {});

    const started = Date.now();
    await s.stop();
    const tookMs = Date.now() - started;
    ws.terminate();
    raw.destroy();
    // The service's own grace for clients is about a second; 30 s would be ws's close timeout.
    expect(tookMs).toBeLessThan(10_000);
  }, 60_000);
});
