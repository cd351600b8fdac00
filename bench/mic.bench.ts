// Per-block cost of the microphone's processors in WebAssembly (the kernels the audio worklet
// runs, copies included) and of the native core, with the framing's own overhead: the same
// frames go straight to RNNoise in the same run, and the difference is the framer's.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import {
  BLOCK,
  GateKernel,
  RNNOISE_FRAME,
  RnnoiseKernel,
  SpeexKernel,
  rnnoiseInstance,
  type RnnoiseNames,
} from '../client/voice/pipeline/kernels.ts';

const RATE = 48_000;
const BUDGET_US = (BLOCK / RATE) * 1e6; // 2666.7
const GOAL_CHAIN_US = 133;
const audio = join(import.meta.dirname, '..', 'client', 'resources', 'audio');
const compile = (path: string) => new WebAssembly.Module(readFileSync(path));
const dsp = compile(join(audio, 'dsp.wasm'));
const speex = compile(join(audio, 'speex.wasm'));
const rnnoise = compile(
  createRequire(join(import.meta.dirname, '..', 'client', 'package.json')).resolve(
    '@jitsi/rnnoise-wasm/dist/rnnoise.wasm',
  ),
);
const names = JSON.parse(readFileSync(join(audio, 'rnnoise-exports.json'), 'utf8')) as RnnoiseNames;

// Two seconds of speech-like input: a tone in bursts over a little noise, both channels.
const SECONDS = 2;
const SAMPLES = RATE * SECONDS;
const signal = [0, 1].map((c) => {
  const out = new Float32Array(SAMPLES);
  let seed = 12345 + c;
  for (let i = 0; i < SAMPLES; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const noise = ((seed / 2 ** 32) * 2 - 1) * 0.003;
    const burst =
      Math.floor(i / 9600) % 2 === 0 ? 0.2 * Math.sin((i * 2 * Math.PI * 220) / RATE) : 0;
    out[i] = burst + noise;
  }
  return out;
});
const BLOCKS = SAMPLES / BLOCK;
const blockOf = (c: number, b: number) => signal[c]!.subarray(b * BLOCK, (b + 1) * BLOCK);
const outs = [new Float32Array(BLOCK), new Float32Array(BLOCK)];

/** Best of several rounds over the whole signal, in microseconds per block. */
function perBlock(step: (b: number) => void, rounds = 7): number {
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    const start = process.hrtime.bigint();
    for (let b = 0; b < BLOCKS; b++) step(b);
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1000 / BLOCKS);
  }
  return best;
}

const rows: [string, number][] = [];
const measure = (label: string, step: (b: number) => void) => {
  const us = perBlock(step);
  rows.push([label, us]);
  return us;
};

for (const channels of [1, 2]) {
  const ins = (b: number) => signal.slice(0, channels).map((_, c) => blockOf(c, b));
  const o = outs.slice(0, channels);
  const gate = new GateKernel(dsp, RATE);
  const rn = new RnnoiseKernel(rnnoise, names, dsp, channels);
  const sp = new SpeexKernel(speex, RATE, channels);
  const tag = channels === 1 ? 'mono' : 'stereo';
  const gateUs = measure(`gate (${tag})`, (b) => gate.process(ins(b), o, -48, false));
  const rnUs = measure(`rnnoise incl. framing (${tag})`, (b) => rn.process(ins(b), o));
  measure(`speex (${tag})`, (b) => sp.process(ins(b), o));

  // RNNoise alone on the same frames: 480-sample frames, costed per 128 samples.
  const direct = rnnoiseInstance(rnnoise, names);
  const states = Array.from({ length: channels }, () => direct.create(0));
  const frame = direct.malloc(RNNOISE_FRAME * 4);
  const frames = SAMPLES / RNNOISE_FRAME;
  const view = new Float32Array(direct.memory.buffer, frame, RNNOISE_FRAME);
  const rnAlone = (() => {
    let best = Infinity;
    for (let r = 0; r < 7; r++) {
      const start = process.hrtime.bigint();
      for (let f = 0; f < frames; f++) {
        for (let c = 0; c < channels; c++) {
          const src = signal[c]!.subarray(f * RNNOISE_FRAME, (f + 1) * RNNOISE_FRAME);
          for (let i = 0; i < RNNOISE_FRAME; i++) view[i] = src[i]! * 32767;
          direct.processFrame(states[c]!, frame, frame);
        }
      }
      best = Math.min(best, Number(process.hrtime.bigint() - start) / 1000 / BLOCKS);
    }
    return best;
  })();
  rows.push([`rnnoise alone, same frames (${tag})`, rnAlone]);
  const framing = Math.max(0, rnUs - rnAlone);
  rows.push([`framing overhead (${tag})`, framing]);

  const chain = measure(`chain rnnoise + gate (${tag})`, (b) => {
    rn.process(ins(b), o);
    gate.process(o, o, -48, false);
  });
  measure(`chain speex + gate (${tag})`, (b) => {
    sp.process(ins(b), o);
    gate.process(o, o, -48, false);
  });
  const share = ((framing + gateUs) / rnAlone) * 100;
  console.log(
    `${tag}: chain ${chain.toFixed(1)} µs (goal ≤ ${GOAL_CHAIN_US}: ${chain <= GOAL_CHAIN_US ? 'met' : 'NOT met'}); ` +
      `framing + gate ${share.toFixed(1)} % of RNNoise's own cost (goal ≤ 10 %: ${share <= 10 ? 'met' : 'NOT met'})`,
  );
  rn.destroy();
  sp.destroy();
}

const native = JSON.parse(process.argv[2] ?? '{}') as Record<string, number>;
for (const [key, label] of [
  ['gateMonoUs', 'native gate (mono)'],
  ['gateStereoUs', 'native gate (stereo)'],
  ['framingUs', 'native framing alone (mono)'],
] as const) {
  if (typeof native[key] === 'number') rows.push([label, native[key]]);
}

console.log('\nµs per 128-sample block (budget 2666.7 µs at 48 kHz)');
for (const [label, us] of rows)
  console.log(
    `  ${label.padEnd(36)} ${us.toFixed(2).padStart(8)} µs  ${((us / BUDGET_US) * 100).toFixed(2).padStart(6)} %`,
  );
