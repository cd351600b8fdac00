// Adding sounds: the upload is cut to the chosen piece, evened out, stored and served;
// whatever cannot become a sound is refused in Dutch and leaves nothing behind.
import { execFile } from 'node:child_process';
import { chmodSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { limits } from '@jabberden/contract';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startService } from '../src/app.ts';
import { soundboardsOf } from '../src/soundboards/index.ts';
import {
  call,
  GatewayClient,
  newMember,
  startTestService,
  testConfig,
  type TestService,
} from './helpers.ts';
import { loudness, probeFile, uploadSound, wav } from './soundboards-fixtures.ts';

let s: TestService;
let channelId: string;
let boardId: string;
let scratch: string;

beforeAll(async () => {
  s = await startTestService();
  scratch = mkdtempSync(join(tmpdir(), 'jabberden-sounds-'));
  channelId = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body.channels[0]
    .id;
  boardId = (
    await call(s.url, 'POST', '/api/soundboards', {
      token: s.ownerToken,
      body: { channelId, name: 'Klassiekers' },
    })
  ).body.id;
});
afterAll(async () => {
  await s.stop();
  rmSync(scratch, { recursive: true, force: true });
});

const storedFiles = () => readdirSync(join(s.dataDir, 'files')).sort();
const boardSounds = async () =>
  (
    await call(s.url, 'GET', `/api/soundboards?channelId=${channelId}`, { token: s.ownerToken })
  ).body.soundboards.find((b: { id: string }) => b.id === boardId).sounds as Array<{
    id: string;
  }>;

async function download(url: string) {
  const res = await fetch(s.url + url);
  const path = join(scratch, `dl-${Math.random().toString(36).slice(2)}.ogg`);
  writeFileSync(path, Buffer.from(await res.arrayBuffer()));
  return { res, path };
}

describe('a sound from an upload', () => {
  it('is the chosen piece, stored as Opus that decodes, served inline as audio without sniffing', async () => {
    const m = await newMember(s);
    const gw = await GatewayClient.ready(s.url, m.token);
    const up = await uploadSound(s.url, m.token, boardId, wav({ seconds: 4 }), {
      name: '  Toeter  ',
      emoji: '🔥',
      startMs: 500,
      endMs: 2500,
      volume: '0.5',
    });
    expect(up.status).toBe(200);
    expect(up.body).toMatchObject({
      soundboardId: boardId,
      name: 'Toeter',
      emoji: '🔥',
      volume: 0.5,
      createdBy: m.user.id,
      playCount: 0,
    });
    // The piece, not the 4 s source; Opus adds at most a few ms of padding.
    expect(Math.abs(up.body.durationMs - 2000)).toBeLessThanOrEqual(30);
    await gw.event('soundboards.changed', (e) => e.channelId === channelId);
    gw.close();

    const { res, path } = await download(up.body.url);
    expect(res.status).toBe(200);
    expect(res.headers.get('content-type')).toBe('audio/ogg');
    expect(res.headers.get('x-content-type-options')).toBe('nosniff');
    const decoded = await probeFile(path);
    expect(decoded.codec).toBe('opus');
    expect(decoded.rate).toBe(48000);
    expect(Math.abs(decoded.durationMs - 2000)).toBeLessThanOrEqual(30);
    expect((await boardSounds()).map((x) => x.id)).toContain(up.body.id);
  });

  it('evens out the loudness: a whisper and a shout come out equally loud', async () => {
    const out: number[] = [];
    for (const amplitude of [0.02, 0.95]) {
      const up = await uploadSound(s.url, s.ownerToken, boardId, wav({ seconds: 3, amplitude }), {
        endMs: 3000,
      });
      expect(up.status).toBe(200);
      out.push(await loudness((await download(up.body.url)).path));
    }
    for (const lufs of out) expect(Math.abs(lufs - -16)).toBeLessThanOrEqual(1.5);
  });

  it('takes a source of exactly the size limit and refuses one byte more, keeping nothing', async () => {
    const taken = await uploadSound(
      s.url,
      s.ownerToken,
      boardId,
      wav({ bytes: limits.soundUploadMaxBytes }),
    );
    expect(taken.status).toBe(200);
    const before = storedFiles();
    const refused = await uploadSound(
      s.url,
      s.ownerToken,
      boardId,
      wav({ bytes: limits.soundUploadMaxBytes + 1 }),
    );
    expect([refused.status, refused.body.error.code]).toEqual([413, 'payload_too_large']);
    expect(refused.body.error.message).toBe(
      'Dat bestand is te groot: een geluid maak je uit een bestand van hooguit 25 MB.',
    );
    expect(storedFiles()).toEqual(before);
  });
});

