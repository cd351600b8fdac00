import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  chromium,
  expect,
  test,
  type Browser,
  type BrowserContext,
  type Page,
} from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { login, openSignedIn, seeded } from './kit.ts';

// The microphone from capture to the other member's ear: the Audio settings'
// meter, the voice gate, the stereo profiles, noise suppression, and what a
// member sees when the microphone cannot be had. Levels are measured at the
// receiving end from the peer connection's own audio energy counters.

let service: ServiceInstance;
const browsers: Browser[] = [];

test.beforeEach(async () => {
  service = await startService({ seedDemo: true, rateLimits: false });
});
test.afterEach(async () => {
  for (const b of browsers.splice(0)) await b.close();
  await service?.stop();
});

// Generous: a join opens the microphone, negotiates and only then carries sound.
const AUDIO_MS = 25_000;
const RATE = 48_000;

// ---- fixtures: 16-bit WAV files written by the test ----

/** A WAV file of one channel, or of as many as given (interleaved). */
function wav(...channels: Float32Array[]): Buffer {
  const frames = channels[0]!.length;
  const count = channels.length;
  const data = Buffer.alloc(frames * count * 2);
  for (let i = 0; i < frames; i++)
    for (let c = 0; c < count; c++) {
      const s = Math.max(-1, Math.min(1, channels[c]![i]!));
      data.writeInt16LE(Math.round(s * 32767), (i * count + c) * 2);
    }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVE', 8);
  header.write('fmt ', 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(count, 22);
  header.writeUInt32LE(RATE, 24);
  header.writeUInt32LE(RATE * 2 * count, 28);
  header.writeUInt16LE(2 * count, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

const fromDb = (db: number) => 10 ** (db / 20);

/** A seeded generator, so every run hears the same noise. */
function noiseSource(seed = 1) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

/**
 * A voiced, speech-like sound: a buzz (140 Hz) with falling harmonics, shaped into
 * syllables (4 per second) in bursts of `burstS` with `gapS` of nothing in between.
 */
function speechLike(
  seconds: number,
  rmsDb: number,
  { burstS = 0.8, gapS = 0.7, pitchHz = 140 } = {},
): Float32Array {
  const out = new Float32Array(Math.round(seconds * RATE));
  const period = burstS + gapS;
  for (let i = 0; i < out.length; i++) {
    const t = i / RATE;
    const inBurst = t % period < burstS;
    if (!inBurst) continue;
    const syllable = 0.5 - 0.5 * Math.cos(2 * Math.PI * 4 * (t % period));
    const f0 = pitchHz * (1 + 0.05 * Math.sin(2 * Math.PI * 3 * t));
    let v = 0;
    for (let h = 1; h <= 12; h++) v += Math.sin(2 * Math.PI * f0 * h * t) / h;
    out[i] = v * syllable;
  }
  return scaleTo(out, rmsDb, (i) => (i / RATE) % period < burstS);
}

/** Scales so that the samples where `counted` holds have the given RMS level. */
function scaleTo(x: Float32Array, rmsDb: number, counted: (i: number) => boolean = () => true) {
  let sum = 0;
  let n = 0;
  for (let i = 0; i < x.length; i++)
    if (counted(i)) {
      sum += x[i]! * x[i]!;
      n++;
    }
  const gain = fromDb(rmsDb) / Math.sqrt(sum / n);
  for (let i = 0; i < x.length; i++) x[i]! *= gain;
  return x;
}

function whiteNoise(seconds: number, rmsDb: number): Float32Array {
  const random = noiseSource(7);
  const out = new Float32Array(Math.round(seconds * RATE));
  for (let i = 0; i < out.length; i++) out[i] = random() * 2 - 1;
  return scaleTo(out, rmsDb);
}

function mix(a: Float32Array, b: Float32Array): Float32Array {
  const out = new Float32Array(a.length);
  for (let i = 0; i < a.length; i++) out[i] = a[i]! + (b[i] ?? 0);
  return out;
}

function fixture(name: string, ...channels: Float32Array[]): string {
  const dir = mkdtempSync(join(tmpdir(), 'jabberden-mic-'));
  const path = join(dir, name);
  writeFileSync(path, wav(...channels));
  return path;
}

/** A browser whose fake microphone plays the given file (looped). */
async function browserPlaying(file: string): Promise<Browser> {
  const launch = test.info().project.use.launchOptions ?? {};
  const browser = await chromium.launch({
    ...launch,
    args: [
      ...(launch.args ?? []),
      `--use-file-for-fake-audio-capture=${file}`,
      // the test's own analysers at the receiving end run without a click
      '--autoplay-policy=no-user-gesture-required',
    ],
  });
  browsers.push(browser);
  return browser;
}

// ---- members and their pages ----

/**
 * Keeps the page's peer connections, its track outputs' channel counts, its captures, and
 * a tap on what it plays.
 */
async function watchAudio(context: BrowserContext) {
  await context.addInitScript(() => {
    const w = window as unknown as {
      __peers: RTCPeerConnection[];
      __outputChannels: Record<string, number>;
    };
    const Original = window.RTCPeerConnection;
    w.__peers = [];
    w.__outputChannels = {};
    window.RTCPeerConnection = class extends Original {
      constructor(config?: RTCConfiguration) {
        super(config);
        w.__peers.push(this);
      }
    } as typeof RTCPeerConnection;
    // The channel count is set on the node after it is made; read it when asked.
    const made: MediaStreamAudioDestinationNode[] = [];
    const create = AudioContext.prototype.createMediaStreamDestination;
    AudioContext.prototype.createMediaStreamDestination = function (this: AudioContext) {
      const node = create.call(this);
      made.push(node);
      return node;
    };
    // What a context plays is also fed to an analyser of the test's own.
    const connect = AudioNode.prototype.connect as (this: AudioNode, ...a: unknown[]) => unknown;
    const outputs = new WeakMap<BaseAudioContext, AnalyserNode>();
    (w as unknown as { __played: AnalyserNode[] }).__played = [];
    AudioNode.prototype.connect = function (this: AudioNode, ...args: unknown[]) {
      const [to] = args;
      if (to instanceof AudioDestinationNode && !(this instanceof AnalyserNode)) {
        let tap = outputs.get(this.context);
        if (!tap) {
          tap = this.context.createAnalyser();
          tap.fftSize = 1024;
          outputs.set(this.context, tap);
          (w as unknown as { __played: AnalyserNode[] }).__played.push(tap);
        }
        connect.call(this, tap);
      }
      return connect.apply(this, args);
    } as typeof AudioNode.prototype.connect;
    const md = navigator.mediaDevices;
    const ask = md.getUserMedia.bind(md);
    (w as unknown as { __captureCount: number }).__captureCount = 0;
    md.getUserMedia = (constraints) => {
      (w as unknown as { __captureCount: number }).__captureCount++;
      return ask(constraints);
    };
    (w as unknown as { __channelsOf: (id: string) => number | null }).__channelsOf = (id) => {
      const node = made.find((n) => n.stream.getAudioTracks().some((t) => t.id === id));
      return node ? node.channelCount : null;
    };
  });
}

interface Member {
  context: BrowserContext;
  page: Page;
  id: string;
  name: string;
}

async function member(
  browser: Browser,
  username: string,
  init?: (context: BrowserContext) => Promise<void>,
): Promise<Member> {
  const context = await browser.newContext();
  await watchAudio(context);
  if (init) await init(context);
  const page = await context.newPage();
  const { token, user } = await login(service, username, seeded(service, username).password);
  await openSignedIn(page, service, token);
  return { context, page, id: user.id, name: user.displayName };
}

async function enter(page: Page, channel: string) {
  await page
    .getByRole('navigation', { name: 'Kanalen' })
    .getByRole('link', { name: channel })
    .click();
}

const strip = (page: Page) => page.getByRole('region', { name: 'Spraakkamer' });
const stripButton = (page: Page, name: string) =>
  strip(page).getByRole('button', { name, exact: true });

async function openAudioSettings(page: Page) {
  await page.getByRole('button', { name: 'Instellingen' }).click();
  const dialog = page.getByRole('dialog', { name: 'Instellingen' });
  await dialog
    .getByRole('navigation', { name: 'Onderdelen' })
    .getByRole('button', { name: 'Audio' })
    .click();
  await expect(dialog.getByRole('region', { name: 'Microfoon' })).toBeVisible();
  return dialog;
}

async function closeSettings(page: Page) {
  await page
    .getByRole('dialog', { name: 'Instellingen' })
    .getByRole('button', { name: 'Sluiten' })
    .click();
}

/**
 * What the page received (or sends) over `ms`, through analysers of the test's own on every
 * received (or sent) track: `level`, the mean power of both channels, and `side`, the power
 * of half their difference (nothing for a mono voice), in dB (-100 for nothing).
 */
async function received(
  page: Page,
  ms: number,
  which: 'received' | 'sent' = 'received',
): Promise<{ level: number; side: number }> {
  return page.evaluate(
    async ([ms, which]) => {
      type Tap = [AnalyserNode, AnalyserNode];
      const w = window as unknown as {
        __peers: RTCPeerConnection[];
        __taps?: { ctx: AudioContext; by: Map<string, Tap> };
      };
      const taps = (w.__taps ??= { ctx: new AudioContext({ sampleRate: 48000 }), by: new Map() });
      const ctx = taps.ctx;
      await ctx.resume();
      const active: Tap[] = [];
      for (const p of w.__peers) {
        if (p.connectionState === 'closed') continue;
        const tracks =
          which === 'sent'
            ? p.getSenders().map((s) => s.track)
            : p.getReceivers().map((r) => r.track);
        for (const track of tracks) {
          if (track?.kind !== 'audio' || track.readyState !== 'live') continue;
          let tap = taps.by.get(track.id);
          if (!tap) {
            // A mono track is spread over both sides, so only a real difference counts as side.
            const both = new GainNode(ctx, {
              channelCount: 2,
              channelCountMode: 'explicit',
              channelInterpretation: 'speakers',
            });
            const split = ctx.createChannelSplitter(2);
            tap = [ctx.createAnalyser(), ctx.createAnalyser()];
            ctx.createMediaStreamSource(new MediaStream([track])).connect(both);
            both.connect(split);
            split.connect(tap[0], 0);
            split.connect(tap[1], 1);
            for (const a of tap) a.fftSize = 1024;
            taps.by.set(track.id, tap);
          }
          active.push(tap);
        }
      }
      const left = new Float32Array(1024);
      const right = new Float32Array(1024);
      let power = 0;
      let side = 0;
      let n = 0;
      const end = performance.now() + ms;
      do {
        for (const [l, r] of active) {
          l.getFloatTimeDomainData(left);
          r.getFloatTimeDomainData(right);
          for (let i = 0; i < left.length; i++) {
            power += (left[i]! * left[i]! + right[i]! * right[i]!) / 2;
            side += ((left[i]! - right[i]!) / 2) ** 2;
          }
          n += left.length;
        }
        await new Promise((r) => setTimeout(r, 20));
      } while (performance.now() < end);
      const db = (sum: number) =>
        n > 0 && sum / n > 1e-10 ? Math.max(-100, 10 * Math.log10(sum / n)) : -100;
      return { level: db(power), side: db(side) };
    },
    [ms, which] as const,
  );
}

const receivedDb = async (page: Page, ms: number) => (await received(page, ms)).level;

/** The level in dB of what the page played over `ms` (-100 for nothing). */
async function playedDb(page: Page, ms: number): Promise<number> {
  return page.evaluate(async (ms) => {
    const taps = (window as unknown as { __played: AnalyserNode[] }).__played;
    const buffer = new Float32Array(1024);
    let sum = 0;
    let n = 0;
    const end = performance.now() + ms;
    do {
      for (const tap of taps) {
        tap.getFloatTimeDomainData(buffer);
        for (const v of buffer) sum += v * v;
        n += buffer.length;
      }
      await new Promise((r) => setTimeout(r, 20));
    } while (performance.now() < end);
    return n > 0 && sum / n > 1e-10 ? Math.max(-100, 10 * Math.log10(sum / n)) : -100;
  }, ms);
}

/** Short-window received levels over `seconds`, for percentiles. */
async function receivedLevels(page: Page, seconds: number, windowMs = 100): Promise<number[]> {
  const out: number[] = [];
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) out.push(await receivedDb(page, windowMs));
  return out;
}

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]!;
};

