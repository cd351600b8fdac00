import type {
  AnalyserLike,
  AudioContextLike,
  GainNodeLike,
  NodeLike,
  ParamLike,
} from '../audioGraph.ts';

// A small audio graph for tests: nodes remember their connections, gain
// changes land at once (and are recorded), analysers read a settable signal.

export class FakeParam implements ParamLike {
  readonly changes: Array<{ target: number; at: number; timeConstant: number }> = [];
  constructor(public value: number) {}
  setTargetAtTime(target: number, at: number, timeConstant: number) {
    this.changes.push({ target, at, timeConstant });
    this.value = target;
  }
  cancelScheduledValues() {}
}

export class FakeNode implements NodeLike {
  readonly outputs = new Set<NodeLike>();
  disconnected = false;
  constructor(readonly kind: string) {}
  connect(destination: NodeLike) {
    this.outputs.add(destination);
    this.disconnected = false;
  }
  disconnect() {
    this.outputs.clear();
    this.disconnected = true;
  }
}

export class FakeGain extends FakeNode implements GainNodeLike {
  readonly gain = new FakeParam(1);
  constructor() {
    super('gain');
  }
}

export class FakeAnalyser extends FakeNode implements AnalyserLike {
  fftSize = 2048;
  /** The constant sample value the analyser sees. */
  signal = 0;
  constructor(readonly source: FakeSource) {
    super('analyser');
  }
  getFloatTimeDomainData(array: Float32Array) {
    array.fill(this.source.signal);
  }
}

export class FakeSource extends FakeNode {
  signal = 0;
  constructor(readonly stream: MediaStream) {
    super('source');
  }
}

export class FakeContext implements AudioContextLike {
  currentTime = 1.5;
  state = 'suspended';
  readonly destination = new FakeNode('destination');
  readonly gains: FakeGain[] = [];
  readonly sources: FakeSource[] = [];
  resumes = 0;
  sinkIds: string[] = [];
  failSink = false;
  private listeners = new Set<() => void>();
  setSinkId?: (id: string) => Promise<void> = async (id) => {
    if (this.failSink) throw new Error('no such device');
    this.sinkIds.push(id);
  };

  createGain() {
    const g = new FakeGain();
    this.gains.push(g);
    return g;
  }
  createAnalyser(): AnalyserLike {
    // Analysers in these tests read the last source made, which is what they are connected to.
    const source = this.sources.at(-1)!;
    return new FakeAnalyser(source);
  }
  createMediaStreamSource(stream: MediaStream) {
    const s = new FakeSource(stream);
    this.sources.push(s);
    return s;
  }
  async resume() {
    this.resumes++;
    this.setState('running');
  }
  setState(state: string) {
    this.state = state;
    for (const l of this.listeners) l();
  }
  addEventListener(_type: 'statechange', listener: () => void) {
    this.listeners.add(listener);
  }
  removeEventListener(_type: 'statechange', listener: () => void) {
    this.listeners.delete(listener);
  }
}

/** Whether `target` is reached from `node` along its connections. */
export function feeds(node: NodeLike, target: NodeLike): boolean {
  const seen = new Set<NodeLike>();
  const walk = (n: NodeLike): boolean => {
    if (n === target) return true;
    if (seen.has(n)) return false;
    seen.add(n);
    return [...((n as FakeNode).outputs ?? [])].some(walk);
  };
  return walk(node);
}
