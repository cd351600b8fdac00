// Per-block cost of each voice effect. The recipes run on the platform's audio graph, so they
// are rendered offline in Chromium: each recipe's render against a bare render of the same
// input in the same run (the difference is the effect's), behind the speech profile's
// compressor. The rest of the microphone chain (gate and RNNoise, WebAssembly) and the pitch
// shifter's kernel are timed under Node, as bench/mic.bench.ts does.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, extname, join } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { PITCH_BLOCK, PitchKernel } from '../client/voice/effects/pitchKernel.ts';
import {
  BLOCK,
  GateKernel,
  RnnoiseKernel,
  type RnnoiseNames,
} from '../client/voice/pipeline/kernels.ts';
import { RECIPES } from '../client/voice/effects/recipes.ts';

const RATE = 48_000;
const BUDGET_US = (BLOCK / RATE) * 1e6; // 2666.7
const GOAL_SHARE = 8; // % of one core
const root = join(import.meta.dirname, '..');
const audio = join(root, 'client', 'resources', 'audio');
const compile = (path: string) => new WebAssembly.Module(readFileSync(path));

// ---- under Node: the pitch shifter's kernel and the rest of the chain ----

const SECONDS = 4;
const signal = new Float32Array(RATE * SECONDS);
let seed = 12345;
for (let i = 0; i < signal.length; i++) {
  seed = (seed * 1103515245 + 12345) >>> 0;
  const burst = Math.floor(i / 9600) % 2 === 0 ? 0.2 * Math.sin((i * 2 * Math.PI * 220) / RATE) : 0;
  signal[i] = burst + ((seed / 2 ** 32) * 2 - 1) * 0.003;
}
const BLOCKS = signal.length / BLOCK;
const blockOf = (b: number) => signal.subarray(b * BLOCK, (b + 1) * BLOCK);

function perBlock(step: (b: number) => void, rounds = 7): number {
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    const start = process.hrtime.bigint();
    for (let b = 0; b < BLOCKS; b++) step(b);
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1000 / BLOCKS);
  }
  return best;
}

const soundtouch = compile(join(audio, 'soundtouch.wasm'));
const kernelRows: [string, number][] = [];
for (const semitones of [7, -6, 4]) {
  const kernel = new PitchKernel(soundtouch, RATE, semitones);
  const out = new Float32Array(PITCH_BLOCK);
  kernelRows.push([
    `pitch kernel ${semitones > 0 ? '+' : ''}${semitones}`,
    perBlock((b) => kernel.process(blockOf(b), out)),
  ]);
  kernel.destroy();
}
const dsp = compile(join(audio, 'dsp.wasm'));
const rnnoise = compile(
  createRequire(join(root, 'client', 'package.json')).resolve(
    '@jitsi/rnnoise-wasm/dist/rnnoise.wasm',
  ),
);
const names = JSON.parse(readFileSync(join(audio, 'rnnoise-exports.json'), 'utf8')) as RnnoiseNames;
const gate = new GateKernel(dsp, RATE);
const rn = new RnnoiseKernel(rnnoise, names, dsp, 1);
const o = [new Float32Array(BLOCK)];
const chainUs = perBlock((b) => {
  rn.process([blockOf(b)], o);
  gate.process(o, o, -48, false);
});
rn.destroy();

// ---- in Chromium: every recipe, rendered offline ----

