// The audio processors' WebAssembly, instantiated from compiled modules. The same code runs in
// the audio worklet, in unit tests and in the benchmark under Node. Every buffer is made when a
// kernel is made; process() only copies samples and calls into the module.

export const BLOCK = 128;
export const MAX_CHANNELS = 2;

/** How the RNNoise package's minified module names its memory, functions and imports. */
export interface RnnoiseNames {
  memory: string;
  ctors?: string;
  importModule: string;
  exports: Record<string, string>;
  imports: Record<string, string>;
}

type Fn = (...args: number[]) => number;

function fn(exports: WebAssembly.Exports, name: string): Fn {
  const f = exports[name];
  if (typeof f !== 'function') throw new Error(`audio module lacks ${name}`);
  return f as Fn;
}

function memoryOf(exports: WebAssembly.Exports, name = 'memory'): WebAssembly.Memory {
  const m = exports[name];
  if (!(m instanceof WebAssembly.Memory)) throw new Error('audio module lacks its memory');
  return m;
}

/** Views into a module's memory, remade if the memory grew (which detaches the old buffer). */
class Views {
  private views: Float32Array[] = [];
  private buffer: ArrayBuffer | null = null;
  constructor(
    private readonly memory: WebAssembly.Memory,
    private readonly pointers: readonly number[],
    private readonly length: number,
  ) {}
  get(i: number): Float32Array {
    if (this.buffer !== this.memory.buffer) {
      this.buffer = this.memory.buffer;
      this.views = this.pointers.map((p) => new Float32Array(this.buffer!, p, this.length));
    }
    return this.views[i]!;
  }
}

function copyIn(target: Float32Array, source: Float32Array | undefined, at: number, n: number) {
  if (source) target.set(source.subarray(at, at + n));
  else target.fill(0, 0, n);
}

/** Runs a block-based step over whatever length the platform hands in, 128 samples at a time. */
function inChunks(length: number, step: (at: number, n: number) => void): void {
  for (let at = 0; at < length; at += BLOCK) step(at, Math.min(BLOCK, length - at));
}

interface DspExports {
  input: Fn;
  output: Fn;
}

function dspInstance(module: WebAssembly.Module, processFrame: Fn = () => 0) {
  const instance = new WebAssembly.Instance(module, { env: { process_frame: processFrame } });
  const e = instance.exports;
  const memory = memoryOf(e);
  const x: DspExports = { input: fn(e, 'input'), output: fn(e, 'output') };
  const channels = [0, 1];
  return {
    e,
    memory,
    inputs: new Views(
      memory,
      channels.map((c) => x.input(c)),
      BLOCK,
    ),
    outputs: new Views(
      memory,
      channels.map((c) => x.output(c)),
      BLOCK,
    ),
  };
}

/** The voice gate with its look-ahead and channel choice. */
export class GateKernel {
  private readonly dsp: ReturnType<typeof dspInstance>;
  private readonly step: Fn;
  private readonly resetFn: Fn;
  private readonly openFn: Fn;
  private readonly chosenFn: Fn;

  constructor(module: WebAssembly.Module, sampleRate: number) {
    this.dsp = dspInstance(module);
    if (fn(this.dsp.e, 'gate_init')(sampleRate) !== 1)
      throw new Error(`the voice gate cannot run at ${sampleRate} Hz`);
    this.step = fn(this.dsp.e, 'gate_process');
    this.resetFn = fn(this.dsp.e, 'gate_reset');
    this.openFn = fn(this.dsp.e, 'gate_open');
    this.chosenFn = fn(this.dsp.e, 'gate_chosen');
  }

  /** Outputs follow the inputs' length; thresholdDb and bypass hold for the whole call. */
  process(
    inputs: readonly Float32Array[],
    outputs: readonly Float32Array[],
    thresholdDb: number,
    bypass: boolean,
  ): void {
    const length = outputs[0]?.length ?? 0;
    const inChannels = Math.min(inputs.length, MAX_CHANNELS);
    const outChannels = Math.min(outputs.length, MAX_CHANNELS);
    inChunks(length, (at, n) => {
      for (let c = 0; c < inChannels; c++) copyIn(this.dsp.inputs.get(c), inputs[c], at, n);
      this.step(inChannels, outChannels, n, thresholdDb, bypass ? 1 : 0);
      for (let c = 0; c < outChannels; c++)
        outputs[c]!.set(this.dsp.outputs.get(c).subarray(0, n), at);
    });
  }

