import { failureMessages, limits, type Attachment } from '@jabberden/contract';
import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { imageSize } from '../src/files.ts';
import {
  call,
  newMember,
  startTestService,
  upload as uploadFile,
  type TestService,
} from './helpers.ts';

let s: TestService;
let dist: string;
beforeAll(async () => {
  dist = join(process.env.TMPDIR ?? '/tmp', `jabberden-dist-${process.pid}`);
  mkdirSync(join(dist, 'assets'), { recursive: true });
  writeFileSync(join(dist, 'index.html'), '<!doctype html><div id="root"></div>');
  writeFileSync(join(dist, 'assets', 'app.js'), 'console.log(1)');
  s = await startTestService({ clientDist: dist, allowOrigins: ['http://127.0.0.1:5173'] });
});
afterAll(async () => {
  await s.stop();
  rmSync(dist, { recursive: true, force: true });
});

const upload = async (token: string, name: string, type: string, data: Buffer) => {
  const r = await uploadFile(s, token, name, data, type);
  return { status: r.status, body: r.body as Attachment };
};

describe('CORS', () => {
  it.each([
    ['jabberden-app://localhost', true],
    ['http://127.0.0.1:5173', true],
    ['https://evil.example', false],
  ])('preflight from %s allowed: %s', async (origin, allowed) => {
    const res = await fetch(`${s.url}/api/auth/login`, {
      method: 'OPTIONS',
      headers: {
        origin,
        'access-control-request-method': 'POST',
        'access-control-request-headers': 'content-type,authorization',
      },
    });
    if (allowed) {
      expect(res.status).toBe(204);
      expect(res.headers.get('access-control-allow-origin')).toBe(origin);
      expect(res.headers.get('access-control-allow-headers')).toMatch(/Authorization/);
      const real = await call(s.url, 'GET', '/api/meta', { headers: { origin } });
      expect(real.headers.get('access-control-allow-origin')).toBe(origin);
    } else {
      expect(res.status).toBe(403);
      expect(res.headers.get('access-control-allow-origin')).toBeNull();
    }
  });
});

describe('the browser client', () => {
  it.each(['/', '/uitnodiging/abcDEF123', '/herstel', '/iets/onbekends'])(
    'serves index.html with a policy at %s',
    async (path) => {
      const res = await fetch(s.url + path);
      expect(res.status).toBe(200);
      expect(await res.text()).toContain('id="root"');
      expect(res.headers.get('content-security-policy')).toMatch(/default-src 'self'/);
    },
  );

  it('serves assets, and never files outside the client folder or the page for API paths', async () => {
    const js = await fetch(`${s.url}/assets/app.js`);
    expect(js.headers.get('content-type')).toMatch(/javascript/);
    const escape = await fetch(`${s.url}/assets/..%2f..%2f..%2fetc%2fpasswd`);
    expect(await escape.text()).toContain('id="root"');
    for (const path of ['/api/bestaat-niet', '/embed/onbekend', '/files/onbekend/x.png']) {
      const res = await call(s.url, 'GET', path);
      expect([res.status, res.body.error.code], path).toEqual([404, 'not_found']);
    }
  });
});

describe('refusals without words of their own', () => {
  it.each([
    ['an unknown API path', '/api/bestaat-niet', 404, 'not_found'],
    ['a member route without a session', '/api/me', 401, 'unauthorized'],
  ] as const)(
    'answer %s with the contract text of the code',
    async (_label, path, status, code) => {
      const res = await call(s.url, 'GET', path);
      expect([res.status, res.body.error.code]).toEqual([status, code]);
      expect(res.body.error.message).toBe(failureMessages[code]);
    },
  );
});

/** The head of a JPEG of 200 × 100 stored pixels, with an Exif orientation when given. */
function jpegHead(orientation: number | null, byteOrder: 'MM' | 'II' = 'MM'): Buffer {
  const parts = [Buffer.from([0xff, 0xd8])];
  if (orientation !== null) {
    const le = byteOrder === 'II';
    const tiff = Buffer.alloc(26);
    tiff.write(byteOrder, 0, 'latin1');
    const w16 = (v: number, at: number) =>
      le ? tiff.writeUInt16LE(v, at) : tiff.writeUInt16BE(v, at);
    const w32 = (v: number, at: number) =>
      le ? tiff.writeUInt32LE(v, at) : tiff.writeUInt32BE(v, at);
    w16(42, 2);
    w32(8, 4);
    w16(1, 8); // one entry
    w16(0x0112, 10);
    w16(3, 12); // SHORT
    w32(1, 14);
    w16(orientation, 18);
    const app1 = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
    const len = Buffer.alloc(2);
    len.writeUInt16BE(app1.length + 2);
    parts.push(Buffer.from([0xff, 0xe1]), len, app1);
  }
  parts.push(
    Buffer.from([0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x64, 0x00, 0xc8, 0x03]),
    Buffer.alloc(9),
    Buffer.from([0xff, 0xd9]),
  );
  return Buffer.concat(parts);
}