/** Sets the gate's threshold with the settings' slider. */
async function setSensitivity(page: Page, db: number) {
  const dialog = await openAudioSettings(page);
  const slider = dialog.getByRole('slider', { name: 'Gevoeligheid' });
  await slider.fill(String(db));
  await expect(slider).toHaveValue(String(db));
  await closeSettings(page);
}

async function chooseCard(page: Page, group: string, label: RegExp) {
  const dialog = await openAudioSettings(page);
  const card = dialog.getByRole('radiogroup', { name: group }).getByRole('radio', { name: label });
  await card.click();
  await expect(card).toHaveAttribute('aria-checked', 'true');
  await closeSettings(page);
}

/** Two members of one room; Anna speaks with `file`, Bram listens (and speaks `bramFile`). */
async function pairInRoom(
  file: string,
  init?: (context: BrowserContext) => Promise<void>,
  bramFile = file,
) {
  const browser = await browserPlaying(file);
  const anna = await member(browser, 'anna', init);
  const bram = await member(bramFile === file ? browser : await browserPlaying(bramFile), 'bram');
  await enter(anna.page, 'algemeen');
  await enter(bram.page, 'algemeen');
  await expect(stripButton(anna.page, 'Verlaten')).toBeVisible({ timeout: AUDIO_MS });
  await expect(stripButton(bram.page, 'Verlaten')).toBeVisible({ timeout: AUDIO_MS });
  return { anna, bram };
}

