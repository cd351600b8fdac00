import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, expect, test, type Browser, type Page } from '@playwright/test';
import { build } from 'vite';
import { bandShare, peakFrequency } from '../../client/voice/effects/testing/spectrum.ts';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { login, openSignedIn, seeded } from './kit.ts';

// The voice effects in Chromium's own audio graph. First every recipe, rendered offline from
// the client's effect code with the real pitch shifter, measured for what its description
// promises; then two members in a room, one switching effects while speaking.

const RATE = 48_000;
const effects = fileURLToPath(new URL('../../client/voice/effects/platform.ts', import.meta.url));

// ---- the recipes, rendered offline ----

type Part =
  | { kind: 'tone'; hz: number; amp: number; from?: number; to?: number }
  | { kind: 'noise'; amp: number; from?: number; to?: number };

let labDir: string | null = null;

/** The effect code built for the page once, as the client build bundles it. */
async function labBuild(): Promise<string> {
  if (labDir) return labDir;
  const dir = mkdtempSync(join(tmpdir(), 'jabberden-effects-lab-'));
  writeFileSync(
    join(dir, 'index.html'),
    '<!doctype html><script type="module" src="./lab.ts"></script>',
  );
  writeFileSync(
    join(dir, 'lab.ts'),
    `import { buildOn } from ${JSON.stringify(effects)};\n` +
      `(window as unknown as { lab: unknown }).lab = { buildOn };\n`,
  );
  await build({
    root: dir,
    configFile: false,
    logLevel: 'warn',
    build: { outDir: join(dir, 'dist'), emptyOutDir: true },
  });
  labDir = join(dir, 'dist');
  return labDir;
}

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
};