async function labDist(): Promise<string> {
  const dir = mkdtempSync(join(tmpdir(), 'jabberden-effects-bench-'));
  writeFileSync(
    join(dir, 'index.html'),
    '<!doctype html><script type="module" src="./lab.ts"></script>',
  );
  writeFileSync(
    join(dir, 'lab.ts'),
    `import { buildOn } from ${JSON.stringify(join(root, 'client/voice/effects/platform.ts'))};\n` +
      `(window as unknown as { lab: unknown }).lab = { buildOn };\n`,
  );
  await build({
    root: dir,
    configFile: false,
    logLevel: 'warn',
    build: { outDir: join(dir, 'dist') },
  });
  return join(dir, 'dist');
}

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
};
const dist = await labDist();
const server = createServer((req, res) => {
  const path = new URL(req.url ?? '/', 'http://x').pathname.replace(/^\/$/, '/index.html');
  const type = TYPES[extname(path)];
  if (!type || path.includes('..')) return void res.writeHead(404).end();
  try {
    res.writeHead(200, { 'content-type': type }).end(readFileSync(join(dist, path)));
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
const page = await browser.newPage();
await page.goto(`http://127.0.0.1:${(server.address() as AddressInfo).port}/`);
await page.waitForFunction(() => 'lab' in window);

/** Best of several offline renders of 10 s, in µs per block; `id` null renders no effect. */
const renderUs = (id: string | null) =>
  page.evaluate(
    async ({ id, rate, block }) => {
      const seconds = 10;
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
      let best = Infinity;
      for (let round = 0; round < 5; round++) {
        const ctx = new OfflineAudioContext(1, seconds * rate, rate);
        const input = ctx.createBuffer(1, ctx.length, rate);
        const data = input.getChannelData(0);
        let s = 12345;
        for (let i = 0; i < data.length; i++) {
          s = (s * 1103515245 + 12345) >>> 0;
          const burst =
            Math.floor(i / 9600) % 2 === 0 ? 0.2 * Math.sin((i * 2 * Math.PI * 220) / rate) : 0;
          data[i] = burst + ((s / 2 ** 32) * 2 - 1) * 0.003;
        }
        const source = ctx.createBufferSource();
        source.buffer = input;
        // The speech profile's compressor and make-up gain sit before the rack.
        const compressor = ctx.createDynamicsCompressor();
        const makeUp = ctx.createGain();
        makeUp.gain.value = 1.5;
        source.connect(compressor).connect(makeUp);
        if (id === null) makeUp.connect(ctx.destination);
        else {
          const effect = await lab.buildOn(ctx, id);
          makeUp.connect(effect.input);
          effect.output.connect(ctx.destination);
        }
        source.start();
        const start = performance.now();
        await ctx.startRendering();
        best = Math.min(best, ((performance.now() - start) * 1000) / ((seconds * rate) / block));
      }
      return best;
    },
    { id, rate: RATE, block: BLOCK },
  );

const bare = await renderUs(null);
const recipes: [string, number][] = [];
for (const id of Object.keys(RECIPES)) recipes.push([id, Math.max(0, (await renderUs(id)) - bare)]);
await browser.close();
server.close();
rmSync(dirname(dist), { recursive: true, force: true });

const line = (label: string, us: number) =>
  console.log(
    `  ${label.padEnd(34)} ${us.toFixed(1).padStart(8)} µs/block  ${((us / BUDGET_US) * 100).toFixed(2).padStart(6)} %`,
  );
console.log(
  `voice effects, per ${BLOCK}-sample block at ${RATE} Hz (${BUDGET_US.toFixed(1)} µs of audio)`,
);
console.log('recipes (offline render in Chromium, minus the bare render of the same input):');
for (const [id, us] of recipes) line(id, us);
console.log(
  `  ${'bare render (compressor, make-up)'.padEnd(34)} ${bare.toFixed(1).padStart(8)} µs/block`,
);
console.log('under Node:');
for (const [label, us] of kernelRows) line(label, us);
line('chain rnnoise + gate (mono)', chainUs);
const [heaviestId, heaviestUs] = recipes.reduce((a, b) => (b[1] > a[1] ? b : a));
const total = heaviestUs + bare + chainUs;
const share = (total / BUDGET_US) * 100;
console.log(
  `heaviest recipe ${heaviestId} + rest of chain: ${total.toFixed(1)} µs = ${share.toFixed(2)} % of one core ` +
    `(goal ≤ ${GOAL_SHARE} %: ${share <= GOAL_SHARE ? 'met' : 'NOT met'})`,
);