// What counts as heard, and as nothing, at the receiving end.
const HEARD_DB = -45;
const SILENT_DB = -75;

const voiceFile = () => fixture('voice.wav', speechLike(6, -30));

test.describe('the settings meter', () => {
  test('names the microphones once allowed, and moves with the test', async () => {
    const browser = await browserPlaying(voiceFile());
    const anna = await member(browser, 'anna');
    const dialog = await openAudioSettings(anna.page);
    const mic = dialog.getByRole('region', { name: 'Microfoon' });
    await mic.getByRole('button', { name: /^(Toestaan en testen|Test je microfoon)$/ }).click();
    await expect(mic.getByRole('button', { name: 'Stop de test' })).toBeVisible();
    await expect(mic.getByText('Praat even om je instellingen te testen.')).toBeVisible({
      timeout: AUDIO_MS,
    });
    const input = mic.getByRole('combobox', { name: 'Invoer' });
    await expect(input).toBeEnabled();
    await expect(input.getByRole('option')).not.toHaveCount(1);

    const meterOf = (where: ReturnType<Page['locator']>) =>
      where.evaluate((el) => Number(el.style.getPropertyValue('--meter') || '0'));
    const level = mic.getByRole('img', { name: 'Microfoonniveau' });
    await expect.poll(() => meterOf(level), { timeout: AUDIO_MS }).toBeGreaterThan(0.3);
    // The sensitivity bar follows the same level, and marks it above a low threshold.
    const sensitivity = dialog.locator('.voice-sensitivity .voice-meter');
    await dialog.getByRole('slider', { name: 'Gevoeligheid' }).fill('-70');
    await expect(sensitivity).toHaveAttribute('data-above', 'true', { timeout: AUDIO_MS });
    await expect(dialog.getByText(/Zodra de balk groen wordt/)).toBeVisible();

    // Stopping the test outside a room closes the microphone; the level goes with it.
    await mic.getByRole('button', { name: 'Stop de test' }).click();
    await expect(level).toHaveCount(0);
    await expect.poll(() => meterOf(sensitivity)).toBe(0);
    await expect(dialog.getByText(/Start de test hierboven/)).toBeVisible();
  });
});

