// Soundboard playback: from a `sound.played` event's arrival at a member's page to the
// first sample of that sound leaving the page's audio output, for a sound already in
// the cache and for one uploaded just before (its file loaded and decoded on the way),
// in headless Chromium against a development service. The page's own frames are
// watched meanwhile: decoding must not hold up the interface. Then the sound cache on
// its own, under Node, with more sounds than its budget holds.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Page } from 'playwright-core';
import { CACHE_BUDGET_BYTES, SoundCache, soundBytes } from '../client/soundboards/cache.ts';

const CACHED_PLAYS = Number(process.env.BENCH_CACHED_PLAYS ?? 30);
const UNCACHED_PLAYS = Number(process.env.BENCH_UNCACHED_PLAYS ?? 8);
const GAP_MS = 1200;

const quantile = (sorted: number[], q: number) =>
  sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;

// A worklet that reports the first loud frame after being armed, in context frames.
// Loaded from a blob: the bench's context sets the page's script policy aside.
const TAP_WORKLET = `
class Tap extends AudioWorkletProcessor {
  constructor() {
    super();
    this.armed = false;
    this.port.onmessage = () => { this.armed = true; };
  }
  process(inputs) {
    if (!this.armed) return true;
    for (const channel of inputs[0] ?? []) {
      for (let i = 0; i < channel.length; i++) {
        if (Math.abs(channel[i]) > 0.001) {
          this.armed = false;
          this.port.postMessage(currentFrame + i);
          return true;
        }
      }
    }
    return true;
  }
}
registerProcessor('bench-tap', Tap);
`;

/**
 * Before the client loads: every node connected to a context's output also feeds a tap,
 * and the arrival of each `sound.played` frame on the gateway is timed.
 */
