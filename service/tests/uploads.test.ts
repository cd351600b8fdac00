// What uploads may take on disk, how long an unused one stays, and who may read the data.
import {
  chmodSync,
  existsSync,
  mkdtempSync,
  readdirSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { limits } from '@jabberden/contract';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startService } from '../src/app.ts';
import { UNATTACHED_MAX_AGE_MS } from '../src/files.ts';
import {
  call,
  newMember,
  sql,
  startTestService,
  testConfig,
  upload,
  type TestService,
} from './helpers.ts';

const QUOTA = 1024 * 1024;
const bytes = (n: number) => Buffer.alloc(n, 7);

describe('the upload quota', () => {
  let s: TestService;
  let channelId: string;
  beforeAll(async () => {
    s = await startTestService({ uploadQuotaBytes: QUOTA });
    channelId = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body
      .channels[0].id;
  });
  afterAll(async () => {
    await s.stop();
  });

  const storedFiles = () => readdirSync(join(s.dataDir, 'files')).length;

  it('takes uploads up to the quota exactly, refuses one byte more in Dutch, and frees room with the message', async () => {
    const m = await newMember(s);
    const first = await upload(s, m.token, 'groot.bin', bytes(QUOTA - 1000));
    expect(first.status).toBe(200);
    const before = storedFiles();
    const over = await upload(s, m.token, 'net-te-veel.bin', bytes(1001));
    expect([over.status, over.body.error.code]).toEqual([400, 'quota_exceeded']);
    expect(over.body.error.message).toBe(
      'Je opslag is vol: je bestanden samen mogen hooguit 1 MB zijn. Verwijder eerst berichten met grote bijlagen.',
    );
    expect(storedFiles()).toBe(before);
    expect((await upload(s, m.token, 'past.bin', bytes(1000))).status).toBe(200);
    const full = await upload(s, m.token, 'een.bin', bytes(1));
    expect(full.body.error.code).toBe('quota_exceeded');

    // Another member has a quota of its own.
    const other = await newMember(s);
    expect((await upload(s, other.token, 'ander.bin', bytes(1000))).status).toBe(200);

    // A deleted message takes its attachments, and their bytes, with it.
    const posted = await call(s.url, 'POST', `/api/channels/${channelId}/messages`, {
      token: m.token,
      body: { attachmentIds: [first.body.id] },
    });
    await call(s.url, 'DELETE', `/api/messages/${posted.body.id}`, { token: m.token });
    expect((await upload(s, m.token, 'weer.bin', bytes(QUOTA - 2000))).status).toBe(200);
  });

  it('holds for uploads side by side', async () => {
    const m = await newMember(s);
    const third = Math.floor(QUOTA / 3) - 1000;
    const answers = await Promise.all(
      Array.from({ length: 4 }, (_, i) => upload(s, m.token, `deel${i}.bin`, bytes(third))),
    );
    expect(answers.filter((a) => a.status === 200)).toHaveLength(3);
    expect(answers.filter((a) => a.body.error?.code === 'quota_exceeded')).toHaveLength(1);
  });

  it('frees a replaced or removed photo', async () => {
    const m = await newMember(s);
    const png = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');
    const photo = async () => (await upload(s, m.token, 'foto.png', png, 'image/png')).body;
    const served = async (id: string) => (await fetch(`${s.url}/files/${id}/avatar`)).status;
    const [a, b] = [await photo(), await photo()];
    for (const id of [a.id, b.id]) {
      const res = await call(s.url, 'PATCH', '/api/me', {
        token: m.token,
        body: { avatarFileId: id },
      });
      expect(res.status).toBe(200);
    }
    expect([await served(a.id), await served(b.id)]).toEqual([404, 200]);
    await call(s.url, 'PATCH', '/api/me', { token: m.token, body: { avatarFileId: null } });
    expect(await served(b.id)).toBe(404);
  });
});