  reset(): void {
    this.resetFn();
  }
  isOpen(): boolean {
    return this.openFn() === 1;
  }
  /** The channel the gate listens to and sends, or -1 for all of them. */
  chosenChannel(): number {
    return this.chosenFn();
  }
}

/** A noise suppressor: one state per channel, samples in place per block. */
export interface NoiseKernel {
  process(inputs: readonly Float32Array[], outputs: readonly Float32Array[]): void;
  destroy(): void;
}

export const RNNOISE_FRAME = 480;

/** RNNoise's module with the few functions the emscripten build expects from its page. */
export function rnnoiseInstance(module: WebAssembly.Module, names: RnnoiseNames) {
  let memory: WebAssembly.Memory | null = null;
  const instance = new WebAssembly.Instance(module, {
    [names.importModule]: {
      [names.imports.emscripten_resize_heap!]: (requested: number) => {
        const needed = (requested >>> 0) - memory!.buffer.byteLength;
        try {
          if (needed > 0) memory!.grow(Math.ceil(needed / 65536));
          return 1;
        } catch {
          return 0;
        }
      },
      [names.imports.emscripten_memcpy_big!]: (dest: number, src: number, n: number) => {
        new Uint8Array(memory!.buffer).copyWithin(dest, src, src + n);
        return dest;
      },
    },
  });
  const e = instance.exports;
  memory = memoryOf(e, names.memory);
  const name = (n: string) => {
    const mapped = names.exports[n];
    if (!mapped) throw new Error(`RNNoise lacks ${n}`);
    return fn(e, mapped);
  };
  if (names.ctors) fn(e, names.ctors)();
  return {
    memory,
    create: name('rnnoise_create'),
    destroy: name('rnnoise_destroy'),
    /** (state, out, in) on 480 samples in the 16-bit range; gives the voice probability. */
    processFrame: name('rnnoise_process_frame'),
    malloc: name('malloc'),
    free: name('free'),
  };
}

/** RNNoise on 480-sample frames, carried to and from the render blocks by the core's framer. */
export class RnnoiseKernel implements NoiseKernel {
  private readonly dsp: ReturnType<typeof dspInstance>;
  private readonly framerStep: Fn;
  private readonly destroyState: Fn;
  private readonly free: Fn;
  private readonly states: number[] = [];
  private readonly frames: number[] = [];
  private readonly frameViews: Views;

  constructor(
    rnnoise: WebAssembly.Module,
    names: RnnoiseNames,
    dsp: WebAssembly.Module,
    readonly maxChannels: number,
  ) {
    const rn = rnnoiseInstance(rnnoise, names);
    const processFrame = rn.processFrame;
    this.destroyState = rn.destroy;
    this.free = rn.free;
    const channels = Math.max(1, Math.min(MAX_CHANNELS, maxChannels));
    for (let c = 0; c < channels; c++) {
      const state = rn.create(0);
      const frame = rn.malloc(RNNOISE_FRAME * 4);
      if (!state || !frame) throw new Error('RNNoise could not make its state');
      this.states.push(state);
      this.frames.push(frame);
    }
    const memory = rn.memory;
    this.frameViews = new Views(memory, this.frames, RNNOISE_FRAME);

    let dspMemory: WebAssembly.Memory | null = null;
    let ringBuffer: ArrayBuffer | null = null;
    const ringViews = new Map<number, Float32Array>();
    this.dsp = dspInstance(dsp, (c: number, pointer: number) => {
      const state = this.states[c];
      if (state === undefined) return 0;
      // The framer hands in one of a few fixed places in its ring; their views are kept.
      if (ringBuffer !== dspMemory!.buffer) {
        ringBuffer = dspMemory!.buffer;
        ringViews.clear();
      }
      let shared = ringViews.get(pointer);
      if (!shared) {
        shared = new Float32Array(ringBuffer, pointer, RNNOISE_FRAME);
        ringViews.set(pointer, shared);
      }
      const frame = this.frameViews.get(c);
      frame.set(shared);
      processFrame(state, this.frames[c]!, this.frames[c]!);
      shared.set(this.frameViews.get(c));
      return 0;
    });
    dspMemory = this.dsp.memory;
    fn(this.dsp.e, 'framer_reset')();
    this.framerStep = fn(this.dsp.e, 'framer_process');
  }