test('hear-yourself plays the own voice, after the gate, and stops with the switch', async () => {
  const browser = await browserPlaying(voiceFile());
  const anna = await member(browser, 'anna');
  const dialog = await openAudioSettings(anna.page);
  const hear = dialog.getByRole('switch', { name: 'Hoor jezelf' });
  await hear.click();
  await expect(hear).toBeChecked();
  await expect
    .poll(() => playedDb(anna.page, 1000), { timeout: AUDIO_MS })
    .toBeGreaterThan(HEARD_DB);
  // What is heard is what the group would hear: above the voice the gate keeps it shut.
  await dialog.getByRole('slider', { name: 'Gevoeligheid' }).fill('-10');
  await expect.poll(() => playedDb(anna.page, 1500), { timeout: AUDIO_MS }).toBeLessThan(SILENT_DB);
  await dialog.getByRole('slider', { name: 'Gevoeligheid' }).fill('-48');
  await expect
    .poll(() => playedDb(anna.page, 1000), { timeout: AUDIO_MS })
    .toBeGreaterThan(HEARD_DB);
  await hear.click();
  await expect(hear).not.toBeChecked();
  await expect.poll(() => playedDb(anna.page, 1500), { timeout: AUDIO_MS }).toBeLessThan(SILENT_DB);
});

test('choices are stored and read back; stored values out of range read as their defaults', async () => {
  const browser = await browserPlaying(voiceFile());
  const anna = await member(browser, 'anna', async (context) => {
    await context.addInitScript(() => {
      // Once only: an earlier form of the record, with values the settings do not take.
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem(
        'jabberden.setting.voice',
        JSON.stringify({ quality: 'ultra', noiseSuppression: true, sensitivityDb: -80 }),
      );
    });
  });
  const checked = (dialog: ReturnType<Page['getByRole']>, group: string) =>
    dialog.getByRole('radiogroup', { name: group }).getByRole('radio', { checked: true });
  let dialog = await openAudioSettings(anna.page);
  await expect(checked(dialog, 'Geluidskwaliteit')).toContainText('Spraak');
  await expect(checked(dialog, 'Ruisonderdrukking')).toContainText('Sterk');
  await expect(dialog.getByRole('slider', { name: 'Gevoeligheid' })).toHaveValue('-48');

  await dialog.getByRole('slider', { name: 'Gevoeligheid' }).fill('-25');
  await dialog
    .getByRole('radiogroup', { name: 'Geluidskwaliteit' })
    .getByRole('radio', { name: /^Studio/ })
    .click();
  await dialog
    .getByRole('radiogroup', { name: 'Ruisonderdrukking' })
    .getByRole('radio', { name: /^Standaard/ })
    .click();
  const stored = () =>
    anna.page.evaluate(() => JSON.parse(localStorage.getItem('jabberden.setting.voice') ?? 'null'));
  await expect.poll(stored).toMatchObject({
    quality: 'studio',
    sensitivityDb: -25,
    noiseSuppression: { spraak: 'rnnoise', studio: 'speex', max: 'off' },
  });

  await anna.page.reload();
  dialog = await openAudioSettings(anna.page);
  await expect(checked(dialog, 'Geluidskwaliteit')).toContainText('Studio');
  await expect(checked(dialog, 'Ruisonderdrukking')).toContainText('Standaard');
  await expect(dialog.getByRole('slider', { name: 'Gevoeligheid' })).toHaveValue('-25');
  await expect(dialog.getByText('\u221225\u00a0dB', { exact: true })).toBeVisible();
});

const captureCount = (page: Page) =>
  page.evaluate(() => (window as unknown as { __captureCount: number }).__captureCount);

