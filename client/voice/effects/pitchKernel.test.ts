import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { PITCH_BLOCK, PitchKernel } from './pitchKernel.ts';
import { FADE_S } from './rack.ts';
import { loudSpan, peakFrequency } from './testing/spectrum.ts';

// The real SoundTouch WebAssembly the pitch shifter runs (scripts/build-dsp makes it), under Node.

const audio = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'resources', 'audio');
const soundtouch = new WebAssembly.Module(readFileSync(join(audio, 'soundtouch.wasm')));
const RATE = 48_000;

/** Runs `input` through the kernel in render blocks and gives what came out. */
function shift(kernel: PitchKernel, input: Float32Array): Float32Array {
  const out = new Float32Array(input.length);
  const block = new Float32Array(PITCH_BLOCK);
  for (let at = 0; at < input.length; at += PITCH_BLOCK) {
    kernel.process(input.subarray(at, at + PITCH_BLOCK), block);
    out.set(block.subarray(0, Math.min(PITCH_BLOCK, input.length - at)), at);
  }
  return out;
}

const semitones_ = (hz: number, n: number) => hz * 2 ** (n / 12);

function tone(hz: number, seconds: number, amplitude = 0.5): Float32Array {
  const out = new Float32Array(Math.round(seconds * RATE));
  for (let i = 0; i < out.length; i++) out[i] = amplitude * Math.sin((2 * Math.PI * hz * i) / RATE);
  return out;
}

describe('SoundTouch pitch shifting in WebAssembly', () => {
  it.each([
    { semitones: 12, hz: 440, expected: 880 },
    { semitones: -12, hz: 440, expected: 220 },
    { semitones: 12, hz: 300, expected: 600 },
    { semitones: -12, hz: 1000, expected: 500 },
    { semitones: 7, hz: 440, expected: 440 * 2 ** (7 / 12) },
    { semitones: -6, hz: 440, expected: 440 * 2 ** (-6 / 12) },
  ])('$semitones semitones move a $hz Hz tone to $expected Hz', ({ semitones, hz, expected }) => {
    const kernel = new PitchKernel(soundtouch, RATE, semitones);
    const out = shift(kernel, tone(hz, 2));
    // Past the shifter's latency, the steady part of the output.
    const measured = peakFrequency(out.subarray(RATE / 2), RATE);
    expect(Math.abs(measured - expected) / expected).toBeLessThan(0.01);
  });

  it.each([12, -12])('at %i semitones a tone burst keeps its duration', (semitones) => {
    const input = new Float32Array(RATE * 2);
    const burst = tone(440, 0.5);
    input.set(burst, RATE / 2);
    const out = shift(new PitchKernel(soundtouch, RATE, semitones), input);
    const [start, end] = loudSpan(out, RATE);
    expect(Math.abs(end - start - burst.length) / RATE).toBeLessThan(0.03);
    // It comes out before a switch's 80 ms cross-fade is over, so a switch leaves no gap.
    expect((start - RATE / 2) / RATE).toBeGreaterThan(0);
    expect((start - RATE / 2) / RATE).toBeLessThan(FADE_S);
  });

  it.each([7, -6, 4, 12, -12])(
    'at %i semitones fills every block of a minute of loud and quiet noise, allocating nothing',
    (semitones) => {
      const kernel = new PitchKernel(soundtouch, RATE, semitones);
      const before = kernel.allocations();
      const input = new Float32Array(RATE * 60);
      let s = 1;
      for (let i = 0; i < input.length; i++) {
        s = (s * 1103515245 + 12345) >>> 0;
        input[i] = (s / 2 ** 32 - 0.5) * ((i / 4800) % 2 < 1 ? 1 : 0.01);
      }
      shift(kernel, input);
      expect(kernel.allocations()).toBe(before);
      expect(kernel.shortBlocks()).toBe(0);
    },
  );

  it('takes blocks of any length up to the render block, and a missing input as silence', () => {
    const kernel = new PitchKernel(soundtouch, RATE, -12);
    const out = new Float32Array(PITCH_BLOCK).fill(1);
    for (let b = 0; b < 400; b++) kernel.process(undefined, out);
    expect(out.every((v) => Math.abs(v) < 1e-6)).toBe(true);
    const odd = new Float32Array(100);
    kernel.process(tone(440, 100 / RATE), odd);
    expect(kernel.shortBlocks()).toBe(0);
  });

  it.each([7, -6, 4])(
    'at %i semitones a voice that starts abruptly comes out without a click',
    (semitones) => {
      const kernel = new PitchKernel(soundtouch, RATE, semitones);
      const block = new Float32Array(PITCH_BLOCK);
      for (let b = 0; b < 20; b++) kernel.process(undefined, block);
      // A tone at full swing from its very first sample, as when the rack connects mid-word.
      const hz = 440;
      const input = Float32Array.from(
        { length: RATE / 2 },
        (_, i) => 0.5 * Math.cos((2 * Math.PI * hz * i) / RATE),
      );
      const out = shift(kernel, input);
      const toneStep = 0.5 * 2 * Math.sin((Math.PI * semitones_(hz, semitones)) / RATE);
      let step = 0;
      for (let i = 1; i < out.length; i++) step = Math.max(step, Math.abs(out[i]! - out[i - 1]!));
      expect(step).toBeLessThan(2 * toneStep);
    },
  );

  it.each([
    { rate: 4000, semitones: 0 },
    { rate: RATE, semitones: 40 },
    { rate: RATE, semitones: Number.NaN },
  ])('refuses a rate of $rate Hz with $semitones semitones', ({ rate, semitones }) => {
    expect(() => new PitchKernel(soundtouch, rate, semitones)).toThrow(/cannot run/);
  });
});