  process(inputs: readonly Float32Array[], outputs: readonly Float32Array[]): void {
    const length = outputs[0]?.length ?? 0;
    const channels = Math.min(outputs.length, this.states.length);
    inChunks(length, (at, n) => {
      for (let c = 0; c < channels; c++)
        copyIn(this.dsp.inputs.get(c), inputs[c] ?? inputs[0], at, n);
      this.framerStep(channels, n);
      for (let c = 0; c < channels; c++)
        outputs[c]!.set(this.dsp.outputs.get(c).subarray(0, n), at);
    });
  }

  destroy(): void {
    for (const s of this.states.splice(0)) this.destroyState(s);
    for (const f of this.frames.splice(0)) this.free(f);
  }
}

/** The stand-ins for the system calls the C library of the Speex module links to. */
function wasiStubs(module: WebAssembly.Module, memory: () => WebAssembly.Memory) {
  const ENOSYS = 52;
  const calls: Record<string, Fn> = {};
  for (const i of WebAssembly.Module.imports(module)) {
    if (i.kind !== 'function') continue;
    calls[i.name] = () => ENOSYS;
  }
  // Warnings go nowhere; the call reports them written so the C library does not retry.
  calls.fd_write = (_fd: number, iovs: number, count: number, written: number) => {
    const view = new DataView(memory().buffer);
    let total = 0;
    for (let k = 0; k < count; k++) total += view.getUint32(iovs + k * 8 + 4, true);
    view.setUint32(written, total, true);
    return 0;
  };
  calls.proc_exit = (code: number) => {
    throw new Error(`the Speex module stopped (${code})`);
  };
  return calls;
}

/** SpeexDSP's preprocessor with denoising, in place on every render block. */
export class SpeexKernel implements NoiseKernel {
  private readonly buffers: Views;
  private readonly run: Fn;
  private readonly destroyFn: Fn;
  private readonly channels: number;

  constructor(module: WebAssembly.Module, sampleRate: number, maxChannels: number) {
    let memory: WebAssembly.Memory | null = null;
    const instance = new WebAssembly.Instance(module, {
      wasi_snapshot_preview1: wasiStubs(module, () => memory!),
    });
    const e = instance.exports;
    memory = memoryOf(e);
    this.channels = Math.max(1, Math.min(MAX_CHANNELS, maxChannels));
    if (fn(e, 'init')(this.channels, BLOCK, Math.round(sampleRate)) !== 1)
      throw new Error('the Speex preprocessor could not start');
    const buffer = fn(e, 'buffer');
    this.buffers = new Views(
      memory,
      [0, 1].map((c) => buffer(c)),
      BLOCK,
    );
    this.run = fn(e, 'process');
    this.destroyFn = fn(e, 'destroy');
  }

  process(inputs: readonly Float32Array[], outputs: readonly Float32Array[]): void {
    const length = outputs[0]?.length ?? 0;
    const channels = Math.min(outputs.length, this.channels);
    // The preprocessor's state is sized for whole render blocks.
    if (length !== BLOCK) throw new Error(`the Speex preprocessor needs blocks of ${BLOCK}`);
    for (let c = 0; c < channels; c++) {
      const buffer = this.buffers.get(c);
      copyIn(buffer, inputs[c] ?? inputs[0], 0, BLOCK);
      this.run(c);
      outputs[c]!.set(this.buffers.get(c));
    }
  }

  destroy(): void {
    this.destroyFn();
  }
}
