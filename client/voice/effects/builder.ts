// Builds one voice effect from its recipe on the shared audio context. Every node made here is
// remembered, so that dispose() can stop the sources and disconnect the lot; sources start
// only when the build completes.

export type FilterKind = 'highpass' | 'lowpass' | 'bandpass' | 'lowshelf' | 'peaking';

/** A pitch shifter on the audio thread; stop() ends its processor for good. */
export interface PitchShifter {
  readonly node: AudioNode;
  stop(): void;
}

export type MakePitchShifter = (
  context: BaseAudioContext,
  semitones: number,
) => Promise<PitchShifter>;

/** A finished effect in the audio graph. */
export interface BuiltEffect {
  readonly input: AudioNode;
  readonly output: AudioNode;
  dispose(): void;
}

export const DEFAULT_Q = 0.7071;
const SHAPER_POINTS = 2049;
const RECTIFIER_POINTS = 1025;
const NOISE_SECONDS = 2;

function curve(points: number, y: (x: number) => number): Float32Array<ArrayBuffer> {
  const out = new Float32Array(points);
  for (let i = 0; i < points; i++) out[i] = y((i / (points - 1)) * 2 - 1);
  return out;
}

/** y = tanh(k·x) / tanh(k) over x in -1..1: soft saturation that keeps full scale at 1. */
export function shaperCurve(k: number): Float32Array<ArrayBuffer> {
  const norm = Math.tanh(k);
  return curve(SHAPER_POINTS, (x) => Math.tanh(k * x) / norm);
}

export class EffectBuilder {
  readonly input: GainNode;
  readonly output: GainNode;
  private readonly nodes: AudioNode[] = [];
  private readonly sources: AudioScheduledSourceNode[] = [];
  private readonly shifters: PitchShifter[] = [];
  private done = false;

  constructor(
    readonly context: BaseAudioContext,
    private readonly makePitchShifter: MakePitchShifter,
    private readonly random: () => number = Math.random,
  ) {
    this.input = this.gain(1);
    this.output = this.gain(1);
  }

  private keep<T extends AudioNode>(node: T): T {
    this.nodes.push(node);
    return node;
  }

  gain(value: number): GainNode {
    const node = this.keep(this.context.createGain());
    node.gain.value = value;
    return node;
  }

  filter(type: FilterKind, frequency: number, q = DEFAULT_Q, gainDb = 0): BiquadFilterNode {
    const node = this.keep(this.context.createBiquadFilter());
    node.type = type;
    node.frequency.value = frequency;
    node.Q.value = q;
    node.gain.value = gainDb;
    return node;
  }

  delay(seconds: number, maximumSeconds = 1): DelayNode {
    const node = this.keep(this.context.createDelay(maximumSeconds));
    node.delayTime.value = seconds;
    return node;
  }

  shaper(k: number): WaveShaperNode {
    const node = this.keep(this.context.createWaveShaper());
    node.curve = shaperCurve(k);
    node.oversample = '2x';
    return node;
  }

  limiter(): DynamicsCompressorNode {
    const node = this.keep(this.context.createDynamicsCompressor());
    node.threshold.value = -6;
    node.knee.value = 0;
    node.ratio.value = 20;
    node.attack.value = 0.002;
    node.release.value = 0.1;
    return node;
  }

  oscillator(frequency: number): OscillatorNode {
    const node = this.keep(this.context.createOscillator());
    node.type = 'sine';
    node.frequency.value = frequency;
    this.sources.push(node);
    return node;
  }

  noise(): AudioBufferSourceNode {
    const rate = this.context.sampleRate;
    const buffer = this.context.createBuffer(1, Math.round(rate * NOISE_SECONDS), rate);
    const data = buffer.getChannelData(0);
    for (let i = 0; i < data.length; i++) data[i] = this.random() * 2 - 1;
    const node = this.keep(this.context.createBufferSource());
    node.buffer = buffer;
    node.loop = true;
    this.sources.push(node);
    return node;
  }

  /** The loudness contour of `source`: rectified, then smoothed below 9 Hz. */
  envelope(source: AudioNode): BiquadFilterNode {
    const rectifier = this.keep(this.context.createWaveShaper());
    rectifier.curve = curve(RECTIFIER_POINTS, Math.abs);
    return this.chain(source, rectifier, this.filter('lowpass', 9, 0.5));
  }

  convolver(channels: readonly Float32Array[]): ConvolverNode {
    const rate = this.context.sampleRate;
    const buffer = this.context.createBuffer(channels.length, channels[0]!.length, rate);
    channels.forEach((data, c) => buffer.copyToChannel(data as Float32Array<ArrayBuffer>, c));
    const node = this.keep(this.context.createConvolver());
    node.normalize = true;
    node.buffer = buffer;
    return node;
  }

  /** SoundTouch on one channel: pitch in semitones, the tempo unchanged. */
  async pitch(semitones: number): Promise<AudioNode> {
    const shifter = await this.makePitchShifter(this.context, semitones);
    this.shifters.push(shifter);
    if (this.done) shifter.stop(); // the build was given up meanwhile
    return this.keep(shifter.node);
  }

  chain<T extends AudioNode>(first: AudioNode, ...rest: [...AudioNode[], T]): T;
  chain(...nodes: AudioNode[]): AudioNode {
    for (let i = 0; i + 1 < nodes.length; i++) nodes[i]!.connect(nodes[i + 1]!);
    return nodes.at(-1)!;
  }

  /** The parameter then follows its set value plus the chain's last signal, per sample. */
  modulate(parameter: AudioParam, ...nodes: AudioNode[]): void {
    for (let i = 0; i + 1 < nodes.length; i++) nodes[i]!.connect(nodes[i + 1]!);
    nodes.at(-1)!.connect(parameter);
  }

  /** A sine of `frequency` Hz times `depth`, added to the parameter. */
  wobble(parameter: AudioParam, frequency: number, depth: number): void {
    this.modulate(parameter, this.oscillator(frequency), this.gain(depth));
  }

  /** Starts the sources; the effect is then ready to be connected. */
  finish(): BuiltEffect {
    this.done = true;
    for (const source of this.sources) source.start();
    return { input: this.input, output: this.output, dispose: () => this.dispose() };
  }

  /** Stops the sources and the pitch shifters and disconnects every node. */
  dispose(): void {
    this.done = true;
    for (const source of this.sources) {
      try {
        source.stop();
      } catch {
        // never started: a build that failed half-way
      }
    }
    for (const shifter of this.shifters) shifter.stop();
    for (const node of this.nodes) node.disconnect();
    this.sources.length = 0;
    this.shifters.length = 0;
    this.nodes.length = 0;
  }
}