/** One second of black MP4 video with no audio stream. */
async function silentVideo(): Promise<Buffer> {
  const path = join(scratch, 'stil.mp4');
  await promisify(execFile)('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'color=c=black:s=16x16:d=1',
    '-c:v',
    'mpeg4',
    '-f',
    'mp4',
    path,
  ]);
  return readFileSync(path);
}

describe('what cannot become a sound', () => {
  const tenMinutes = limits.soundSourceMaxDurationMs / 1000;
  it.each([
    {
      what: 'a text file that claims to be audio',
      data: Buffer.from('dit is geen geluid\n'.repeat(200)),
      type: 'audio/mpeg',
      fields: {},
      code: 'unsupported_media',
      message:
        'Jabberden haalt hier geen geluid uit. Probeer een mp3, m4a of wav, of een gewone mp4-video.',
    },
    {
      what: 'a playlist, which would make ffmpeg open other files',
      data: Buffer.from('#EXTM3U\n#EXTINF:1,\n/etc/passwd\n'),
      type: 'audio/x-mpegurl',
      fields: {},
      code: 'unsupported_media',
      message:
        'Jabberden haalt hier geen geluid uit. Probeer een mp3, m4a of wav, of een gewone mp4-video.',
    },
    {
      what: 'a video without sound',
      data: silentVideo,
      type: 'video/mp4',
      fields: {},
      code: 'unsupported_media',
      message: 'Er zit geen geluid in dit bestand. Kies een bestand waar wel iets in te horen is.',
    },
    {
      what: 'a picture',
      data: Buffer.from(
        'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
        'base64',
      ),
      type: 'image/png',
      fields: {},
      code: 'unsupported_media',
      message:
        'Jabberden haalt hier geen geluid uit. Probeer een mp3, m4a of wav, of een gewone mp4-video.',
    },
    {
      what: 'a source one second over the longest length',
      data: wav({ seconds: tenMinutes + 1, rate: 8000, amplitude: 0.1 }),
      type: 'audio/wav',
      fields: {},
      code: 'bad_request',
      message:
        'Jabberden knipt uit bestanden van hooguit 10 minuten. Knip er eerst grofweg het stuk uit dat je wilt.',
    },
    {
      what: 'a piece that starts after the source ends',
      data: wav({ seconds: 2 }),
      type: 'audio/wav',
      fields: { startMs: 2500, endMs: 3500 },
      code: 'bad_request',
      message: 'Het begin ligt na het einde van het bestand.',
    },
    {
      what: 'an end before the start',
      data: wav({ seconds: 2 }),
      type: 'audio/wav',
      fields: { startMs: 1500, endMs: 1000 },
      code: 'bad_request',
      message: 'Het einde ligt voor het begin',
    },
    {
      what: 'a piece one millisecond longer than a sound may be',
      data: wav({ seconds: 2 }),
      type: 'audio/wav',
      fields: { startMs: 0, endMs: limits.soundMaxDurationMs + 1 },
      code: 'bad_request',
      message: 'Een geluid duurt hooguit 30 seconden',
    },
  ])('refuses $what in Dutch and keeps nothing', async ({ data, type, fields, code, message }) => {
    const bytes = typeof data === 'function' ? await data() : data;
    const before = storedFiles();
    const sounds = (await boardSounds()).length;
    const r = await uploadSound(s.url, s.ownerToken, boardId, bytes, fields, type);
    expect([r.body.error?.code, r.body.error?.message]).toEqual([code, message]);
    expect(storedFiles()).toEqual(before);
    expect((await boardSounds()).length).toBe(sounds);
  });

  it('takes a piece of exactly the longest length', async () => {
    const r = await uploadSound(s.url, s.ownerToken, boardId, wav({ seconds: 31, rate: 8000 }), {
      startMs: 500,
      endMs: 500 + limits.soundMaxDurationMs,
    });
    expect(r.status).toBe(200);
    expect(Math.abs(r.body.durationMs - limits.soundMaxDurationMs)).toBeLessThanOrEqual(30);
  });
});

