import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import { PITCH_PROCESSOR } from './names.ts';
import { peakFrequency } from './testing/spectrum.ts';

// The pitch shifter's processor in a stand-in for the worklet's global scope, on the real
// WebAssembly.

const audio = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'resources', 'audio');
const soundtouch = new WebAssembly.Module(readFileSync(join(audio, 'soundtouch.wasm')));
const dsp = new WebAssembly.Module(readFileSync(join(audio, 'dsp.wasm')));
const RATE = 48_000;

class FakePort {
  sent: unknown[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  postMessage(data: unknown) {
    this.sent.push(data);
  }
  deliver(data: unknown) {
    this.onmessage?.({ data });
  }
}

interface Processor {
  port: FakePort;
  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean;
}
type ProcessorClass = new (options: { processorOptions: unknown }) => Processor;
let Pitch: ProcessorClass;

beforeAll(async () => {
  const scope = globalThis as Record<string, unknown>;
  const registered = new Map<string, ProcessorClass>();
  scope.sampleRate = RATE;
  scope.registerProcessor = (name: string, processor: ProcessorClass) =>
    registered.set(name, processor);
  scope.AudioWorkletProcessor = class {
    port = new FakePort();
  };
  await import('./pitch.worklet.ts');
  Pitch = registered.get(PITCH_PROCESSOR)!;
});

/** Two seconds of a 440 Hz tone through the processor, block by block. */
function run(processor: Processor): Float32Array {
  const out = new Float32Array(RATE * 2);
  const block = new Float32Array(128);
  for (let at = 0; at < out.length; at += 128) {
    const input = Float32Array.from(
      { length: 128 },
      (_, i) => 0.5 * Math.sin((2 * Math.PI * 440 * (at + i)) / RATE),
    );
    processor.process([[input]], [[block]]);
    out.set(block, at);
  }
  return out;
}

describe('the pitch shifter processor', () => {
  it('says ready and shifts the voice by its semitones', () => {
    const p = new Pitch({ processorOptions: { module: soundtouch, semitones: 12 } });
    expect(p.port.sent).toEqual([{ type: 'ready' }]);
    expect(peakFrequency(run(p).subarray(RATE), RATE)).toBeCloseTo(880, -1);
  });

  it('without a working shifter says why and lets the voice through unshifted', () => {
    const p = new Pitch({ processorOptions: { module: dsp, semitones: 7 } });
    expect(p.port.sent).toEqual([{ type: 'error', message: expect.any(String) }]);
    expect(peakFrequency(run(p).subarray(RATE), RATE)).toBeCloseTo(440, -1);
  });

  it('ends for good on "stop"', () => {
    const p = new Pitch({ processorOptions: { module: soundtouch, semitones: -6 } });
    expect(p.process([[new Float32Array(128)]], [[new Float32Array(128)]])).toBe(true);
    p.port.deliver('stop');
    expect(p.process([[new Float32Array(128)]], [[new Float32Array(128)]])).toBe(false);
  });
});