test('the gate: above the voice the other member hears nothing, below it the voice', async () => {
  test.setTimeout(120_000);
  const { anna, bram } = await pairInRoom(voiceFile());
  // At the default threshold the voice is heard.
  await expect
    .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
    .toBeGreaterThan(HEARD_DB);
  const captures = await captureCount(anna.page);
  await setSensitivity(anna.page, -10);
  await expect
    .poll(() => receivedDb(bram.page, 1500), { timeout: AUDIO_MS })
    .toBeLessThan(SILENT_DB);
  await setSensitivity(anna.page, -70);
  await expect
    .poll(() => receivedDb(bram.page, 1500), { timeout: AUDIO_MS })
    .toBeGreaterThan(HEARD_DB);
  // Only the gate moved: the microphone was not asked for again.
  expect(await captureCount(anna.page)).toBe(captures);
});

test('push-to-talk sends only while the key is held, past a gate that would stay shut', async () => {
  test.setTimeout(120_000);
  const { anna, bram } = await pairInRoom(voiceFile(), async (context) => {
    await context.addInitScript(() => {
      localStorage.setItem(
        'jabberden.setting.voice',
        JSON.stringify({ activation: 'ptt', sensitivityDb: -10, shortcuts: { pushToTalk: 'F9' } }),
      );
    });
  });
  // Bram's own voice reaches Anna, so the room carries sound.
  await expect
    .poll(() => receivedDb(anna.page, 1000), { timeout: AUDIO_MS })
    .toBeGreaterThan(HEARD_DB);
  expect(await receivedDb(bram.page, 1500)).toBeLessThan(SILENT_DB);
  await anna.page.keyboard.down('F9');
  await expect
    .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
    .toBeGreaterThan(HEARD_DB);
  await anna.page.keyboard.up('F9');
  await expect
    .poll(() => receivedDb(bram.page, 1500), { timeout: AUDIO_MS })
    .toBeLessThan(SILENT_DB);
});

const senderTrack = (page: Page) =>
  page.evaluate(() => {
    const w = window as unknown as {
      __peers: RTCPeerConnection[];
      __channelsOf: (id: string) => number | null;
    };
    const track = w.__peers
      .filter((p) => p.connectionState !== 'closed')
      .flatMap((p) => p.getSenders())
      .map((s) => s.track)
      .find((t) => t?.kind === 'audio');
    return track
      ? {
          id: track.id,
          live: track.readyState === 'live',
          channels: track.getSettings().channelCount ?? null,
          output: w.__channelsOf(track.id),
        }
      : null;
  });

/** Two different voices, one on each side. */
const stereoFile = () =>
  fixture(
    'stereo.wav',
    speechLike(6, -30),
    speechLike(6, -30, { pitchHz: 230, burstS: 0.5, gapS: 0.4 }),
  );

test('switching from Spraak to Studio in a room sends a new two-channel track', async () => {
  test.setTimeout(120_000);
  const { anna, bram } = await pairInRoom(stereoFile());
  await expect
    .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
    .toBeGreaterThan(HEARD_DB);
  const before = await senderTrack(anna.page);
  expect(before).toMatchObject({ live: true, channels: 1, output: 1 });

  await chooseCard(anna.page, 'Geluidskwaliteit', /^Studio/);
  await expect
    .poll(() => senderTrack(anna.page), { timeout: AUDIO_MS })
    .toMatchObject({ live: true, channels: 2, output: 2 });
  expect((await senderTrack(anna.page))!.id).not.toBe(before!.id);
  // It carries the two sides apart.
  await expect
    .poll(
      async () => {
        const { level, side } = await received(anna.page, 1500, 'sent');
        return level > HEARD_DB && side > level - 10;
      },
      { timeout: AUDIO_MS },
    )
    .toBe(true);
  // The new track reaches Bram.
  await expect
    .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
    .toBeGreaterThan(HEARD_DB);
});

test('a Studio voice reaches the other member with its two sides apart', async () => {
  test.setTimeout(120_000);
  const { anna, bram } = await pairInRoom(stereoFile());
  // Spraak sends one channel: both sides reach Bram alike.
  await expect
    .poll(
      async () => {
        const { level, side } = await received(bram.page, 1500);
        return level > HEARD_DB && side < level - 30;
      },
      { timeout: AUDIO_MS },
    )
    .toBe(true);

  await chooseCard(anna.page, 'Geluidskwaliteit', /^Studio/);
  await expect
    .poll(
      async () => {
        const { level, side } = await received(bram.page, 1500);
        return level > HEARD_DB && side > level - 10;
      },
      { timeout: AUDIO_MS },
    )
    .toBe(true);
});