describe('uploads left behind', () => {
  it('are swept at start: partial files without a row, and uploads never attached in time', async () => {
    const s = await startTestService();
    const m = await newMember(s);
    const ch = (await call(s.url, 'GET', '/api/channels', { token: m.token })).body.channels[0].id;
    const stale = (await upload(s, m.token, 'vergeten.bin', bytes(10))).body;
    const recent = (await upload(s, m.token, 'net.bin', bytes(10))).body;
    const attached = (await upload(s, m.token, 'bijlage.bin', bytes(10))).body;
    await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: m.token,
      body: { attachmentIds: [attached.id] },
    });
    const longAgo = Date.now() - UNATTACHED_MAX_AGE_MS - 60_000;
    sql(s, 'UPDATE files SET created_at = ? WHERE id IN (?, ?)', longAgo, stale.id, attached.id);
    // A kill in the middle of an upload leaves its partial file and no row.
    const partial = join(s.dataDir, 'files', 'half-geschreven');
    writeFileSync(partial, bytes(100));
    await s.close();

    const again = await startService(testConfig(s.dataDir));
    try {
      const status = async (f: { url: string }) => (await fetch(again.url + f.url)).status;
      expect(existsSync(partial)).toBe(false);
      expect(await status(stale)).toBe(404);
      expect(await status(recent)).toBe(200);
      expect(await status(attached)).toBe(200);
      expect(readdirSync(join(s.dataDir, 'files')).sort()).toEqual([recent.id, attached.id].sort());
    } finally {
      await again.close();
      rmSync(s.dataDir, { recursive: true, force: true });
    }
  });
});

describe('data at rest', () => {
  let dataDir: string;
  let umask: number;
  beforeAll(() => {
    // A data folder that exists already, readable by everyone, under the usual mask.
    umask = process.umask(0o022);
    dataDir = mkdtempSync(join(tmpdir(), 'jabberden-rest-'));
    chmodSync(dataDir, 0o755);
  });
  afterAll(() => {
    process.umask(umask);
    rmSync(dataDir, { recursive: true, force: true });
  });

  const othersMay = (path: string) => statSync(path).mode & 0o077;

  it('keeps the database and the uploads for the service’s own user', async () => {
    const s = await startService(testConfig(dataDir));
    try {
      const owner = s.seeded!.accounts[0]!;
      const token = (
        await call(s.url, 'POST', '/api/auth/login', {
          body: { username: owner.username, password: owner.password },
        })
      ).body.token;
      const file = (await upload(s, token, 'geheim.txt', Buffer.from('geheim'))).body;
      const db = join(dataDir, 'jabberden.sqlite');
      for (const path of [
        db,
        `${db}-wal`,
        join(dataDir, 'files'),
        join(dataDir, 'files', file.id),
      ]) {
        expect(existsSync(path), path).toBe(true);
        expect(othersMay(path), path).toBe(0);
      }
    } finally {
      await s.close();
    }
  });

  it('makes a database left readable by an earlier start private again', async () => {
    const db = join(dataDir, 'jabberden.sqlite');
    chmodSync(db, 0o644);
    chmodSync(join(dataDir, 'files'), 0o755);
    const s = await startService(testConfig(dataDir));
    try {
      expect(othersMay(db)).toBe(0);
      expect(othersMay(join(dataDir, 'files'))).toBe(0);
    } finally {
      await s.close();
    }
  });
});

