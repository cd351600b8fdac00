import type { EffectId } from '../../settings.ts';
import type {
  EffectRack,
  GateNode,
  PipeContext,
  PipeGain,
  PipeNode,
  Suppressor,
  TrackOutput,
} from '../graph.ts';

// A recorded audio graph for the pipeline's tests: who is connected to whom, what every
// parameter was told, which tracks were stopped.

export class FakeParam {
  value: number;
  targets: { target: number; time: number; timeConstant: number }[] = [];
  sets: { value: number; time: number }[] = [];
  constructor(value = 1) {
    this.value = value;
  }
  setTargetAtTime(target: number, time: number, timeConstant: number) {
    this.targets.push({ target, time, timeConstant });
  }
  setValueAtTime(value: number, time: number) {
    this.sets.push({ value, time });
  }
  cancelScheduledValues() {}
  /** The last target it was told to approach, with its time constant. */
  last() {
    return this.targets.at(-1);
  }
}

export class FakeNode implements PipeNode {
  readonly outs = new Set<FakeNode>();
  channelCount = 2;
  channelCountMode = 'max';
  channelInterpretation = 'speakers';
  constructor(readonly kind: string) {}
  connect(destination: PipeNode) {
    this.outs.add(destination as FakeNode);
    return destination;
  }
  disconnect(destination?: PipeNode) {
    if (destination) this.outs.delete(destination as FakeNode);
    else this.outs.clear();
  }
}

export class FakeGain extends FakeNode implements PipeGain {
  readonly gain = new FakeParam(1);
  constructor() {
    super('gain');
  }
}

export class FakeAnalyser extends FakeNode {
  fftSize = 2048;
  data: number[] = [];
  constructor() {
    super('analyser');
  }
  getFloatTimeDomainData(array: Float32Array) {
    array.fill(0);
    array.set(this.data.slice(0, array.length));
  }
}

export class FakeTrack {
  stopped = false;
  private readonly ended: (() => void)[] = [];
  constructor(readonly label: string) {}
  stop() {
    this.stopped = true;
  }
  addEventListener(_type: 'ended', listener: () => void) {
    this.ended.push(listener);
  }
  end() {
    for (const l of this.ended) l();
  }
}

export class FakeStream {
  readonly tracks: FakeTrack[];
  constructor(label: string) {
    this.tracks = [new FakeTrack(label)];
  }
  getTracks() {
    return this.tracks;
  }
  getAudioTracks() {
    return this.tracks;
  }
}

export class FakeDestination extends FakeNode implements TrackOutput {
  readonly track = new FakeTrack('output');
  readonly stream = { getAudioTracks: () => [this.track as unknown as MediaStreamTrack] };
  constructor() {
    super('destination');
  }
}

export class FakeSource extends FakeNode {
  constructor(readonly stream: FakeStream) {
    super('source');
  }
}

export class FakeContext implements PipeContext {
  currentTime = 1;
  readonly sampleRate = 48_000;
  readonly gains: FakeGain[] = [];
  readonly sources: FakeSource[] = [];
  readonly destinations: FakeDestination[] = [];
  readonly analysers: FakeAnalyser[] = [];
  compressor: FakeNode | null = null;
  createGain() {
    const g = new FakeGain();
    this.gains.push(g);
    return g;
  }
  createAnalyser() {
    const a = new FakeAnalyser();
    this.analysers.push(a);
    return a;
  }
  createDynamicsCompressor() {
    const c = Object.assign(new FakeNode('compressor'), {
      threshold: new FakeParam(),
      knee: new FakeParam(),
      ratio: new FakeParam(),
      attack: new FakeParam(),
      release: new FakeParam(),
    });
    this.compressor = c;
    return c;
  }
  createMediaStreamSource(stream: MediaStream) {
    const s = new FakeSource(stream as unknown as FakeStream);
    this.sources.push(s);
    return s;
  }
  createMediaStreamDestination() {
    const d = new FakeDestination();
    this.destinations.push(d);
    return d;
  }
}

export class FakeGate extends FakeNode implements GateNode {
  readonly threshold = new FakeParam(-48);
  readonly bypass = new FakeParam(0);
  readonly messages: string[] = [];
  constructor() {
    super('gate');
  }
  send(message: 'new-capture' | 'stop') {
    this.messages.push(message);
  }
}

export class FakeSuppressor implements Suppressor {
  readonly node = new FakeNode('suppressor');
  destroyed = false;
  constructor(
    readonly mode: string,
    readonly channels: number,
    readonly fail: (error: unknown) => void,
  ) {}
  destroy() {
    this.destroyed = true;
  }
}

export class FakeRack implements EffectRack {
  readonly input = new FakeNode('rack-in');
  readonly output = new FakeNode('rack-out');
  effects: EffectId[] = [];
  disposed = false;
  constructor() {
    this.input.connect(this.output);
  }
  set(effect: EffectId) {
    this.effects.push(effect);
    return Promise.resolve();
  }
  dispose() {
    this.disposed = true;
  }
}

/** Whether sound put into `from` reaches `to` along the current connections. */
export function reaches(from: FakeNode, to: FakeNode): boolean {
  const seen = new Set<FakeNode>();
  const walk = (n: FakeNode): boolean => {
    if (n === to) return true;
    if (seen.has(n)) return false;
    seen.add(n);
    for (const o of n.outs) if (walk(o)) return true;
    return false;
  };
  return walk(from);
}