/** Serves the lab on the loopback address (a secure context, so worklets may load). */
async function serveLab(): Promise<Server> {
  const dist = await labBuild();
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname.replace(/^\/$/, '/index.html');
    const type = TYPES[extname(path)];
    if (!type || path.includes('..')) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = readFileSync(join(dist, path));
      res.writeHead(200, { 'content-type': type }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

/** Renders `seconds` of the parts through effect `id`; gives the output samples. */
async function render(
  page: Page,
  id: string,
  parts: Part[],
  seconds: number,
): Promise<Float32Array> {
  const out = await page.evaluate(
    async ({ id, parts, seconds, rate }) => {
      const ctx = new OfflineAudioContext(1, Math.round(seconds * rate), rate);
      const input = ctx.createBuffer(1, ctx.length, rate);
      const data = input.getChannelData(0);
      let seed = 7;
      for (const p of parts) {
        const from = Math.round((p.from ?? 0) * rate);
        const to = Math.min(data.length, Math.round((p.to ?? seconds) * rate));
        for (let i = from; i < to; i++) {
          if (p.kind === 'tone') data[i]! += p.amp * Math.sin((2 * Math.PI * p.hz * i) / rate);
          else {
            seed = (seed * 1103515245 + 12345) >>> 0;
            data[i]! += p.amp * ((seed / 2 ** 32) * 2 - 1);
          }
        }
      }
      const source = ctx.createBufferSource();
      source.buffer = input;
      const lab = (
        window as unknown as {
          lab: {
            buildOn(
              c: BaseAudioContext,
              id: string,
            ): Promise<{ input: AudioNode; output: AudioNode }>;
          };
        }
      ).lab;
      const effect = await lab.buildOn(ctx, id);
      source.connect(effect.input);
      effect.output.connect(ctx.destination);
      source.start();
      const rendered = await ctx.startRendering();
      return Array.from(rendered.getChannelData(0));
    },
    { id, parts, seconds, rate: RATE },
  );
  return Float32Array.from(out);
}

const db = (x: number) => (x > 1e-5 ? 20 * Math.log10(x) : -100);
function rms(samples: Float32Array, from = 0, to = samples.length / RATE): number {
  const a = Math.round(from * RATE);
  const b = Math.round(to * RATE);
  let sum = 0;
  for (let i = a; i < b; i++) sum += samples[i]! ** 2;
  return Math.sqrt(sum / Math.max(1, b - a));
}
/** Mean frequency from upward zero crossings between two times. */
function crossingHz(samples: Float32Array, from: number, to: number): number {
  let n = 0;
  let first = -1;
  let last = -1;
  for (let i = Math.round(from * RATE) + 1; i < Math.round(to * RATE); i++)
    if (samples[i - 1]! <= 0 && samples[i]! > 0) {
      if (first < 0) first = i;
      last = i;
      n++;
    }
  return n > 1 ? ((n - 1) * RATE) / (last - first) : 0;
}
/** Gain in dB that the effect gives a quiet steady tone of `hz`. */
async function toneGainDb(page: Page, id: string, hz: number): Promise<number> {
  const out = await render(page, id, [{ kind: 'tone', hz, amp: 0.05 }], 1.5);
  return db(rms(out, 0.7, 1.5)) - db(0.05 / Math.SQRT2);
}
const steady = (out: Float32Array) => out.subarray(RATE / 2);
const semitones = (hz: number, n: number) => hz * 2 ** (n / 12);

test.describe('each recipe', () => {
  // One page and one build of the effect code for all of them.
  test.describe.configure({ mode: 'default' });
  let page: Page;
  let server: Server;
  test.beforeAll(async ({ browser }) => {
    test.setTimeout(120_000);
    server = await serveLab();
    page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${(server.address() as AddressInfo).port}/`);
    await page.waitForFunction(() => 'lab' in window);
  });
  test.afterAll(async () => {
    await page?.close();
    await new Promise((resolve) => server?.close(resolve));
    if (labDir) rmSync(dirname(labDir), { recursive: true, force: true });
    labDir = null;
  });

  test('Gewoon: the voice as it is', async () => {
    const out = await render(page, 'none', [{ kind: 'tone', hz: 440, amp: 0.3 }], 1);
    expect(peakFrequency(out, RATE)).toBeCloseTo(440, 0);
    expect(db(rms(out)) - db(0.3 / Math.SQRT2)).toBeCloseTo(0, 2);
  });

  for (const { id, name, shift, hz } of [
    { id: 'helium', name: 'Helium', shift: 7, hz: 300 },
    { id: 'reus', name: 'Reus', shift: -6, hz: 440 },
  ])
    test(`${name}: the voice ${shift} semitones off`, async () => {
      const out = await render(page, id, [{ kind: 'tone', hz, amp: 0.3 }], 2);
      const measured = peakFrequency(steady(out), RATE);
      expect(Math.abs(measured / semitones(hz, shift) - 1)).toBeLessThan(0.01);
    });

  test('Geit: four semitones up with a bleating tremble of about 7 Hz', async () => {
    const out = await render(page, 'geit', [{ kind: 'tone', hz: 440, amp: 0.3 }], 3);
    expect(Math.abs(crossingHz(out, 0.5, 3) / semitones(440, 4) - 1)).toBeLessThan(0.02);
    // The loudness in 10 ms steps swings deeply, at the tremble's rate.
    const envelope = new Float32Array(250);
    for (let i = 0; i < envelope.length; i++) envelope[i] = rms(out, 0.5 + i / 100, 0.51 + i / 100);
    const mean = envelope.reduce((s, v) => s + v, 0) / envelope.length;
    const swing = envelope.map((v) => v - mean);
    expect(peakFrequency(swing, 100)).toBeCloseTo(7.2, 0);
    expect(Math.min(...envelope) / Math.max(...envelope)).toBeLessThan(0.7);
  });

  test('Robot: ring-modulated at 42 Hz, the voice split into side tones', async () => {
    const out = steady(await render(page, 'robot', [{ kind: 'tone', hz: 440, amp: 0.3 }], 2));
    const sides = bandShare(out, RATE, 393, 403) + bandShare(out, RATE, 477, 487);
    expect(sides).toBeGreaterThan(0.4);
    expect(sides).toBeGreaterThan(2 * bandShare(out, RATE, 435, 445));
  });

  test('Portofoon: a narrow band, with hiss that comes with the voice', async () => {
    expect(await toneGainDb(page, 'radio', 1000)).toBeGreaterThan(
      (await toneGainDb(page, 'radio', 150)) + 20,
    );
    const talking = steady(await render(page, 'radio', [{ kind: 'tone', hz: 1000, amp: 0.3 }], 2));
    // The distortion adds odd harmonics only, so what sounds around 2 kHz is the hiss…
    const hissDb = 10 * Math.log10(bandShare(talking, RATE, 1800, 2200) * rms(talking) ** 2);
    expect(hissDb).toBeGreaterThan(-70);
    // …which is gone when nobody talks.
    const quiet = await render(page, 'radio', [], 2);
    expect(db(rms(quiet, 0.5, 2))).toBeLessThan(hissDb - 20);
  });

  test('Telefoon: only the telephone band passes', async () => {
    const middle = await toneGainDb(page, 'telefoon', 1000);
    expect(await toneGainDb(page, 'telefoon', 150)).toBeLessThan(middle - 20);
    expect(await toneGainDb(page, 'telefoon', 7000)).toBeLessThan(middle - 20);
  });

  test('Megafoon: a hard band with a slap 105 ms later', async () => {
    expect(await toneGainDb(page, 'megafoon', 2000)).toBeGreaterThan(
      (await toneGainDb(page, 'megafoon', 150)) + 20,
    );
    const out = await render(
      page,
      'megafoon',
      [{ kind: 'tone', hz: 2000, amp: 0.3, from: 0.2, to: 0.22 }],
      0.6,
    );
    const direct = db(rms(out, 0.2, 0.22));
    const slap = db(rms(out, 0.305, 0.325));
    expect(slap).toBeLessThan(direct - 3);
    expect(slap).toBeGreaterThan(direct - 20);
    expect(db(rms(out, 0.25, 0.3))).toBeLessThan(slap - 20);
  });

  test('Kathedraal: a long tail that dies away within seconds', async () => {
    const out = await render(
      page,
      'kathedraal',
      [{ kind: 'noise', amp: 0.3, from: 0.1, to: 0.15 }],
      4,
    );
    const burst = db(rms(out, 0.1, 0.15));
    const second = db(rms(out, 1.1, 1.2));
    const late = db(rms(out, 2.6, 2.7));
    expect(second).toBeGreaterThan(burst - 45);
    expect(late).toBeLessThan(second - 10);
    expect(db(rms(out, 3.5, 4))).toBeLessThan(burst - 55);
  });

  test('Echo: repeats every 0.33 s, each softer than the last', async () => {
    const out = await render(
      page,
      'echo',
      [{ kind: 'tone', hz: 1000, amp: 0.3, from: 0.1, to: 0.13 }],
      1.6,
    );
    const at = (k: number) => db(rms(out, 0.1 + 0.33 * k, 0.13 + 0.33 * k));
    const levels = [0, 1, 2, 3].map(at);
    expect(levels[1]).toBeGreaterThan(levels[0]! - 8);
    for (let k = 1; k < levels.length; k++) expect(levels[k]).toBeLessThan(levels[k - 1]! - 2);
    // Between the repeats: nothing.
    expect(db(rms(out, 0.2, 0.4))).toBeLessThan(levels[1]! - 30);
  });

  test('Aangeschoten: the pitch sways and the sound is dull', async () => {
    const out = await render(page, 'dronken', [{ kind: 'tone', hz: 1000, amp: 0.3 }], 9);
    const windows = Array.from({ length: 40 }, (_, i) =>
      crossingHz(out, 1 + i * 0.2, 1.2 + i * 0.2),
    );
    expect(Math.max(...windows) - Math.min(...windows)).toBeGreaterThan(10);
    expect(Math.abs(crossingHz(out, 1, 9) / 1000 - 1)).toBeLessThan(0.01);
    expect(await toneGainDb(page, 'dronken', 6000)).toBeLessThan(
      (await toneGainDb(page, 'dronken', 400)) - 9,
    );
  });
});

// ---- two members in a room ----

const AUDIO_MS = 25_000;
const TONE_HZ = 440;

/** A WAV file of one channel at 48 kHz. */
function wav(samples: Float32Array): Buffer {
  const data = Buffer.alloc(samples.length * 2);
  for (let i = 0; i < samples.length; i++)
    data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, samples[i]!)) * 32767), i * 2);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVE', 8);
  header.write('fmt ', 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(RATE, 24);
  header.writeUInt32LE(RATE * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

const fixtures: string[] = [];

/** A steady tone, a whole number of periods long so that its loop is seamless. */
function toneFile(): string {
  const samples = new Float32Array(RATE * 10);
  for (let i = 0; i < samples.length; i++)
    samples[i] = 0.1 * Math.sin((2 * Math.PI * TONE_HZ * i) / RATE);
  const path = join(mkdtempSync(join(tmpdir(), 'jabberden-effects-')), 'tone.wav');
  writeFileSync(path, wav(samples));
  fixtures.push(dirname(path));
  return path;
}

test.describe('in a voice room', () => {
  let service: ServiceInstance;
  let browser: Browser | null = null;
  test.beforeEach(async () => {
    service = await startService({ seedDemo: true, rateLimits: false });
  });
  test.afterEach(async () => {
    await browser?.close();
    await service?.stop();
    for (const dir of fixtures.splice(0)) rmSync(dir, { recursive: true, force: true });
  });

  async function member(b: Browser, username: string) {
    const context = await b.newContext();
    await context.addInitScript(() => {
      const w = window as unknown as { __peers: RTCPeerConnection[] };
      const Original = window.RTCPeerConnection;
      w.__peers = [];
      window.RTCPeerConnection = class extends Original {
        constructor(config?: RTCConfiguration) {
          super(config);
          w.__peers.push(this);
        }
      } as typeof RTCPeerConnection;
    });
    const page = await context.newPage();
    const { token } = await login(service, username, seeded(service, username).password);
    await openSignedIn(page, service, token);
    await page
      .getByRole('navigation', { name: 'Kanalen' })
      .getByRole('link', { name: 'algemeen' })
      .click();
    await expect(
      page
        .getByRole('region', { name: 'Spraakkamer' })
        .getByRole('button', { name: 'Verlaten', exact: true }),
    ).toBeVisible({ timeout: AUDIO_MS });
    return page;
  }

  /** Starts recording, sample by sample, what the page receives from the other members. */
  const startRecording = (page: Page, sent = false) =>
    page.evaluate(async (sent) => {
      const w = window as unknown as {
        __peers: RTCPeerConnection[];
        __recorded: Float32Array[];
        __recorder?: { ctx: AudioContext; keep: AudioNode[] };
      };
      const tracks = w.__peers
        .filter((p) => p.connectionState !== 'closed')
        .flatMap((p) =>
          sent ? p.getSenders().map((r) => r.track!) : p.getReceivers().map((r) => r.track),
        )
        .filter((t) => t && t.kind === 'audio' && t.readyState === 'live');
      if (tracks.length === 0) return false;
      const ctx = new AudioContext({ sampleRate: 48000 });
      await ctx.resume();
      w.__recorded = [];
      const source = ctx.createMediaStreamSource(new MediaStream(tracks));
      const tap = ctx.createScriptProcessor(2048, 1, 1);
      tap.onaudioprocess = (e) =>
        w.__recorded.push(new Float32Array(e.inputBuffer.getChannelData(0)));
      const mute = ctx.createGain();
      mute.gain.value = 0;
      source.connect(tap).connect(mute).connect(ctx.destination);
      w.__recorder = { ctx, keep: [source, tap, mute] };
      return true;
    }, sent);

  const recordedSeconds = (page: Page) =>
    page.evaluate(() => {
      const w = window as unknown as { __recorded?: Float32Array[] };
      return (w.__recorded ?? []).reduce((n, b) => n + b.length, 0) / 48000;
    });

  const stopRecording = async (page: Page) =>
    Float32Array.from(
      await page.evaluate(async () => {
        const w = window as unknown as {
          __recorded: Float32Array[];
          __recorder?: { ctx: AudioContext };
        };
        await w.__recorder?.ctx.close();
        return w.__recorded.flatMap((b) => Array.from(b));
      }),
    );

  async function chooseEffect(page: Page, current: RegExp, label: string) {
    await page
      .getByRole('region', { name: 'Spraakkamer' })
      .getByRole('button', { name: current })
      .click();
    await page.getByRole('menu').getByRole('menuitemradio', { name: label }).click();
  }

  test('a member switches effects while speaking: the other hears the change, with no gap or click', async () => {
    test.setTimeout(120_000);
    const launch = test.info().project.use.launchOptions ?? {};
    browser = await chromium.launch({
      ...launch,
      args: [
        ...(launch.args ?? []),
        `--use-file-for-fake-audio-capture=${toneFile()}`,
        '--autoplay-policy=no-user-gesture-required',
      ],
    });
    const anna = await member(browser, 'anna');
    const bram = await member(browser, 'bram');

    // Until Bram hears Anna's tone.
    await expect
      .poll(
        async () => {
          if (!(await startRecording(bram))) return 0;
          await expect.poll(() => recordedSeconds(bram)).toBeGreaterThan(0.5);
          const out = await stopRecording(bram);
          return rms(out, 0.1, 0.5);
        },
        { timeout: AUDIO_MS },
      )
      .toBeGreaterThan(0.01);

    expect(await startRecording(bram)).toBe(true);
    await expect.poll(() => recordedSeconds(bram)).toBeGreaterThan(2);
    // Where in the recording each switch begins (the voice arrives a little later).
    const switches = [await recordedSeconds(bram)];
    await chooseEffect(anna, /^Stemeffect$/, 'Helium');
    await expect.poll(() => recordedSeconds(bram), { timeout: AUDIO_MS }).toBeGreaterThan(5);
    switches.push(await recordedSeconds(bram));
    await chooseEffect(anna, /^Stemeffect: Helium$/, 'Gewoon');
    await expect.poll(() => recordedSeconds(bram), { timeout: AUDIO_MS }).toBeGreaterThan(8);
    const out = await stopRecording(bram);
    const seconds = out.length / RATE;

    // Before: the tone as it is; between the switches: seven semitones up; after: as it was.
    const peakIn = (from: number, to: number) =>
      peakFrequency(out.subarray(Math.round(from * RATE), Math.round(to * RATE)), RATE);
    const near = (hz: number, want: number) => Math.abs(hz / want - 1) < 0.02;
    expect(near(peakIn(0.5, 1.5), TONE_HZ)).toBe(true);
    const helium = semitones(TONE_HZ, 7);
    // Somewhere in the middle stretch a whole second carries the shifted tone.
    const middle = Array.from({ length: 8 }, (_, i) => peakIn(2.5 + i * 0.25, 3.5 + i * 0.25));
    expect(middle.some((hz) => near(hz, helium))).toBe(true);
    expect(near(peakIn(seconds - 1, seconds), TONE_HZ)).toBe(true);

    // No stretch quieter than 20 dB under the steady level lasts longer than the cross-fade.
    const steadyDb = db(rms(out, 0.5, 1.5));
    let quietMs = 0;
    let longest = 0;
    for (let t = 0.5; t + 0.005 <= seconds; t += 0.005) {
      quietMs = db(rms(out, t, t + 0.005)) < steadyDb - 20 ? quietMs + 5 : 0;
      longest = Math.max(longest, quietMs);
    }
    expect(longest).toBeLessThanOrEqual(80);

    // No click at a switch: no step between samples far beyond what the tones themselves
    // make. (Only there: a loaded machine's network may glitch at any time.)
    const amplitude = Math.SQRT2 * rms(out, 0.5, 1.5);
    const toneStep = amplitude * 2 * Math.sin((Math.PI * helium) / RATE);
    for (const at of switches) {
      let step = 0;
      for (let i = Math.round((at - 0.1) * RATE); i < Math.min(out.length, (at + 0.6) * RATE); i++)
        step = Math.max(step, Math.abs(out[i]! - out[i - 1]!));
      expect(step).toBeLessThan(3 * toneStep);
    }
  });
});