describe('what an upload is', () => {
  let s: TestService;
  let token: string;
  beforeAll(async () => {
    s = await startTestService();
    token = (await newMember(s)).token;
  });
  afterAll(async () => {
    await s.stop();
  });

  const hex = (h: string) => Buffer.from(h.replace(/\s/g, ''), 'hex');
  const png = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
    'base64',
  );
  const gif = Buffer.concat([Buffer.from('GIF89a'), hex('0300 0200 00 00 00'), Buffer.alloc(8)]);
  // VP8X: width and height less one, 24 bits each
  const webp = Buffer.concat([
    Buffer.from('RIFF'),
    hex('16000000'),
    Buffer.from('WEBPVP8X'),
    hex('0a000000 00000000 040000 090000'),
  ]);
  const jpeg = Buffer.concat([
    hex('ffd8 ffe0 0010'),
    Buffer.from('JFIF\0'),
    Buffer.alloc(9),
    hex('ffc0 0011 08 0020 0040 03'),
    Buffer.alloc(9),
    hex('ffd9'),
  ]);
  const mp4 = Buffer.concat([hex('00000018'), Buffer.from('ftypisom'), Buffer.alloc(12)]);
  const avif = Buffer.concat([hex('0000001c'), Buffer.from('ftypavif'), Buffer.alloc(16)]);
  const webm = Buffer.concat([hex('1a45dfa3'), Buffer.alloc(28)]);
  const ogg = Buffer.concat([Buffer.from('OggS'), Buffer.alloc(28)]);
  const mp3 = Buffer.concat([Buffer.from('ID3'), hex('0400'), Buffer.alloc(27)]);
  const page = Buffer.from('<!doctype html><script>alert(document.cookie)</script>');

  const served = async (url: string) => {
    const res = await fetch(s.url + url);
    return {
      type: res.headers.get('content-type'),
      disposition: res.headers.get('content-disposition') ?? '',
      nosniff: res.headers.get('x-content-type-options'),
      bytes: Buffer.from(await res.arrayBuffer()),
    };
  };

  it.each([
    ['PNG', png, 'image/png', 'image/png', 'image', [1, 1]],
    ['PNG declared as anything', png, 'application/octet-stream', 'image/png', 'image', [1, 1]],
    ['GIF', gif, 'image/gif', 'image/gif', 'image', [3, 2]],
    ['WebP', webp, 'image/webp', 'image/webp', 'image', [5, 10]],
    ['JPEG declared as PNG', jpeg, 'image/png', 'image/jpeg', 'image', [64, 32]],
    ['MP4 video', mp4, 'video/mp4', 'video/mp4', 'video', null],
    ['WebM sound', webm, 'audio/webm', 'audio/webm', 'audio', null],
    ['WebM video', webm, 'video/webm', 'video/webm', 'video', null],
    ['Ogg sound', ogg, 'audio/ogg', 'audio/ogg', 'audio', null],
    ['MP3', mp3, 'audio/mpeg', 'audio/mpeg', 'audio', null],
  ] as const)(
    'an honest %s shows inline as what its bytes are',
    async (_l, data, declared, mime, kind, size) => {
      const up = await upload(s, token, 'bestand', data, declared);
      expect(up.status).toBe(200);
      expect(up.body).toMatchObject({
        mime,
        kind,
        width: size?.[0] ?? null,
        height: size?.[1] ?? null,
      });
      const got = await served(up.body.url);
      expect([got.type, got.nosniff]).toEqual([mime, 'nosniff']);
      expect(got.disposition).toMatch(/^inline/);
      expect(got.bytes.equals(data)).toBe(true);
    },
  );

  it.each([
    ['HTML declared as PNG', page, 'image/png', 'application/octet-stream'],
    [
      'a script declared as JPEG',
      Buffer.from('alert(1)'),
      'image/jpeg',
      'application/octet-stream',
    ],
    [
      'SVG declared as GIF',
      Buffer.from('<svg onload="alert(1)"/>'),
      'image/gif',
      'application/octet-stream',
    ],
    ['HTML declared as video', page, 'video/mp4', 'application/octet-stream'],
    ['HTML declared as sound', page, 'audio/mpeg', 'application/octet-stream'],
    ['a PNG header cut short', png.subarray(0, 6), 'image/png', 'application/octet-stream'],
    ['an AVIF still picture', avif, 'image/avif', 'image/avif'],
    ['HTML declared as plain text', page, 'text/plain', 'text/plain'],
    ['HTML as itself', page, 'text/html', 'text/html'],
  ])('%s is kept as a plain file and only ever downloaded', async (_l, data, declared, mime) => {
    const up = await upload(s, token, 'plaatje.png', data, declared);
    expect(up.status).toBe(200);
    expect(up.body).toMatchObject({ kind: 'file', mime, width: null, height: null });
    const got = await served(up.body.url);
    expect([got.type, got.nosniff]).toEqual(['application/octet-stream', 'nosniff']);
    expect(got.disposition).toMatch(/^attachment/);
    expect(got.bytes.equals(data)).toBe(true);
  });
});