test('a Studio capture with one dead side is gated on the live side and sends it on both', async () => {
  test.setTimeout(120_000);
  const left = speechLike(6, -30);
  const { anna, bram } = await pairInRoom(fixture('left.wav', left, new Float32Array(left.length)));
  await chooseCard(anna.page, 'Geluidskwaliteit', /^Studio/);
  await expect
    .poll(() => senderTrack(anna.page), { timeout: AUDIO_MS })
    .toMatchObject({ live: true, channels: 2 });
  // Sent: the voice on both sides alike.
  await expect
    .poll(
      async () => {
        const { level, side } = await received(anna.page, 1500, 'sent');
        return level > HEARD_DB && side < level - 30;
      },
      { timeout: AUDIO_MS },
    )
    .toBe(true);
  await expect
    .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
    .toBeGreaterThan(HEARD_DB);
});

// Spraak filters one channel; Studio filters both of a stereo capture.
for (const quality of ['Spraak', 'Studio'] as const)
  test(`noise suppression in ${quality} lowers the noise floor the other member hears, and keeps the voice`, async () => {
    test.setTimeout(180_000);
    const noisy = mix(speechLike(6, -30), whiteNoise(6, -42));
    const { anna, bram } = await pairInRoom(fixture('noisy.wav', noisy, noisy));
    if (quality !== 'Spraak')
      await chooseCard(anna.page, 'Geluidskwaliteit', new RegExp(`^${quality}`));
    // The gate stays open on the noise, so what Bram hears between words is the noise itself.
    await setSensitivity(anna.page, -70);
    const floor = async () => percentile(await receivedLevels(bram.page, 6), 10);

    await chooseCard(anna.page, 'Ruisonderdrukking', /^Uit/);
    await expect
      .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
      .toBeGreaterThan(HEARD_DB);
    const off = await floor();
    const captures = await captureCount(anna.page);
    // What each mode takes off at least; RNNoise also damps what is not constant.
    for (const [mode, atLeastDb] of [
      ['Sterk', 20],
      ['Standaard', 6],
    ] as const) {
      await chooseCard(anna.page, 'Ruisonderdrukking', new RegExp(`^${mode}`));
      let now = off;
      // A window may still hold sound from before the switch; measure again until it settled.
      await expect
        .poll(
          async () => {
            now = await floor();
            return off - now;
          },
          { timeout: 60_000, intervals: [0] },
        )
        .toBeGreaterThan(atLeastDb);
      console.log(`${quality}: noise floor off ${off.toFixed(1)} dB, ${mode} ${now.toFixed(1)} dB`);
      expect(percentile(await receivedLevels(bram.page, 4), 90)).toBeGreaterThan(HEARD_DB);
    }
    // A filter is changed in place, on the same capture.
    expect(await captureCount(anna.page)).toBe(captures);
  });

// ---- when the microphone cannot be had ----

/** Every capture request fails with the platform's error of this name. */
const captureFails = (name: string) => async (context: BrowserContext) => {
  await context.addInitScript((name) => {
    navigator.mediaDevices.getUserMedia = () =>
      Promise.reject(new DOMException('the test refuses', name));
  }, name);
};