describe('when ffmpeg fails', () => {
  const boards = () => soundboardsOf(s.core)!;
  let saved: ReturnType<typeof boards>['tools'];
  beforeAll(() => {
    saved = { ...boards().tools };
  });
  afterEach(() => {
    boards().tools = { ...saved };
  });

  function fakeTool(script: string): string {
    const path = join(scratch, `tool-${Math.random().toString(36).slice(2)}`);
    writeFileSync(path, `#!/bin/sh\n${script}\n`);
    chmodSync(path, 0o755);
    return path;
  }

  it.each([
    {
      what: 'it exits with an error',
      tools: () => ({ ffmpeg: fakeTool('echo kapot >&2; exit 1') }),
      status: 415,
      code: 'unsupported_media',
      message: 'De server kon dit geluid niet knippen. Probeer het met een ander bestand.',
    },
    {
      what: 'it claims success but writes nothing',
      tools: () => ({ ffmpeg: fakeTool('exit 0') }),
      status: 415,
      code: 'unsupported_media',
      message: 'De server kon dit geluid niet knippen. Probeer het met een ander bestand.',
    },
    {
      what: 'it runs past its time',
      tools: () => ({ ffmpeg: fakeTool('exec sleep 30'), timeoutMs: 300 }),
      status: 415,
      code: 'unsupported_media',
      message: 'Het knippen van dit geluid duurde te lang. Probeer het met een ander bestand.',
    },
    {
      what: 'it is not installed',
      tools: () => ({ ffmpeg: join(scratch, 'geen-ffmpeg') }),
      status: 503,
      code: 'provider_unavailable',
      message: 'De server kan nu geen geluiden maken.',
    },
  ])('answers in Dutch and stores nothing when $what', async ({ tools, status, code, message }) => {
    boards().tools = { ...saved, ...tools() };
    const before = storedFiles();
    const sounds = (await boardSounds()).length;
    const r = await uploadSound(s.url, s.ownerToken, boardId, wav({ seconds: 2 }));
    expect([r.status, r.body.error.code, r.body.error.message]).toEqual([status, code, message]);
    expect(storedFiles()).toEqual(before);
    expect((await boardSounds()).length).toBe(sounds);
  });
});

describe('after a restart', () => {
  it('keeps the sounds and their files, and no partial file of a source', async () => {
    const first = await startTestService();
    const channel = (await call(first.url, 'GET', '/api/channels', { token: first.ownerToken }))
      .body.channels[0].id;
    const board = (
      await call(first.url, 'POST', '/api/soundboards', {
        token: first.ownerToken,
        body: { channelId: channel, name: 'Blijft' },
      })
    ).body;
    const sound = (await uploadSound(first.url, first.ownerToken, board.id, wav({ seconds: 2 })))
      .body;
    // What a kill in the middle of an upload leaves behind.
    writeFileSync(join(first.dataDir, 'files', 'halfaf.source'), 'x');
    await first.close();
    const again = await startService(testConfig(first.dataDir));
    try {
      const grant = await call(again.url, 'POST', '/api/auth/login', {
        body: {
          username: first.seeded!.accounts[0]!.username,
          password: first.seeded!.accounts[0]!.password,
        },
      });
      const boards = (
        await call(again.url, 'GET', `/api/soundboards?channelId=${channel}`, {
          token: grant.body.token,
        })
      ).body.soundboards;
      expect(boards[0].sounds.map((x: { id: string }) => x.id)).toEqual([sound.id]);
      expect((await fetch(again.url + sound.url)).status).toBe(200);
      expect(readdirSync(join(first.dataDir, 'files'))).not.toContain('halfaf.source');
    } finally {
      await again.close();
      rmSync(first.dataDir, { recursive: true, force: true });
    }
  });
});