describe('the size of one upload', () => {
  let s: TestService;
  let token: string;
  beforeAll(async () => {
    s = await startTestService();
    token = (await newMember(s)).token;
  });
  afterAll(async () => {
    await s.stop();
  });

  const storedFiles = () => readdirSync(join(s.dataDir, 'files'));

  /** Sends `size` bytes as the file part; `midway` runs after the first `pauseAt` bytes went out. */
  function streamUpload(size: number, midway?: { pauseAt: number; run: () => Promise<void> }) {
    const boundary = 'grens';
    const head = Buffer.from(
      `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="groot.bin"\r\nContent-Type: application/octet-stream\r\n\r\n`,
    );
    const tail = Buffer.from(`\r\n--${boundary}--\r\n`);
    // eslint-disable-next-line @typescript-eslint/no-explicit-any -- answers read loosely
    return new Promise<{ status: number; body: any }>((resolve, reject) => {
      const req = request(`${s.url}/api/files`, {
        method: 'POST',
        headers: {
          authorization: `Bearer ${token}`,
          'content-type': `multipart/form-data; boundary=${boundary}`,
        },
      });
      req.on('response', (res) => {
        let text = '';
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ status: res.statusCode ?? 0, body: JSON.parse(text) }));
      });
      req.on('error', reject);
      const chunk = Buffer.alloc(1024 * 1024, 7);
      let sent = 0;
      let paused = false;
      const pump = () => {
        while (sent < size) {
          if (midway && !paused && sent >= midway.pauseAt) {
            paused = true;
            midway.run().then(pump, reject);
            return;
          }
          const piece = chunk.subarray(0, Math.min(chunk.length, size - sent));
          sent += piece.length;
          if (!req.write(piece)) return void req.once('drain', pump);
        }
        req.end(tail);
      };
      req.write(head);
      pump();
    });
  }

  it('writes the file to disk while it streams in', async () => {
    const before = storedFiles();
    const answer = await streamUpload(16 * 1024 * 1024, {
      pauseAt: 8 * 1024 * 1024,
      run: async () => {
        // Half sent and the request still open: part of it is on disk already.
        for (let i = 0; i < 250; i++) {
          const growing = storedFiles().filter((f) => !before.includes(f));
          if (growing.some((f) => statSync(join(s.dataDir, 'files', f)).size >= 1024 * 1024))
            return;
          await new Promise((r) => setTimeout(r, 20));
        }
        throw new Error('nothing of the upload reached the disk before it ended');
      },
    });
    expect([answer.status, answer.body.size]).toEqual([200, 16 * 1024 * 1024]);
  });

  it('takes exactly uploadMaxBytes and refuses one byte more in Dutch, keeping nothing of it', async () => {
    const full = await streamUpload(limits.uploadMaxBytes);
    expect([full.status, full.body.size]).toEqual([200, limits.uploadMaxBytes]);
    const before = storedFiles().sort();
    const over = await streamUpload(limits.uploadMaxBytes + 1);
    expect([over.status, over.body.error.code]).toEqual([413, 'payload_too_large']);
    expect(over.body.error.message).toBe(
      `Dat bestand is te groot: hooguit ${Math.floor(limits.uploadMaxBytes / 1048576)} MB.`,
    );
    expect(storedFiles().sort()).toEqual(before);
  });
});
