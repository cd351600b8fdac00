// Uploads that are not what they say: an archive, a file cut short, a request that
// breaks off. Each is refused in Dutch, or dropped, and leaves no sound and no file.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, startTestService, type TestService } from './helpers.ts';
import { uploadSound, wav } from './soundboards-fixtures.ts';

let s: TestService;
let channelId: string;
let boardId: string;
let scratch: string;

beforeAll(async () => {
  s = await startTestService();
  scratch = mkdtempSync(join(tmpdir(), 'jabberden-refusals-'));
  channelId = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body.channels[0]
    .id;
  boardId = (
    await call(s.url, 'POST', '/api/soundboards', {
      token: s.ownerToken,
      body: { channelId, name: 'Proef' },
    })
  ).body.id;
});
afterAll(async () => {
  await s.stop();
  rmSync(scratch, { recursive: true, force: true });
});

const filesDir = () => join(s.dataDir, 'files');
const storedFiles = () => (existsSync(filesDir()) ? readdirSync(filesDir()).sort() : []);
const soundCount = async () =>
  (
    await call(s.url, 'GET', `/api/soundboards?channelId=${channelId}`, { token: s.ownerToken })
  ).body.soundboards.find((b: { id: string }) => b.id === boardId).sounds.length as number;

/** A zip archive holding one stored (uncompressed) entry. */
function zipOf(name: string, data: Buffer): Buffer {
  const fileName = Buffer.from(name, 'latin1');
  const local = Buffer.alloc(30);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(10, 4);
  local.writeUInt32LE(data.length, 18);
  local.writeUInt32LE(data.length, 22);
  local.writeUInt16LE(fileName.length, 26);
  const central = Buffer.alloc(46);
  central.writeUInt32LE(0x02014b50, 0);
  central.writeUInt16LE(10, 4);
  central.writeUInt16LE(10, 6);
  central.writeUInt32LE(data.length, 20);
  central.writeUInt32LE(data.length, 24);
  central.writeUInt16LE(fileName.length, 28);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(central.length + fileName.length, 12);
  end.writeUInt32LE(local.length + fileName.length + data.length, 16);
  return Buffer.concat([local, fileName, data, central, fileName, end]);
}

/** Three seconds of video with a tone, its index at the end (ffmpeg's default for mp4). */
async function clip(): Promise<Buffer> {
  const path = join(scratch, 'clip.mp4');
  await promisify(execFile)('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    'color=c=black:s=16x16:d=3',
    '-f',
    'lavfi',
    '-i',
    'sine=f=440:d=3',
    '-c:v',
    'mpeg4',
    '-c:a',
    'aac',
    '-shortest',
    '-f',
    'mp4',
    path,
  ]);
  return readFileSync(path);
}

const NOT_AUDIO =
  'Jabberden haalt hier geen geluid uit. Probeer een mp3, m4a of wav, of een gewone mp4-video.';

describe('an upload that is not what it says', () => {
  it.each([
    {
      what: 'a zip archive holding a sound, sent as a sound',
      data: async () => zipOf('toeter.wav', wav({ seconds: 1 })),
      type: 'audio/wav',
      fields: {},
      message: NOT_AUDIO,
    },
    {
      what: 'a zip archive sent as an archive',
      data: async () => zipOf('toeter.wav', wav({ seconds: 1 })),
      type: 'application/zip',
      fields: {},
      message: NOT_AUDIO,
    },
    {
      what: 'a video cut short before its index',
      data: async () => {
        const whole = await clip();
        return whole.subarray(0, Math.floor(whole.length / 2));
      },
      type: 'video/mp4',
      fields: {},
      message: NOT_AUDIO,
    },
  ])('refuses $what and keeps nothing', async ({ data, type, fields, message }) => {
    const before = storedFiles();
    const sounds = await soundCount();
    const r = await uploadSound(s.url, s.ownerToken, boardId, await data(), fields, type);
    expect([r.status, r.body.error?.code, r.body.error?.message]).toEqual([
      415,
      'unsupported_media',
      message,
    ]);
    expect(storedFiles()).toEqual(before);
    expect(await soundCount()).toBe(sounds);
  });

  it('refuses a piece past the end of a sound file cut short, and keeps nothing', async () => {
    // The header promises ten seconds; one is there.
    const whole = wav({ seconds: 10 });
    const short = whole.subarray(0, 44 + 48000 * 2);
    const before = storedFiles();
    const r = await uploadSound(s.url, s.ownerToken, boardId, short, {
      startMs: 5000,
      endMs: 6000,
    });
    expect([r.status, r.body.error.code, r.body.error.message]).toEqual([
      400,
      'bad_request',
      'Het begin ligt na het einde van het bestand.',
    ]);
    expect(storedFiles()).toEqual(before);
  });

  it('drops a request that breaks off half-way, leaving no partial file', async () => {
    const before = storedFiles();
    const sounds = await soundCount();
    const boundary = 'grens';
    const head = [
      `--${boundary}`,
      'Content-Disposition: form-data; name="name"',
      '',
      'Half',
      `--${boundary}`,
      'Content-Disposition: form-data; name="startMs"',
      '',
      '0',
      `--${boundary}`,
      'Content-Disposition: form-data; name="endMs"',
      '',
      '1000',
      `--${boundary}`,
      'Content-Disposition: form-data; name="file"; filename="half.wav"',
      'Content-Type: audio/wav',
      '',
      '',
    ].join('\r\n');
    const body = Buffer.concat([Buffer.from(head), wav({ seconds: 2 })]);
    const { port } = new URL(s.url);
    await new Promise<void>((resolve, reject) => {
      const socket = connect(Number(port), '127.0.0.1', () => {
        socket.write(
          [
            `POST /api/soundboards/${boardId}/sounds HTTP/1.1`,
            `Host: 127.0.0.1:${port}`,
            `Authorization: Bearer ${s.ownerToken}`,
            `Content-Type: multipart/form-data; boundary=${boundary}`,
            // The whole body would be longer: the upload stops after half of it.
            `Content-Length: ${body.length * 2}`,
            '',
            '',
          ].join('\r\n'),
        );
        socket.write(body.subarray(0, Math.floor(body.length / 2)), () => {
          setTimeout(() => socket.destroy(), 100);
        });
      });
      socket.on('close', () => resolve());
      socket.on('error', reject);
    });
    await expect.poll(() => storedFiles(), { timeout: 5000 }).toEqual(before);
    expect(storedFiles().some((f) => f.endsWith('.source'))).toBe(false);
    expect(await soundCount()).toBe(sounds);
  });
});