function instrument(tapSource: string): void {
  type Tapped = { tap: Promise<AudioWorkletNode> };
  const w = window as unknown as {
    __arrivals: number[];
    __onsets: number[];
    __arm(): void;
    __frames: number[];
  };
  w.__arrivals = [];
  w.__onsets = [];
  w.__frames = [];
  const taps: Promise<AudioWorkletNode>[] = [];
  const tapUrl = URL.createObjectURL(new Blob([tapSource], { type: 'text/javascript' }));
  const connect = AudioNode.prototype.connect as (this: AudioNode, ...args: unknown[]) => unknown;
  const tapOf = (ctx: BaseAudioContext): Promise<AudioWorkletNode> => {
    const c = ctx as BaseAudioContext & Partial<Tapped>;
    if (!c.tap) {
      c.tap = ctx.audioWorklet.addModule(tapUrl).then(() => {
        const node = new AudioWorkletNode(ctx, 'bench-tap', { numberOfInputs: 1, numberOfOutputs: 0 });
        node.port.onmessage = (e: MessageEvent<number>) => {
          const real = ctx as AudioContext;
          const ts = real.getOutputTimestamp();
          const at = ts.performanceTime! + (e.data / ctx.sampleRate - ts.contextTime!) * 1000;
          w.__onsets.push(at);
        };
        return node;
      });
      c.tap.catch((e: unknown) => ((window as unknown as { __tapError: string }).__tapError = String(e)));
      taps.push(c.tap);
    }
    return c.tap;
  };
  AudioNode.prototype.connect = function (this: AudioNode, ...args: unknown[]) {
    const result = connect.apply(this, args);
    if (args[0] instanceof AudioDestinationNode) {
      void tapOf(this.context).then((tap) => connect.call(this, tap));
    }
    return result;
  } as typeof AudioNode.prototype.connect;
  w.__arm = () => {
    for (const t of taps) void t.then((node) => node.port.postMessage('arm'));
  };

  const Socket = window.WebSocket;
  window.WebSocket = class extends Socket {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      this.addEventListener('message', (e: MessageEvent) => {
        if (typeof e.data === 'string' && e.data.includes('"sound.played"')) w.__arrivals.push(performance.now());
      });
    }
  } as typeof WebSocket;

  let last = 0;
  const frame = (now: number) => {
    if (last) w.__frames.push(now - last);
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

async function main(): Promise<void> {
  const { startService } = await import('../e2e/fixtures/service.ts');
  const service = await startService({ seedDemo: true, rateLimits: false });
  const guard = setTimeout(() => {
    console.error('bench: gave up (hard time limit)');
    process.exit(1);
  }, 10 * 60_000);
  const work = mkdtempSync(join(tmpdir(), 'jabberden-sound-bench-'));
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      '--autoplay-policy=no-user-gesture-required',
    ],
  });
  try {
    const request = async (method: string, path: string, token: string | null, payload?: unknown) => {
      const r = await fetch(`${service.url}${path}`, {
        method,
        headers: {
          ...(payload === undefined ? {} : { 'content-type': 'application/json' }),
          ...(token ? { authorization: `Bearer ${token}` } : {}),
        },
        body: payload === undefined ? undefined : JSON.stringify(payload),
      });
      if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${await r.text()}`);
      return r.json() as Promise<Record<string, unknown>>;
    };
    const { token, user } = (await request('POST', '/api/auth/login', null, {
      username: service.owner.username,
      password: service.owner.password,
    })) as { token: string; user: { id: string } };
    const { channels } = (await request('GET', '/api/channels', token)) as {
      channels: { id: string; name: string }[];
    };
    const channel = channels.find((c) => c.name === 'algemeen') ?? channels[0]!;
    const board = (await request('POST', '/api/soundboards', token, {
      channelId: channel.id,
      name: 'Meetbord',
    })) as { id: string };

    // A short tone, 300 ms, made fresh for every upload so that no two share a file.
    let made = 0;
    const upload = async (): Promise<string> => {
      const file = join(work, `toon-${made}.wav`);
      execFileSync('ffmpeg', [
        '-loglevel', 'error', '-y', '-f', 'lavfi',
        '-i', `sine=frequency=${440 + made * 20}:sample_rate=48000:duration=0.3`, file,
      ]);
      const form = new FormData();
      form.set('file', new Blob([readFileSync(file)], { type: 'audio/wav' }), `toon-${made}.wav`);
      form.set('name', `Toon ${made}`);
      form.set('startMs', '0');
      form.set('endMs', '300');
      made++;
      const r = await fetch(`${service.url}/api/soundboards/${board.id}/sounds`, {
        method: 'POST',
        headers: { authorization: `Bearer ${token}` },
        body: form,
      });
      if (!r.ok) throw new Error(`upload: ${r.status} ${await r.text()}`);
      return ((await r.json()) as { id: string }).id;
    };
    const cachedSound = await upload();

    const context = await browser.newContext({
      viewport: { width: 1280, height: 800 },
      locale: 'nl-NL',
      bypassCSP: true,
    });
    await context.addInitScript({ content: 'window.__name = (f) => f;' });
    await context.addInitScript((t) => localStorage.setItem('jabberden.secret.session.token', t), token);
    await context.addInitScript(instrument, TAP_WORKLET);
    const page = await context.newPage();
    await page.goto(`${service.url}/`);
    await page.getByRole('navigation', { name: 'Kanalen' }).getByRole('link', { name: channel.name }).click();
    // In the room once the member shows among its participants.
    await page.locator(`[data-speaker-id="${user.id}"]`).first().waitFor({ timeout: 30_000 });
    await page.waitForTimeout(2000);

    const play = async (soundId: string): Promise<number> => {
      const before = await counts(page);
      await page.evaluate(() => (window as unknown as { __arm(): void }).__arm());
      await request('POST', `/api/sounds/${soundId}/play`, token, { channelId: channel.id });
      const limit = Date.now() + 10_000;
      for (;;) {
        const now = await counts(page);
        if (now.arrivals > before.arrivals && now.onsets > before.onsets) {
          const [arrival, onset] = await page.evaluate(
            ([a, o]) => {
              const w = window as unknown as { __arrivals: number[]; __onsets: number[] };
              return [w.__arrivals[a]!, w.__onsets[o]!];
            },
            [before.arrivals, before.onsets] as const,
          );
          return onset - arrival;
        }
        if (Date.now() > limit) {
          const why = await page.evaluate(() => (window as unknown as { __tapError?: string }).__tapError ?? 'no tap error');
          throw new Error(`the sound never reached the output (${JSON.stringify(now)}; ${why})`);
        }
        await page.waitForTimeout(20);
      }
    };

    // The first play loads it (or finds it warmed); the measured ones find it cached.
    await play(cachedSound);
    await page.waitForTimeout(GAP_MS);
    const cached: number[] = [];
    for (let i = 0; i < CACHED_PLAYS; i++) {
      cached.push(await play(cachedSound));
      await page.waitForTimeout(GAP_MS);
    }

    await page.evaluate(() => {
      const w = window as unknown as { __frames: number[]; __long: number[] };
      w.__frames.length = 0;
      w.__long = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) w.__long.push(e.duration);
      }).observe({ type: 'longtask' });
    });
    const uncached: number[] = [];
    for (let i = 0; i < UNCACHED_PLAYS; i++) {
      // Uploaded and played at once: the listener learns of the sound and must fetch
      // and decode it before anything is heard.
      const id = await upload();
      uncached.push(await play(id));
      await page.waitForTimeout(GAP_MS);
    }
    const { frames, long } = await page.evaluate(() => {
      const w = window as unknown as { __frames: number[]; __long: number[] };
      return { frames: [...w.__frames], long: [...w.__long] };
    });

    const bare = await bareOutput(page, 10);
    const report = (name: string, values: number[]) => {
      const s = [...values].sort((a, b) => a - b);
      console.log(
        `  ${name}: p50 ${quantile(s, 0.5).toFixed(1)} ms, p99 ${quantile(s, 0.99).toFixed(1)} ms, max ${s[s.length - 1]!.toFixed(1)} ms (${s.length} plays)`,
      );
      return s;
    };
    console.log('soundboard: sound.played arrival to the first sample at the audio output');
    const c = report('cached', cached);
    report('just uploaded (fetched and decoded on the way)', uncached);
    const b = report('anchor: a bare context started at once (the output device alone)', bare);
    const ours = quantile(c, 0.5) - quantile(b, 0.5);
    console.log(`  cached, beyond the output's own delay: p50 ${ours.toFixed(1)} ms; ratio to the anchor ${(quantile(c, 0.5) / quantile(b, 0.5)).toFixed(2)}`);
    const slowFrames = frames.filter((f) => f > 50).length;
    console.log(
      `  frames while the new sounds loaded: ${frames.length}, longest ${Math.max(...frames).toFixed(1)} ms, over 50 ms: ${slowFrames}; long tasks: ${long.length}`,
    );
    console.log(
      `  goal: cached <= 30 ms beyond the output's delay (${ours <= 30 ? 'met' : 'not met'}; ${quantile(c, 0.5).toFixed(1)} ms in all), no frame drop while decoding (${long.length === 0 && slowFrames === 0 ? 'met' : 'not met'})`,
    );
  } finally {
    await browser.close();
    await service.stop();
    rmSync(work, { recursive: true, force: true });
    clearTimeout(guard);
  }
  await cacheAtBudget();
}