describe('image sizes', () => {
  it.each([
    ['no Exif', jpegHead(null), { width: 200, height: 100 }],
    ['upright', jpegHead(1), { width: 200, height: 100 }],
    ['upside down', jpegHead(3), { width: 200, height: 100 }],
    ['turned a quarter', jpegHead(6), { width: 100, height: 200 }],
    ['turned a quarter, little-endian Exif', jpegHead(8, 'II'), { width: 100, height: 200 }],
    ['mirrored and turned', jpegHead(5), { width: 100, height: 200 }],
  ])('gives the size a browser shows for a JPEG: %s', (_label, head, size) => {
    expect(imageSize(head)).toEqual(size);
  });
});

describe('files', () => {
  it('stores an upload and serves it back inline only for passive types', async () => {
    const { token } = await newMember(s);
    // A 1x1 PNG
    const png = Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
      'base64',
    );
    const img = await upload(token, 'stip.png', 'image/png', png);
    expect(img.status).toBe(200);
    expect(img.body).toMatchObject({
      kind: 'image',
      mime: 'image/png',
      size: png.length,
      width: 1,
      height: 1,
      name: 'stip.png',
    });
    const got = await fetch(s.url + img.body.url);
    expect(got.headers.get('content-type')).toBe('image/png');
    expect(got.headers.get('x-content-type-options')).toBe('nosniff');
    expect(got.headers.get('content-disposition')).toMatch(/^inline/);
    expect(Buffer.from(await got.arrayBuffer()).equals(png)).toBe(true);
    const part = await fetch(s.url + img.body.url, { headers: { range: 'bytes=0-7' } });
    expect(part.status).toBe(206);
    expect((await part.arrayBuffer()).byteLength).toBe(8);
    const beyond = await fetch(s.url + img.body.url, { headers: { range: 'bytes=9999-' } });
    expect(beyond.status).toBe(416);
    expect(beyond.headers.get('content-range')).toBe(`bytes */${png.length}`);
    expect(((await beyond.json()) as { error: { code: string } }).error.code).toBe('bad_request');

    for (const [name, type] of [
      ['pagina.html', 'text/html'],
      ['tekening.svg', 'image/svg+xml'],
      ['script.js', 'text/javascript'],
      ['foto.heic', 'image/heic'],
    ] as const) {
      const up = await upload(token, name, type, Buffer.from('<script>alert(1)</script>'));
      expect(up.body.kind, name).toBe('file');
      const res = await fetch(s.url + up.body.url);
      expect(res.headers.get('content-disposition'), name).toMatch(/^attachment/);
      expect(res.headers.get('content-type'), name).toBe('application/octet-stream');
      expect(res.headers.get('x-content-type-options')).toBe('nosniff');
      expect(res.headers.get('content-security-policy')).toMatch(/sandbox/);
    }
  });

  it('keeps an avatar apart from messages', async () => {
    const a = await newMember(s);
    const png = Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
      'base64',
    );
    const img = (await upload(a.token, 'ik.png', 'image/png', png)).body;
    const text = (await upload(a.token, 'ik.txt', 'text/plain', Buffer.from('x'))).body;
    const notImage = await call(s.url, 'PATCH', '/api/me', {
      token: a.token,
      body: { avatarFileId: text.id },
    });
    expect(notImage.status).toBe(400);
    const other = await newMember(s);
    const notMine = await call(s.url, 'PATCH', '/api/me', {
      token: other.token,
      body: { avatarFileId: img.id },
    });
    expect(notMine.status).toBe(400);
    const me = await call(s.url, 'PATCH', '/api/me', {
      token: a.token,
      body: { avatarFileId: img.id },
    });
    expect(me.body.avatarUrl).toMatch(new RegExp(`^/files/${img.id}/`));
    expect((await fetch(s.url + me.body.avatarUrl)).headers.get('content-type')).toBe('image/png');
    const ch = (await call(s.url, 'GET', '/api/channels', { token: a.token })).body.channels[0].id;
    const attach = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: a.token,
      body: { attachmentIds: [img.id] },
    });
    expect(attach.status).toBe(400);
    const cleared = await call(s.url, 'PATCH', '/api/me', {
      token: a.token,
      body: { avatarFileId: null },
    });
    expect(cleared.body.avatarUrl).toBeNull();
  });

  it('attaches an upload to one message of its uploader only, and deletes it with the message', async () => {
    const a = await newMember(s);
    const b = await newMember(s);
    const ch = (await call(s.url, 'GET', '/api/channels', { token: a.token })).body.channels[0].id;
    const file = (await upload(a.token, 'notities.txt', 'text/plain', Buffer.from('hallo'))).body;
    const stolen = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: b.token,
      body: { attachmentIds: [file.id] },
    });
    expect(stolen.status).toBe(400);
    const m = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: a.token,
      body: { attachmentIds: [file.id] },
    });
    expect(m.body.attachments.map((x: { id: string }) => x.id)).toEqual([file.id]);
    const twice = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: a.token,
      body: { attachmentIds: [file.id] },
    });
    expect(twice.status).toBe(400);
    await call(s.url, 'DELETE', `/api/messages/${m.body.id}`, { token: a.token });
    expect((await fetch(s.url + file.url)).status).toBe(404);
  });

  it('stops an upload above uploadMaxBytes while it streams and keeps nothing of it', async () => {
    const { token } = await newMember(s);
    const before = readdirSync(join(s.dataDir, 'files')).length;
    const boundary = 'grens';
    const head = Buffer.from(
      `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="groot.bin"\r\nContent-Type: application/octet-stream\r\n\r\n`,
    );
    const tail = Buffer.from(`\r\n--${boundary}--\r\n`);
    const chunk = Buffer.alloc(1024 * 1024, 7);
    const total = limits.uploadMaxBytes + 2 * chunk.length;
    const status = await new Promise<{ status: number; body: string }>((resolve, reject) => {
      const req = request(`${s.url}/api/files`, {
        method: 'POST',
        headers: {
          authorization: `Bearer ${token}`,
          'content-type': `multipart/form-data; boundary=${boundary}`,
        },
      });
      req.on('response', (res) => {
        let body = '';
        res.on('data', (d) => (body += d));
        res.on('end', () => resolve({ status: res.statusCode ?? 0, body }));
      });
      req.on('error', reject);
      let sent = 0;
      const pump = () => {
        while (sent < total) {
          sent += chunk.length;
          if (!req.write(chunk)) return void req.once('drain', pump);
        }
        req.end(tail);
      };
      req.write(head);
      pump();
    });
    expect(status.status).toBe(413);
    expect(JSON.parse(status.body).error.code).toBe('payload_too_large');
    expect(readdirSync(join(s.dataDir, 'files')).length).toBe(before);
  });
});

