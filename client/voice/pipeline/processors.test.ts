import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import { levelDb } from '../level.ts';
import { GATE_PROCESSOR, SUPPRESSOR_PROCESSOR } from './names.ts';

// The audio processors in a stand-in for the worklet's global scope, on the real WebAssembly.

const audio = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'resources', 'audio');
const compile = (path: string) => new WebAssembly.Module(readFileSync(path));
const dsp = compile(join(audio, 'dsp.wasm'));
const rnnoise = compile(
  createRequire(import.meta.url).resolve('@jitsi/rnnoise-wasm/dist/rnnoise.wasm'),
);
const rnnoiseNames: unknown = JSON.parse(readFileSync(join(audio, 'rnnoise-exports.json'), 'utf8'));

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
  process(
    inputs: Float32Array[][],
    outputs: Float32Array[][],
    parameters?: Record<string, Float32Array>,
  ): boolean;
}
type ProcessorClass = new (options: { processorOptions: unknown }) => Processor;

const registered = new Map<string, ProcessorClass>();

beforeAll(async () => {
  const scope = globalThis as Record<string, unknown>;
  scope.sampleRate = 48_000;
  scope.registerProcessor = (name: string, processor: ProcessorClass) =>
    registered.set(name, processor);
  scope.AudioWorkletProcessor = class {
    port = new FakePort();
  };
  await import('./processors.worklet.ts');
});

const tone = (db: number) => {
  const a = Math.SQRT2 * 10 ** (db / 20);
  return Float32Array.from({ length: 128 }, (_, i) => a * Math.sin((2 * Math.PI * i) / 128));
};
const params = (threshold: number, bypass = 0) => ({
  threshold: new Float32Array([threshold]),
  bypass: new Float32Array([bypass]),
});

describe('the voice gate processor', () => {
  const make = () => new (registered.get(GATE_PROCESSOR)!)({ processorOptions: { dsp } });

  it('says ready, gates on its threshold parameter and honours the bypass', () => {
    const gate = make();
    expect(gate.port.sent).toEqual([{ type: 'ready' }]);
    const out = [new Float32Array(128)];
    for (let b = 0; b < 10; b++) gate.process([[tone(-45)]], [out], params(-40));
    expect(levelDb(out[0]!)).toBe(-100);
    for (let b = 0; b < 10; b++) gate.process([[tone(-45)]], [out], params(-40, 0.5));
    expect(levelDb(out[0]!)).toBeCloseTo(-45, 0);
  });

  it('starts over on "new-capture" and ends for good on "stop"', () => {
    const gate = make();
    const out = [new Float32Array(128)];
    for (let b = 0; b < 10; b++) gate.process([[tone(-20)]], [out], params(-40));
    gate.port.deliver('new-capture');
    gate.process([[new Float32Array(128)]], [out], params(-40));
    expect(levelDb(out[0]!)).toBe(-100);
    gate.port.deliver('stop');
    expect(gate.process([[tone(-20)]], [out], params(-40))).toBe(false);
  });

  it('reports a module it cannot run and lets the voice through', () => {
    const broken = new WebAssembly.Module(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]));
    const gate = new (registered.get(GATE_PROCESSOR)!)({ processorOptions: { dsp: broken } });
    expect(gate.port.sent).toEqual([{ type: 'error', message: expect.any(String) }]);
    const out = [new Float32Array(128)];
    const voice = tone(-30);
    expect(gate.process([[voice]], [out], params(-40))).toBe(true);
    expect(Array.from(out[0]!)).toEqual(Array.from(voice));
  });
});

describe('the noise suppressor processor', () => {
  it('runs RNNoise for the channels it was made for and stops on "destroy"', () => {
    const make = registered.get(SUPPRESSOR_PROCESSOR)!;
    const rn = new make({
      processorOptions: { mode: 'rnnoise', maxChannels: 2, dsp, rnnoise, rnnoiseNames },
    });
    expect(rn.port.sent).toEqual([{ type: 'ready' }]);
    const out = [new Float32Array(128), new Float32Array(128)];
    expect(rn.process([[tone(-20), tone(-20)]], [out])).toBe(true);
    rn.port.deliver('destroy');
    expect(rn.process([[tone(-20), tone(-20)]], [out])).toBe(false);
  });

  it('reports a processing failure once and passes the voice on unfiltered', () => {
    const make = registered.get(SUPPRESSOR_PROCESSOR)!;
    const speex = compile(join(audio, 'speex.wasm'));
    const sp = new make({ processorOptions: { mode: 'speex', maxChannels: 1, speex } });
    expect(sp.port.sent).toEqual([{ type: 'ready' }]);
    // Speex needs whole render blocks; a short one fails it.
    const short = [new Float32Array(64)];
    sp.process([[new Float32Array(64).fill(0.1)]], [short]);
    expect(sp.port.sent.at(-1)).toEqual({ type: 'error', message: expect.stringMatching(/128/) });
    const out = [new Float32Array(128)];
    const voice = tone(-30);
    sp.process([[voice]], [out]);
    expect(Array.from(out[0]!)).toEqual(Array.from(voice));
    expect(sp.port.sent).toHaveLength(2);
  });
});
