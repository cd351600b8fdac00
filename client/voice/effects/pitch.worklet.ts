import { PITCH_PROCESSOR, type PitchOptions } from './names.ts';
import { PitchKernel } from './pitchKernel.ts';

// The pitch shifter, run on the audio rendering thread. It says "ready" once SoundTouch is set
// up, or "error" with the reason; per block it only copies samples in and out.

declare const sampleRate: number;
declare function registerProcessor(name: string, processor: unknown): void;
declare class AudioWorkletProcessor {
  readonly port: MessagePort;
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

class PitchShifterProcessor extends AudioWorkletProcessor {
  private kernel: PitchKernel | null = null;
  private stopped = false;

  constructor(options: { processorOptions: PitchOptions }) {
    super();
    this.port.onmessage = (event: MessageEvent) => {
      if (event.data === 'stop') this.stop();
    };
    try {
      const { module, semitones } = options.processorOptions;
      this.kernel = new PitchKernel(module, sampleRate, semitones);
      this.port.postMessage({ type: 'ready' });
    } catch (error) {
      this.port.postMessage({ type: 'error', message: describe(error) });
    }
  }

  private stop(): void {
    this.stopped = true;
    this.kernel?.destroy();
    this.kernel = null;
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]) {
    if (this.stopped) return false;
    const out = outputs[0]?.[0];
    if (!out) return true;
    const input = inputs[0]?.[0];
    if (!this.kernel) {
      // The voice stays audible, unshifted.
      if (input) out.set(input);
      else out.fill(0);
      return true;
    }
    try {
      this.kernel.process(input, out);
    } catch (error) {
      this.kernel = null;
      this.port.postMessage({ type: 'error', message: describe(error) });
    }
    return true;
  }
}

registerProcessor(PITCH_PROCESSOR, PitchShifterProcessor);