/**
 * The anchor: a bare context of the same kind in the same page, a buffer started the
 * moment a timer fires, timed to its first sample at the output the same way.
 */
async function bareOutput(page: Page, plays: number): Promise<number[]> {
  return page.evaluate(async (n) => {
    const w = window as unknown as { __onsets: number[] };
    const ctx = new AudioContext({ sampleRate: 48_000, latencyHint: 'interactive' });
    await ctx.resume();
    const buffer = ctx.createBuffer(1, 14_400, 48_000);
    const data = buffer.getChannelData(0);
    for (let i = 0; i < data.length; i++) data[i] = 0.5 * Math.sin((2 * Math.PI * 440 * i) / 48_000);
    const sink = ctx.createGain();
    sink.connect(ctx.destination); // fed to the tap by the same hook as the client's
    await new Promise((r) => setTimeout(r, 500));
    const out: number[] = [];
    for (let k = 0; k < n; k++) {
      (window as unknown as { __arm(): void }).__arm();
      await new Promise((r) => setTimeout(r, 300));
      const before = w.__onsets.length;
      const t0 = performance.now();
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(sink);
      source.start();
      while (w.__onsets.length === before) await new Promise((r) => setTimeout(r, 5));
      out.push(w.__onsets[before]! - t0);
      await new Promise((r) => setTimeout(r, 700));
    }
    await ctx.close();
    return out;
  }, plays);
}

async function counts(page: Page) {
  return page.evaluate(() => {
    const w = window as unknown as { __arrivals: number[]; __onsets: number[] };
    return { arrivals: w.__arrivals.length, onsets: w.__onsets.length };
  });
}

/**
 * The cache alone: 400 sounds of 1 to 10 s in stereo (far more than 96 MiB decoded),
 * asked for with a popularity skew, as a busy evening of boards would.
 */
async function cacheAtBudget(): Promise<void> {
  const SOUNDS = 400;
  const ASKS = 20_000;
  const sizeOf = (i: number) => 48_000 * (1 + (i * 7919) % 10);
  let loads = 0;
  const cache = new SoundCache({
    load: async (url) => {
      loads++;
      const i = Number(url.slice(1));
      return { length: sizeOf(i), numberOfChannels: 2, duration: sizeOf(i) / 48_000 };
    },
    now: () => Date.now(),
  });
  let seed = 7;
  const random = () => {
    seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31;
    return seed / 2 ** 31;
  };
  let hits = 0;
  let most = 0;
  const started = performance.now();
  for (let k = 0; k < ASKS; k++) {
    // Zipf-like: a few sounds are played again and again, most now and then.
    const i = Math.min(SOUNDS - 1, Math.floor(SOUNDS * random() ** 3));
    const url = `/${i}`;
    if (cache.peek(url)) hits++;
    await cache.get(url);
    most = Math.max(most, cache.bytes());
  }
  const perAsk = ((performance.now() - started) * 1000) / ASKS;
  const all = Array.from({ length: SOUNDS }, (_, i) => soundBytes({ length: sizeOf(i), numberOfChannels: 2, duration: 0 }));
  const MiB = 1_048_576;
  console.log('sound cache: 400 sounds, 20,000 plays with a popularity skew');
  console.log(
    `  all sounds decoded: ${(all.reduce((a, b) => a + b, 0) / MiB).toFixed(0)} MiB; budget ${(CACHE_BUDGET_BYTES / MiB).toFixed(0)} MiB; most held ${(most / MiB).toFixed(1)} MiB (${most <= CACHE_BUDGET_BYTES ? 'within' : 'OVER'})`,
  );
  console.log(`  hit rate ${((hits / ASKS) * 100).toFixed(1)} %, loads ${loads}, ${perAsk.toFixed(2)} µs per play`);
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});