describe('routes of subsystems still to come', () => {
  it('answer their empty state where clients read at start, and no update for the host', async () => {
    const { token } = await newMember(s);
    const ch = (await call(s.url, 'GET', '/api/channels', { token })).body.channels[0].id;
    expect((await call(s.url, 'GET', `/api/soundboards?channelId=${ch}`, { token })).body).toEqual({
      soundboards: [],
    });
    expect((await call(s.url, 'GET', `/api/channels/${ch}/stage`, { token })).body).toMatchObject({
      channelId: ch,
      rev: 0,
      current: null,
      queue: [],
    });
    expect((await call(s.url, 'GET', '/api/releases/latest')).body).toEqual({ release: null });
    expect((await fetch(`${s.url}/api/update/windows/x86_64/0.6.0`)).status).toBe(204);
  });

  it.each([
    ['https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=90', { status: 'ok', startMs: 90000 }],
    [
      'https://www.youtube.com/playlist?list=PLabcdefghij',
      { status: 'playlist', provider: 'youtube', listId: 'PLabcdefghij' },
    ],
    [
      'https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC',
      { status: 'link_only', provider: 'spotify', sourceId: '4uLU6hMCjMI75M1A2tKUQC' },
    ],
    ['https://soundcloud.com/artiest/nummer', { status: 'unsupported' }],
    ['https://voorbeeld.nl/', { status: 'unsupported' }],
  ])('resolves %s from the address alone', async (url, expected) => {
    const res = await call(s.url, 'POST', '/api/media/resolve', {
      token: s.ownerToken,
      body: { url },
    });
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject(expected);
  });
});
