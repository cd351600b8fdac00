// The Dumpert proxy in the real host: the page fetches through `dumpert://localhost/...`, the
// host forwards to a local HTTPS media host that trusts nothing but its own test certificate.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type IncomingHttpHeaders, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { Driver, World, waitFor } from './harness';

const MiB = 1024 * 1024;
const BIG = 20_000_000;

/** The byte at `i` of every file the media host serves: a range shows where it came from. */
const byteAt = (i: number) => (i * 7 + 3) % 251;
function content(length: number, from = 0): Buffer {
  const b = Buffer.alloc(length);
  for (let i = 0; i < length; i++) b[i] = byteAt(from + i);
  return b;
}

/** A 2x3 red PNG, for an image the page shows through the proxy. */
function png(): Buffer {
  const crc = (buf: Buffer) => {
    let c = ~0;
    for (const x of buf) {
      c ^= x;
      for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(2, 0);
  ihdr.writeUInt32BE(3, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const row = Buffer.from([0, 255, 0, 0, 255, 0, 0]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.concat([row, row, row]))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** A WAV file of a quiet tone, `seconds` long: something a media element can play. */
function wav(seconds: number): Buffer {
  const rate = 8000;
  const samples = rate * seconds;
  const b = Buffer.alloc(44 + samples * 2);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + samples * 2, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * 2, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++)
    b.writeInt16LE(Math.round(800 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + i * 2);
  return b;
}

interface Seen {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
}

let certDir = '';
let media: Server;
let mediaPort = 0;
const seen: Seen[] = [];
let slowDropped = false;

/** One byte range of `length` bytes, answered the way a media host does. */
function ranged(
  req: { headers: IncomingHttpHeaders; method?: string },
  res: import('node:http').ServerResponse,
  length: number,
  type: string,
) {
  const m = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? '');
  res.setHeader('Accept-Ranges', 'bytes');
  res.setHeader('Content-Type', type);
  if (!m) {
    res.setHeader('Content-Length', length);
    res.writeHead(200);
    return res.end(req.method === 'HEAD' ? undefined : content(length));
  }
  let start: number;
  let end: number;
  if (m[1] === '') {
    start = Math.max(0, length - Number(m[2]));
    end = length - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === '' ? length - 1 : Math.min(Number(m[2]), length - 1);
  }
  res.setHeader('Content-Range', `bytes ${start}-${end}/${length}`);
  res.setHeader('Content-Length', end - start + 1);
  res.writeHead(206);
  res.end(req.method === 'HEAD' ? undefined : content(end - start + 1, start));
}

beforeAll(async () => {
  certDir = mkdtempSync(join(tmpdir(), 'jabberden-media-'));
  const made = spawnSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'rsa:2048',
      '-nodes',
      '-days',
      '2',
      '-keyout',
      join(certDir, 'key.pem'),
      '-out',
      join(certDir, 'cert.pem'),
      '-subj',
      '/CN=127.0.0.1',
      '-addext',
      'subjectAltName=IP:127.0.0.1,DNS:localhost',
    ],
    { encoding: 'utf8' },
  );
  if (made.status !== 0) throw new Error(`openssl: ${made.stderr}`);
  const image = png();
  media = createServer(
    { key: readFileSync(join(certDir, 'key.pem')), cert: readFileSync(join(certDir, 'cert.pem')) },
    (req, res) => {
      seen.push({ method: req.method ?? '', url: req.url ?? '', headers: req.headers });
      const url = req.url ?? '';
      const here = `https://127.0.0.1:${mediaPort}`;
      const redirect = (to: string) => {
        res.writeHead(302, { Location: to });
        res.end('moved');
      };
      if (url === '/v/big.mp4') return ranged(req, res, BIG, 'video/MP4; codecs=avc1');
      if (url === '/v/small.mp4') return ranged(req, res, 1000, 'video/mp4');
      if (url === '/i/red.png') {
        res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': image.length });
        return res.end(image);
      }
      if (url === '/a/tone.wav') {
        const tone = wav(3);
        const m = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range ?? '');
        if (!m) {
          res.writeHead(200, { 'Content-Type': 'audio/wav', 'Content-Length': tone.length });
          return res.end(tone);
        }
        const first = Number(m[1]);
        const last = Math.min(m[2] ? Number(m[2]) : tone.length - 1, tone.length - 1);
        res.writeHead(206, {
          'Content-Type': 'audio/wav',
          'Accept-Ranges': 'bytes',
          'Content-Range': `bytes ${first}-${last}/${tone.length}`,
          'Content-Length': last - first + 1,
        });
        return res.end(tone.subarray(first, last + 1));
      }
      if (url === '/v/page.html') {
        res.writeHead(200, { 'Content-Type': 'text/html' });
        return res.end('<script>alert(1)</script>');
      }
      // A body that grows past 16 MiB without saying its length up front.
      if (url === '/v/endless.ts') {
        res.writeHead(200, { 'Content-Type': 'video/mp2t' });
        const piece = content(MiB);
        let sent = 0;
        const more = () => {
          while (sent < 17 && res.write(piece)) sent++;
          if (sent < 17) res.once('drain', more);
          else res.end();
        };
        return more();
      }
      // A slow stream that notes whether its reader went away before the end.
      if (url === '/v/slow.ts') {
        res.writeHead(200, { 'Content-Type': 'video/mp2t' });
        let sent = 0;
        const timer = setInterval(() => {
          res.write(content(64 * 1024));
          if (++sent === 200) {
            clearInterval(timer);
            res.end();
          }
        }, 50);
        res.on('close', () => {
          clearInterval(timer);
          if (sent < 200) slowDropped = true;
        });
        return;
      }
      if (url === '/r/one') return redirect('/v/small.mp4');
      if (url === '/r/two') return redirect(`${here}/r/one`);
      if (url === '/r/three') return redirect('/r/two');
      if (url === '/r/away') return redirect(`https://localhost:${mediaPort}/v/small.mp4`);
      if (url === '/r/plain') return redirect(`http://127.0.0.1:${mediaPort}/v/small.mp4`);
      if (url === '/r/user') return redirect(`https://user:pw@127.0.0.1:${mediaPort}/v/small.mp4`);
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not here');
    },
  );
  await new Promise<void>((r) => media.listen(0, '127.0.0.1', r));
  mediaPort = (media.address() as AddressInfo).port;
});