test.describe('faults', () => {
  test.describe.configure({ timeout: 90_000 });

  for (const { name, title, body } of [
    {
      name: 'NotAllowedError',
      title: 'Jabberden mag je microfoon niet gebruiken',
      body: 'Sta de microfoon toe via het slotje naast het adres, en probeer het opnieuw.',
    },
    {
      name: 'NotFoundError',
      title: 'Geen microfoon gevonden',
      body: 'Sluit er een aan, of kies een andere onder Instellingen › Audio.',
    },
  ])
    test(`a capture refused with ${name} says so in the strip and in the settings`, async () => {
      const browser = await browserPlaying(voiceFile());
      const anna = await member(browser, 'anna', captureFails(name));
      await enter(anna.page, 'algemeen');
      const alert = strip(anna.page).getByRole('alert');
      await expect(alert).toContainText(title, { timeout: AUDIO_MS });
      await expect(alert).toContainText(body);
      // The member stays on the channel, with the way to try again.
      await expect(anna.page.getByRole('heading', { level: 1, name: 'algemeen' })).toBeAttached();
      await expect(stripButton(anna.page, 'Opnieuw')).toBeVisible();

      const dialog = await openAudioSettings(anna.page);
      const mic = dialog.getByRole('region', { name: 'Microfoon' });
      await mic.getByRole('button', { name: /^(Toestaan en testen|Test je microfoon)$/ }).click();
      const problem = mic.getByRole('alert');
      await expect(problem).toContainText(title, { timeout: AUDIO_MS });
      await expect(problem).toContainText(body);
      // A failed opening switches the test and hear-yourself off.
      await expect(
        mic.getByRole('button', { name: /^(Toestaan en testen|Test je microfoon)$/ }),
      ).toBeVisible();
      await expect(dialog.getByRole('switch', { name: 'Hoor jezelf' })).not.toBeChecked();
    });

  for (const { name, toast } of [
    { name: 'NotAllowedError', toast: 'Jabberden mag je microfoon niet meer gebruiken.' },
    { name: 'NotFoundError', toast: 'Die microfoon is er niet (meer).' },
    { name: 'NotReadableError', toast: 'Je microfoon is bezet door een andere app.' },
  ])
    test(`a new capture refused with ${name} in a room says so and keeps the member talking`, async () => {
      test.setTimeout(120_000);
      const { anna, bram } = await pairInRoom(voiceFile(), async (context) => {
        await context.addInitScript(() => {
          const w = window as unknown as { __refuse: string | null };
          w.__refuse = null;
          const md = navigator.mediaDevices;
          const ask = md.getUserMedia.bind(md);
          md.getUserMedia = (constraints) =>
            w.__refuse
              ? Promise.reject(new DOMException('the test refuses', w.__refuse))
              : ask(constraints);
        });
      });
      await expect
        .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
        .toBeGreaterThan(HEARD_DB);
      const before = await senderTrack(anna.page);
      await anna.page.evaluate((name) => {
        (window as unknown as { __refuse: string | null }).__refuse = name;
      }, name);
      // Studio needs a new capture, which is now refused.
      await chooseCard(anna.page, 'Geluidskwaliteit', /^Studio/);
      await expect(anna.page.getByText(toast, { exact: true })).toBeVisible({ timeout: AUDIO_MS });
      // The earlier capture and track stay in use, and Anna stays in the room.
      await expect(stripButton(anna.page, 'Verlaten')).toBeVisible();
      expect(await senderTrack(anna.page)).toEqual(before);
      await expect
        .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
        .toBeGreaterThan(HEARD_DB);
    });

  test('a chosen microphone that is not there gives way to the default, which is heard', async () => {
    test.setTimeout(120_000);
    const { anna, bram } = await pairInRoom(voiceFile(), async (context) => {
      await context.addInitScript(() => {
        localStorage.setItem(
          'jabberden.setting.voice',
          JSON.stringify({ inputDeviceId: 'een-microfoon-die-er-niet-is' }),
        );
      });
    });
    await expect
      .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
      .toBeGreaterThan(HEARD_DB);
    const dialog = await openAudioSettings(anna.page);
    const mic = dialog.getByRole('region', { name: 'Microfoon' });
    await expect(mic).toContainText(
      'Je gekozen microfoon is niet aangesloten. Je praat nu via de standaardmicrofoon; sluit je hem weer aan, dan schakelt Jabberden vanzelf terug.',
    );
    await expect(mic.getByRole('combobox', { name: 'Invoer' })).toHaveValue(
      'een-microfoon-die-er-niet-is',
    );
    await expect(
      mic.getByRole('option', { name: 'Je gekozen microfoon (niet aangesloten)' }),
    ).toBeAttached();
    // Choosing the default stores it as such and ends the warning.
    await mic.getByRole('combobox', { name: 'Invoer' }).selectOption('');
    await expect(mic).not.toContainText('Je gekozen microfoon is niet aangesloten.');
    await expect
      .poll(() =>
        anna.page.evaluate(() => {
          const text = localStorage.getItem('jabberden.setting.voice');
          return text ? (JSON.parse(text) as { inputDeviceId?: unknown }).inputDeviceId : undefined;
        }),
      )
      .toBeNull();
  });

  test('a microphone that only delivers silence keeps the member in the room, sending nothing', async () => {
    test.setTimeout(120_000);
    const { anna, bram } = await pairInRoom(
      fixture('silence.wav', new Float32Array(RATE * 4)),
      undefined,
      voiceFile(),
    );
    // Bram's own voice reaches Anna, so the room carries sound.
    await expect
      .poll(() => receivedDb(anna.page, 1000), { timeout: AUDIO_MS })
      .toBeGreaterThan(HEARD_DB);
    expect(await receivedDb(bram.page, 3000)).toBeLessThan(SILENT_DB);
    // Silence is no fault: no problem shows and Anna is still connected.
    await expect(strip(anna.page).getByRole('alert')).toHaveCount(0);
    await expect(stripButton(anna.page, 'Verlaten')).toBeVisible();
  });
});

