import {
  GateKernel,
  RnnoiseKernel,
  SpeexKernel,
  type NoiseKernel,
  type RnnoiseNames,
} from './kernels.ts';
import { GATE_PROCESSOR, SUPPRESSOR_PROCESSOR, type SuppressorOptions } from './names.ts';

// The audio processors, run on the audio rendering thread. Each tells the page "ready" once
// its WebAssembly is instantiated, or "error" with the reason; nothing here allocates per block.

declare const sampleRate: number;
declare function registerProcessor(name: string, processor: unknown): void;
declare class AudioWorkletProcessor {
  readonly port: MessagePort;
}

type Channels = Float32Array[];
const NO_CHANNELS: Channels = [];

/** Without a working kernel the voice passes as it came. */
function passThrough(inputs: Channels, outputs: Channels): void {
  for (let c = 0; c < outputs.length; c++) {
    const source = inputs[c] ?? inputs[0];
    if (source) outputs[c]!.set(source);
    else outputs[c]!.fill(0);
  }
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

class VoiceGateProcessor extends AudioWorkletProcessor {
  static get parameterDescriptors() {
    return [
      {
        name: 'threshold',
        defaultValue: -48,
        minValue: -100,
        maxValue: 0,
        automationRate: 'k-rate',
      },
      { name: 'bypass', defaultValue: 0, minValue: 0, maxValue: 1, automationRate: 'k-rate' },
    ];
  }

  private kernel: GateKernel | null = null;
  private stopped = false;

  constructor(options: { processorOptions: { dsp: WebAssembly.Module } }) {
    super();
    this.port.onmessage = (event: MessageEvent) => {
      if (event.data === 'new-capture') this.kernel?.reset();
      else if (event.data === 'stop') this.stopped = true;
    };
    try {
      this.kernel = new GateKernel(options.processorOptions.dsp, sampleRate);
      this.port.postMessage({ type: 'ready' });
    } catch (error) {
      this.port.postMessage({ type: 'error', message: describe(error) });
    }
  }

  process(inputs: Channels[], outputs: Channels[], parameters: Record<string, Float32Array>) {
    if (this.stopped) return false;
    const out = outputs[0];
    if (!out || out.length === 0) return true;
    if (!this.kernel) {
      passThrough(inputs[0] ?? NO_CHANNELS, out);
      return true;
    }
    try {
      this.kernel.process(
        inputs[0] ?? NO_CHANNELS,
        out,
        parameters.threshold![0]!,
        parameters.bypass![0]! >= 0.5,
      );
    } catch (error) {
      // Like a gate that could not be made: the microphone stays open.
      this.kernel = null;
      this.port.postMessage({ type: 'error', message: describe(error) });
    }
    return true;
  }
}

class NoiseSuppressorProcessor extends AudioWorkletProcessor {
  private kernel: NoiseKernel | null = null;
  private ended = false;

  constructor(options: { processorOptions: SuppressorOptions<WebAssembly.Module> }) {
    super();
    this.port.onmessage = (event: MessageEvent) => {
      if (event.data === 'destroy') this.end();
    };
    const o = options.processorOptions;
    try {
      // RNNoise's model is trained for 48 kHz; at another rate it would only distort.
      if (o.mode === 'rnnoise' && sampleRate !== 48_000)
        throw new Error(`RNNoise needs 48000 Hz, not ${sampleRate}`);
      this.kernel =
        o.mode === 'rnnoise'
          ? new RnnoiseKernel(o.rnnoise!, o.rnnoiseNames as RnnoiseNames, o.dsp!, o.maxChannels)
          : new SpeexKernel(o.speex!, sampleRate, o.maxChannels);
      this.port.postMessage({ type: 'ready' });
    } catch (error) {
      this.port.postMessage({ type: 'error', message: describe(error) });
    }
  }

  private end(): void {
    if (this.ended) return;
    this.ended = true;
    this.kernel?.destroy();
    this.kernel = null;
  }

  process(inputs: Channels[], outputs: Channels[]) {
    if (this.ended) return false;
    const out = outputs[0];
    if (!out || out.length === 0) return true;
    if (!this.kernel) {
      passThrough(inputs[0] ?? NO_CHANNELS, out);
      return true;
    }
    try {
      this.kernel.process(inputs[0] ?? NO_CHANNELS, out);
    } catch (error) {
      // The page takes the suppressor out of the path; until then the voice passes unfiltered.
      this.kernel = null;
      this.port.postMessage({ type: 'error', message: describe(error) });
    }
    return true;
  }
}

registerProcessor(GATE_PROCESSOR, VoiceGateProcessor);
registerProcessor(SUPPRESSOR_PROCESSOR, NoiseSuppressorProcessor);