afterAll(async () => {
  await new Promise((r) => media.close(r));
  rmSync(certDir, { recursive: true, force: true });
});

let world: World | undefined;
let driver: Driver | undefined;

afterEach(async () => {
  await driver?.stop();
  await world?.stop();
  driver = undefined;
  world = undefined;
});

async function start(env: Record<string, string>) {
  world = new World(env);
  await world.startDisplay();
  await world.startBus(false, { activation: true });
  driver = new Driver(world);
  await driver.start();
  await driver.pageReady();
  return driver;
}

function startWithMediaHost() {
  return start({
    JABBERDEN_TEST_DUMPERT_MEDIA_HOST: `https://127.0.0.1:${mediaPort}`,
    JABBERDEN_TEST_DUMPERT_CA_FILE: join(certDir, 'cert.pem'),
  });
}

interface Fetched {
  ok: boolean;
  status?: number;
  type?: string | null;
  range?: string | null;
  length?: number;
  sum?: number;
  first?: number[];
  error?: string;
}

/**
 * A request from the page through the proxy, the way a media player makes it (this engine's
 * fetch() takes no custom scheme; XMLHttpRequest does): status, type, size and bytes.
 */
function fetchInPage(d: Driver, path: string, init: { method?: string; range?: string } = {}) {
  return d.run<Fetched>(`
    return await new Promise((done) => {
      const x = new XMLHttpRequest();
      x.open(${JSON.stringify(init.method ?? 'GET')}, ${JSON.stringify(`dumpert://localhost${path}`)});
      ${init.range ? `x.setRequestHeader('Range', ${JSON.stringify(init.range)});` : ''}
      x.responseType = 'arraybuffer';
      x.onload = () => {
        const bytes = new Uint8Array(x.response ?? new ArrayBuffer(0));
        let sum = 0;
        for (const b of bytes) sum = (sum + b) % 1000000007;
        done({ ok: true, status: x.status, type: x.getResponseHeader('content-type'),
               range: x.getResponseHeader('content-range'),
               length: bytes.length, sum, first: Array.from(bytes.slice(0, 4)) });
      };
      x.onerror = () => done({ ok: false, error: 'network error' });
      x.send();
    });`);
}

function expectedSum(length: number, from = 0) {
  let sum = 0;
  for (let i = 0; i < length; i++) sum = (sum + byteAt(from + i)) % 1000000007;
  return sum;
}

const requestsFor = (path: string) => seen.filter((s) => s.url === path);

describe('Dumpert media proxy', () => {
  it('streams ranges of a large file, capped at 4 MiB, without the page’s credentials', async () => {
    const d = await startWithMediaHost();
    seen.length = 0;
    const open = await fetchInPage(d, '/v/big.mp4', { range: 'bytes=0-' });
    expect(open).toMatchObject({ ok: true, status: 206, type: 'video/mp4', length: 4 * MiB });
    expect(open.sum).toBe(expectedSum(4 * MiB));
    // The engine labels the answer from the page's range, with the resource's true size.
    expect(open.range).toMatch(/^bytes 0-\d+\/20000000$/);

    const middle = await fetchInPage(d, '/v/big.mp4', { range: 'bytes=5000000-5000099' });
    expect(middle).toMatchObject({ ok: true, status: 206, length: 100 });
    expect(middle.range).toBe('bytes 5000000-5000099/20000000');
    expect(middle.first).toEqual([0, 1, 2, 3].map((i) => byteAt(5_000_000 + i)));

    const tail = await fetchInPage(d, '/v/big.mp4', { range: 'bytes=-100' });
    expect(tail).toMatchObject({
      ok: true,
      length: 100,
      range: 'bytes 19999900-19999999/20000000',
    });
    expect(tail.sum).toBe(expectedSum(100, BIG - 100));

    // A suffix beyond the largest range goes out capped; the engine would label the capped
    // part from the page's own offset, so the page gets a failure rather than misplaced bytes.
    const wide = await fetchInPage(d, '/v/big.mp4', { range: 'bytes=-99999999' });
    expect(wide.ok).toBe(false);

    const ranges = requestsFor('/v/big.mp4').map((s) => s.headers.range);
    expect(ranges).toEqual([
      'bytes=0-4194303',
      'bytes=5000000-5000099',
      'bytes=-100',
      'bytes=-4194304',
    ]);
    for (const s of requestsFor('/v/big.mp4')) {
      expect(s.headers['user-agent']).toMatch(/^Jabberden\/\d+\.\d+\.\d+/);
      expect(s.headers.referer).toBeUndefined();
      expect(s.headers.cookie).toBeUndefined();
      expect(s.headers.origin).toBeUndefined();
      expect(s.headers.authorization).toBeUndefined();
    }
  });

  it('passes small files, HEAD and images on with their media type', async () => {
    const d = await startWithMediaHost();
    const small = await fetchInPage(d, '/v/small.mp4');
    expect(small).toMatchObject({ ok: true, status: 200, type: 'video/mp4', length: 1000 });
    expect(small.sum).toBe(expectedSum(1000));
    const html = await fetchInPage(d, '/v/page.html');
    expect(html).toMatchObject({ ok: true, type: 'application/octet-stream' });
    seen.length = 0;
    const head = await fetchInPage(d, '/v/small.mp4', { method: 'HEAD' });
    expect(head).toMatchObject({ ok: true, length: 0 });
    expect(requestsFor('/v/small.mp4').map((s) => s.method)).toEqual(['HEAD']);

    const size = await d.run<[number, number]>(`
      const img = new Image();
      await new Promise((ok, bad) => { img.onload = ok; img.onerror = () => bad(new Error('no image'));
        img.src = 'dumpert://localhost/i/red.png'; });
      return [img.naturalWidth, img.naturalHeight];`);
    expect(size).toEqual([2, 3]);
  });

  it('plays media through the proxy, with the ranges the player asks for', async () => {
    const d = await startWithMediaHost();
    seen.length = 0;
    const played = await d.run<{ time: number; duration: number }>(`
      const a = document.createElement('audio');
      a.muted = true;
      a.src = 'dumpert://localhost/a/tone.wav';
      document.body.append(a);
      await new Promise((ok, bad) => {
        a.onerror = () => bad(new Error('media error ' + (a.error && a.error.code)));
        a.onended = ok;
        a.play().catch(bad);
      });
      return { time: a.currentTime, duration: a.duration };`);
    expect(played.duration).toBeCloseTo(3, 1);
    expect(played.time).toBeCloseTo(3, 1);
    const asked = requestsFor('/a/tone.wav');
    expect(asked.length).toBeGreaterThan(0);
    for (const s of asked) expect(s.headers.range).toMatch(/^bytes=\d+-\d+$/);
  });

  it('follows at most two redirects, and only on the media host itself', async () => {
    const d = await startWithMediaHost();
    for (const path of ['/r/one', '/r/two']) {
      const r = await fetchInPage(d, path);
      expect(r, path).toMatchObject({ ok: true, length: 1000, type: 'video/mp4' });
    }
    seen.length = 0;
    for (const path of ['/r/three', '/r/away', '/r/plain', '/r/user']) {
      const r = await fetchInPage(d, path);
      expect(r.ok, path).toBe(false);
    }
    // Nothing reached the media host by another name, port or scheme.
    expect(seen.map((s) => s.url).sort()).toEqual([
      '/r/away',
      '/r/one',
      '/r/plain',
      '/r/three',
      '/r/two',
      '/r/user',
    ]);
    await waitFor(
      'the redirect refusals in the error output',
      () =>
        (
          d
            .log()
            .match(
              /answered 502 to GET dumpert:\/\/localhost\/r\/\w+: a redirect the proxy does not follow/g,
            ) ?? []
        ).length === 4 || undefined,
    );
  });

  it('refuses what the proxy does not pass, before anything reaches the media host', async () => {
    const d = await startWithMediaHost();
    seen.length = 0;
    const refused: Array<[string, { method?: string; range?: string }, string]> = [
      ['/v/small.mp4', { method: 'POST' }, '405 to POST dumpert://localhost/v/small.mp4: a method'],
      ['/v/small.mp4?', {}, '400 to GET dumpert://localhost/v/small.mp4?: an address with a query'],
      [
        '/v/small.mp4?x=1',
        {},
        '400 to GET dumpert://localhost/v/small.mp4?x=1: an address with a query',
      ],
      ['/v/a%20b.mp4', {}, '400 to GET dumpert://localhost/v/a%20b.mp4: a path'],
      ['/v//small.mp4', {}, '400 to GET dumpert://localhost/v//small.mp4: a path'],
      [`/${'a'.repeat(512)}`, {}, `400 to GET dumpert://localhost/${'a'.repeat(512)}: a path`],
      [
        '/v/small.mp4',
        { range: 'bytes=100-50' },
        '416 to GET dumpert://localhost/v/small.mp4: not one byte range',
      ],
      ['/v/small.mp4', { range: 'bytes=-0' }, '416 to GET'],
      ['/v/small.mp4', { range: 'bytes=0-10,20-30' }, '416 to GET'],
      ['/v/big.mp4', {}, '502 to GET dumpert://localhost/v/big.mp4: a body larger than 16 MiB'],
    ];
    for (const [path, init, logged] of refused) {
      const r = await fetchInPage(d, path, init);
      expect(r.ok, `${path} ${JSON.stringify(init)}`).toBe(false);
      await waitFor(`"${logged}" in the error output`, () => d.log().includes(logged) || undefined);
    }
    // The largest path passes the rule (and the media host has nothing there).
    const longest = await fetchInPage(d, `/${'a'.repeat(511)}`);
    expect(longest.ok).toBe(false);
    expect(d.log()).not.toContain(`GET dumpert://localhost/${'a'.repeat(511)}:`);
    // Only the large file went out (its length refused it), and the longest path.
    expect(seen.map((s) => s.url)).toEqual(['/v/big.mp4', `/${'a'.repeat(511)}`]);
    // An upstream 404 is a failure for the page, not an empty success.
    expect((await fetchInPage(d, '/v/missing.mp4')).ok).toBe(false);
  });

  it('stops fetching when the page drops the request', async () => {
    const d = await startWithMediaHost();
    slowDropped = false;
    await d.run(`
      await new Promise((done, bad) => {
        const x = new XMLHttpRequest();
        x.open('GET', 'dumpert://localhost/v/slow.ts');
        x.onprogress = (e) => { if (e.loaded > 0) { x.abort(); done(); } };
        x.onerror = () => bad(new Error('network error'));
        x.send();
      });`);
    await waitFor('the media host to see its reader go', () => slowDropped || undefined);
  });

  it('breaks off a body that grows past 16 MiB', async () => {
    const d = await startWithMediaHost();
    const r = await fetchInPage(d, '/v/endless.ts');
    expect(r.ok).toBe(false);
    await waitFor(
      'the broken-off transfer in the error output',
      () =>
        d.log().includes('broke off dumpert://localhost/v/endless.ts: a body larger than 16 MiB') ||
        undefined,
    );
  });

  it('reaches no media host it does not trust', async () => {
    // The test certificate is not given: the host's own TLS check refuses the media host.
    const d = await start({ JABBERDEN_TEST_DUMPERT_MEDIA_HOST: `https://127.0.0.1:${mediaPort}` });
    seen.length = 0;
    expect((await fetchInPage(d, '/v/small.mp4')).ok).toBe(false);
    await waitFor(
      'the refusal in the error output',
      () => d.log().includes('answered 502 to GET dumpert://localhost/v/small.mp4') || undefined,
    );
    expect(seen).toEqual([]);
  });

  it('is off, answering every request with a refusal, when its media host is unusable', async () => {
    const d = await start({ JABBERDEN_TEST_DUMPERT_MEDIA_HOST: 'http://127.0.0.1:1' });
    expect(d.log()).toContain(
      'The Dumpert proxy is off: its HTTP client could not be built (the media host is not an https origin: http://127.0.0.1:1)',
    );
    expect((await fetchInPage(d, '/v/small.mp4')).ok).toBe(false);
    await waitFor(
      'the 503 in the error output',
      () =>
        d.log().includes('answered 503 to GET dumpert://localhost/v/small.mp4: the proxy is off') ||
        undefined,
    );
  });
});