test.describe('devices that go', () => {
  test.describe.configure({ timeout: 120_000 });

  test('a chosen microphone asked for before the names are known falls back when capture cannot find it', async () => {
    const { anna, bram } = await pairInRoom(voiceFile(), async (context) => {
      await context.addInitScript(() => {
        localStorage.setItem(
          'jabberden.setting.voice',
          JSON.stringify({ inputDeviceId: 'een-microfoon-die-er-niet-is' }),
        );
        // The platform names no device yet, so the chosen one cannot be judged from the list.
        const list = navigator.mediaDevices.enumerateDevices.bind(navigator.mediaDevices);
        navigator.mediaDevices.enumerateDevices = async () =>
          (await list()).map(
            (d) =>
              ({
                kind: d.kind,
                deviceId: d.deviceId,
                groupId: d.groupId,
                label: '',
              }) as MediaDeviceInfo,
          );
      });
    });
    await expect
      .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
      .toBeGreaterThan(HEARD_DB);
    const mic = (await openAudioSettings(anna.page)).getByRole('region', { name: 'Microfoon' });
    await expect(mic.getByRole('combobox', { name: 'Invoer' })).toBeDisabled();
    await expect(mic).toContainText(
      'Je gekozen microfoon is niet aangesloten. Je praat nu via de standaardmicrofoon;',
    );
  });

  test('a microphone that stops while in the room is replaced by the default, with a notice', async () => {
    const { anna, bram } = await pairInRoom(voiceFile(), async (context) => {
      await context.addInitScript(() => {
        const w = window as unknown as { __captures: MediaStream[] };
        w.__captures = [];
        const ask = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
        navigator.mediaDevices.getUserMedia = async (constraints) => {
          const stream = await ask(constraints);
          w.__captures.push(stream);
          return stream;
        };
      });
    });
    await expect
      .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
      .toBeGreaterThan(HEARD_DB);
    // As if the device were pulled out: its track ends.
    const captures = await anna.page.evaluate(() => {
      const w = window as unknown as { __captures: MediaStream[] };
      const track = w.__captures.at(-1)!.getAudioTracks()[0]!;
      track.stop();
      track.dispatchEvent(new Event('ended'));
      return w.__captures.length;
    });
    await expect(
      anna.page.getByText(
        'Je microfoon viel weg. Jabberden luistert nu naar de standaardmicrofoon.',
      ),
    ).toBeVisible({ timeout: AUDIO_MS });
    await expect
      .poll(() =>
        anna.page.evaluate(
          () => (window as unknown as { __captures: MediaStream[] }).__captures.length,
        ),
      )
      .toBeGreaterThan(captures);
    await expect(stripButton(anna.page, 'Verlaten')).toBeVisible();
    await expect
      .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
      .toBeGreaterThan(HEARD_DB);
  });

  test('the chosen microphone unplugged in a room gives way to the default, and comes back when plugged in', async () => {
    const { anna, bram } = await pairInRoom(voiceFile(), async (context) => {
      await context.addInitScript(() => {
        // Devices the test has "unplugged": not listed, and not to be had.
        const w = window as unknown as { __unplugged: Set<string>; __asked: (string | null)[] };
        w.__unplugged = new Set();
        w.__asked = [];
        const md = navigator.mediaDevices;
        const list = md.enumerateDevices.bind(md);
        md.enumerateDevices = async () =>
          (await list()).filter((d) => !w.__unplugged.has(d.deviceId));
        const ask = md.getUserMedia.bind(md);
        md.getUserMedia = async (constraints) => {
          const audio = constraints?.audio as MediaTrackConstraints | undefined;
          const id = (audio?.deviceId as { exact?: string } | undefined)?.exact ?? null;
          w.__asked.push(id);
          if (id !== null && w.__unplugged.has(id))
            throw new DOMException('unplugged', 'OverconstrainedError');
          return ask(constraints);
        };
      });
    });
    const asked = () =>
      anna.page.evaluate(() =>
        (window as unknown as { __asked: (string | null)[] }).__asked.at(-1),
      );
    const plug = (id: string, present: boolean) =>
      anna.page.evaluate(
        ([id, present]) => {
          const set = (window as unknown as { __unplugged: Set<string> }).__unplugged;
          if (present) set.delete(id);
          else set.add(id);
          navigator.mediaDevices.dispatchEvent(new Event('devicechange'));
        },
        [id, present] as const,
      );

    const dialog = await openAudioSettings(anna.page);
    const input = dialog.getByRole('combobox', { name: 'Invoer' });
    const chosen = await input
      .getByRole('option', { name: 'Fake Audio Input 1' })
      .getAttribute('value');
    await input.selectOption(chosen!);
    await closeSettings(anna.page);
    await expect.poll(asked, { timeout: AUDIO_MS }).toBe(chosen);

    await plug(chosen!, false);
    await expect(
      anna.page.getByText(
        'Je gekozen microfoon is niet aangesloten. Je praat nu via de standaardmicrofoon.',
        { exact: true },
      ),
    ).toBeVisible({ timeout: AUDIO_MS });
    await expect.poll(asked, { timeout: AUDIO_MS }).toBeNull();
    await expect
      .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
      .toBeGreaterThan(HEARD_DB);
    const settingsNow = await openAudioSettings(anna.page);
    await expect(
      settingsNow.getByRole('option', { name: 'Je gekozen microfoon (niet aangesloten)' }),
    ).toBeAttached();
    await closeSettings(anna.page);

    await plug(chosen!, true);
    await expect.poll(asked, { timeout: AUDIO_MS }).toBe(chosen);
    await expect
      .poll(() => receivedDb(bram.page, 1000), { timeout: AUDIO_MS })
      .toBeGreaterThan(HEARD_DB);
    // The choice itself was kept throughout.
    expect(
      await anna.page.evaluate(
        () =>
          (
            JSON.parse(localStorage.getItem('jabberden.setting.voice') ?? '{}') as {
              inputDeviceId?: unknown;
            }
          ).inputDeviceId,
      ),
    ).toBe(chosen);
  });
});
