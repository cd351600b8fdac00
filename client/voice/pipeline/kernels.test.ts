import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { levelDb } from '../level.ts';
import { BLOCK, GateKernel, RnnoiseKernel, SpeexKernel, type RnnoiseNames } from './kernels.ts';

// The real WebAssembly the audio processors run (scripts/build-dsp makes it), under Node.

const audio = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'resources', 'audio');
const compile = (path: string) => new WebAssembly.Module(readFileSync(path));
const dsp = compile(join(audio, 'dsp.wasm'));
const speex = compile(join(audio, 'speex.wasm'));
const rnnoise = compile(
  createRequire(import.meta.url).resolve('@jitsi/rnnoise-wasm/dist/rnnoise.wasm'),
);
const rnnoiseNames = JSON.parse(
  readFileSync(join(audio, 'rnnoise-exports.json'), 'utf8'),
) as RnnoiseNames;

const RATE = 48_000;

/** One render block of a 375 Hz tone (one period per block) at `db`, or noise. */
function block(db: number, kind: 'tone' | 'noise' = 'tone', seed = { v: 1 }): Float32Array {
  const a = Math.SQRT2 * 10 ** (db / 20);
  const out = new Float32Array(BLOCK);
  for (let i = 0; i < BLOCK; i++) {
    if (kind === 'tone') out[i] = a * Math.sin((2 * Math.PI * i) / BLOCK);
    else {
      seed.v = (seed.v * 1103515245 + 12345) >>> 0;
      out[i] = a * Math.sqrt(3) * ((seed.v / 2 ** 32) * 2 - 1);
    }
  }
  return out;
}

function runGate(kernel: GateKernel, db: number, blocks: number, thresholdDb: number) {
  const sent: number[] = [];
  const out = [new Float32Array(BLOCK)];
  for (let b = 0; b < blocks; b++) {
    kernel.process([block(db)], out, thresholdDb, false);
    sent.push(levelDb(out[0]!));
  }
  return sent;
}

describe('the voice gate in WebAssembly', () => {
  it.each([
    { db: -30, thresholdDb: -40, passes: true },
    { db: -45, thresholdDb: -40, passes: false },
  ])('a tone at $db dB against a threshold of $thresholdDb dB: passes $passes', (c) => {
    const gate = new GateKernel(dsp, RATE);
    const sent = runGate(gate, c.db, 50, c.thresholdDb);
    expect(gate.isOpen()).toBe(c.passes);
    // The first 8 ms (three blocks) are the look-ahead, silent either way.
    expect(sent.slice(0, 3)).toEqual([-100, -100, -100]);
    if (c.passes) expect(sent.at(-1)).toBeCloseTo(c.db, 1);
    else expect(sent.at(-1)).toBe(-100);
  });

  it('sends a stereo capture with a silent side from the live side on both channels', () => {
    const gate = new GateKernel(dsp, RATE);
    const out = [new Float32Array(BLOCK), new Float32Array(BLOCK)];
    for (let b = 0; b < 20; b++)
      gate.process([block(-30), new Float32Array(BLOCK)], out, -40, false);
    expect(gate.chosenChannel()).toBe(0);
    expect(levelDb(out[1]!)).toBeCloseTo(-30, 1);
    expect(Array.from(out[1]!)).toEqual(Array.from(out[0]!));
  });

  it('starts over closed and silent after a reset', () => {
    const gate = new GateKernel(dsp, RATE);
    runGate(gate, -20, 20, -40);
    gate.reset();
    expect(gate.isOpen()).toBe(false);
    expect(runGate(gate, -100, 1, -40)).toEqual([-100]);
  });

  it('refuses a sample rate its delay line cannot carry', () => {
    expect(() => new GateKernel(dsp, 400_000)).toThrow(/400000 Hz/);
  });
});

describe('the noise suppressors in WebAssembly', () => {
  const noisy = (kernel: { process: GateKernel['process'] | RnnoiseKernel['process'] }) => {
    const seed = { v: 7 };
    const out = [new Float32Array(BLOCK)];
    const levels: number[] = [];
    for (let b = 0; b < 600; b++) {
      (kernel as RnnoiseKernel).process([block(-30, 'noise', seed)], out);
      levels.push(levelDb(out[0]!));
    }
    return levels;
  };
  // The mean level of the last second, against the input's -30 dB.
  const settled = (levels: number[]) => levels.slice(-375).reduce((a, b) => a + b, 0) / 375;

  it('RNNoise sends nothing for its first 512 samples and takes a steady noise away', () => {
    const kernel = new RnnoiseKernel(rnnoise, rnnoiseNames, dsp, 1);
    const levels = noisy(kernel);
    expect(levels.slice(0, 4)).toEqual([-100, -100, -100, -100]);
    expect(settled(levels)).toBeLessThan(-36);
    kernel.destroy();
  });

  it('Speex takes a steady noise down', () => {
    const kernel = new SpeexKernel(speex, RATE, 1);
    const levels = noisy(kernel);
    expect(settled(levels)).toBeLessThan(-36);
    kernel.destroy();
  });

  it('Speex refuses blocks that are not render blocks', () => {
    const kernel = new SpeexKernel(speex, RATE, 1);
    expect(() => kernel.process([new Float32Array(64)], [new Float32Array(64)])).toThrow(/128/);
  });
});
