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
import { tmpdir } from 'node:os';
import { join } from 'node:path';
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
