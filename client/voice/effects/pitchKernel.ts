// SoundTouch's pitch shifter in WebAssembly, one mono stream. The same code runs in the audio
// worklet, in unit tests and in the benchmark under Node. The module is instantiated and its
// buffers sized when a kernel is made; process() only copies samples and calls into it.

export const PITCH_BLOCK = 128;
/** The voice fades in over this long whenever it starts to arrive. */
export const ONSET_S = 0.01;

type Fn = (...args: number[]) => number;

function fn(exports: WebAssembly.Exports, name: string): Fn {
  const f = exports[name];
  if (typeof f !== 'function') throw new Error(`the pitch shifter lacks ${name}`);
  return f as Fn;
}

// The C library's file calls are linked in but never made while shifting: refuse them.
const ENOSYS = 52;
const refuse = () => ENOSYS;
const WASI = {
  wasi_snapshot_preview1: {
    fd_close: refuse,
    fd_fdstat_get: refuse,
    fd_seek: refuse,
    fd_write: refuse,
  },
};

export class PitchKernel {
  private readonly memory: WebAssembly.Memory;
  private readonly inputPtr: number;
  private readonly outputPtr: number;
  private readonly step: Fn;
  private readonly allocs: Fn;
  private readonly shorts: Fn;
  private readonly destroyFn: Fn;
  private buffer: ArrayBuffer | null = null;
  private input = new Float32Array(0);
  private output = new Float32Array(0);
  private readonly onset: number;
  private arrived = 0;

  constructor(module: WebAssembly.Module, sampleRate: number, semitones: number) {
    const e = new WebAssembly.Instance(module, WASI).exports;
    const memory = e.memory;
    if (!(memory instanceof WebAssembly.Memory)) throw new Error('the pitch shifter lacks memory');
    this.memory = memory;
    if (fn(e, 'init')(sampleRate, semitones) !== 1)
      throw new Error(`the pitch shifter cannot run at ${sampleRate} Hz`);
    this.inputPtr = fn(e, 'input')();
    this.outputPtr = fn(e, 'output')();
    this.step = fn(e, 'process');
    this.allocs = fn(e, 'alloc_count');
    this.shorts = fn(e, 'short_blocks');
    this.destroyFn = fn(e, 'destroy');
    this.onset = Math.max(1, Math.round(ONSET_S * sampleRate));
    this.views();
  }

  /** The module's memory only grows while it is set up; views are remade should it ever. */
  private views(): void {
    if (this.buffer === this.memory.buffer) return;
    this.buffer = this.memory.buffer;
    this.input = new Float32Array(this.buffer, this.inputPtr, PITCH_BLOCK);
    this.output = new Float32Array(this.buffer, this.outputPtr, PITCH_BLOCK);
  }

  /**
   * Output follows the input's length, a block at a time; a missing input is silence. A voice
   * that starts abruptly (the rack connects an effect mid-word) is faded in: the shifter's
   * latency would otherwise put that step into the middle of the rack's cross-fade.
   */
  process(input: Float32Array | undefined, output: Float32Array): void {
    this.views();
    for (let at = 0; at < output.length; at += PITCH_BLOCK) {
      const n = Math.min(PITCH_BLOCK, output.length - at);
      if (input) {
        this.input.set(input.subarray(at, at + n));
        for (let i = 0; i < n && this.arrived < this.onset; i++)
          this.input[i]! *= this.arrived++ / this.onset;
      } else {
        this.input.fill(0, 0, n);
        this.arrived = 0;
      }
      this.step(n);
      output.set(this.output.subarray(0, n), at);
    }
  }

  /** Allocations the module made so far (none should follow set-up). */
  allocations(): number {
    return this.allocs();
  }

  /** Blocks the shifter could not fill since set-up. */
  shortBlocks(): number {
    return this.shorts();
  }

  destroy(): void {
    this.destroyFn();
  }
}
