import type { AudioContextLike, GainNodeLike } from './audioGraph.ts';

// The client's one audio context. Received voices, soundboard sounds and
// hear-yourself each have a bus into one master gain; deafening silences the
// first two and leaves hear-yourself alone.

export type BusName = 'voice' | 'soundboard' | 'monitor';
const BUSES: readonly BusName[] = ['voice', 'soundboard', 'monitor'];
const DEAFENED_BUSES: ReadonlySet<BusName> = new Set(['voice', 'soundboard']);

/** Gain changes glide instead of jumping, so they do not click. */
const GAIN_TIME_CONSTANT_S = 0.015;
const BUS_MAX = 2;

interface Graph {
  ctx: AudioContextLike;
  master: GainNodeLike;
  buses: Record<BusName, GainNodeLike>;
}

export interface AudioEngineDeps {
  createContext: () => AudioContextLike;
  canChooseOutput: () => boolean;
}

export function approach(
  node: GainNodeLike,
  target: number,
  now: number,
  timeConstant: number,
): void {
  node.gain.cancelScheduledValues(now);
  node.gain.setTargetAtTime(target, now, timeConstant);
}

export class AudioEngine {
  private graph: Graph | null = null;
  private readonly volumes: Record<BusName, number> = { voice: 1, soundboard: 1, monitor: 1 };
  private deafened = false;

  constructor(private readonly deps: AudioEngineDeps) {}

  /** The context, created on first use. */
  context(): AudioContextLike {
    return this.build().ctx;
  }

  /** Resumes a suspended context; a context not made yet is made first. */
  async resume(): Promise<void> {
    const { ctx } = this.build();
    if (ctx.state === 'suspended') await ctx.resume();
  }

  running(): boolean {
    return this.graph?.ctx.state === 'running';
  }

  /** Tells about every state change of the context; returns the unsubscribe. */
  onStateChange(listener: () => void): () => void {
    const { ctx } = this.build();
    ctx.addEventListener('statechange', listener);
    return () => ctx.removeEventListener('statechange', listener);
  }

  bus(name: BusName): GainNodeLike {
    return this.build().buses[name];
  }

  setBusVolume(name: BusName, volume: number): void {
    this.volumes[name] = Number.isFinite(volume) ? Math.min(BUS_MAX, Math.max(0, volume)) : 1;
    this.applyBus(name);
  }

  busVolume(name: BusName): number {
    return this.volumes[name];
  }

  setDeafened(flag: boolean): void {
    if (this.deafened === flag) return;
    this.deafened = flag;
    for (const name of DEAFENED_BUSES) this.applyBus(name);
  }

  isDeafened(): boolean {
    return this.deafened;
  }

  canChooseOutput(): boolean {
    return this.deps.canChooseOutput();
  }

  /** Routes the output to a device ('' is the system default); false when that did not work. */
  async setOutputDevice(id: string): Promise<boolean> {
    if (!this.canChooseOutput()) return false;
    const { ctx } = this.build();
    if (typeof ctx.setSinkId !== 'function') return false;
    try {
      await ctx.setSinkId(id);
      return true;
    } catch {
      return false;
    }
  }

  private effective(name: BusName): number {
    return this.deafened && DEAFENED_BUSES.has(name) ? 0 : this.volumes[name];
  }

  private applyBus(name: BusName): void {
    if (!this.graph) return; // applied when the graph is made
    approach(
      this.graph.buses[name],
      this.effective(name),
      this.graph.ctx.currentTime,
      GAIN_TIME_CONSTANT_S,
    );
  }

  private build(): Graph {
    if (this.graph) return this.graph;
    const ctx = this.deps.createContext();
    const master = ctx.createGain();
    master.gain.value = 1;
    master.connect(ctx.destination);
    const buses = {} as Record<BusName, GainNodeLike>;
    for (const name of BUSES) {
      const bus = ctx.createGain();
      bus.gain.value = this.effective(name);
      bus.connect(master);
      buses[name] = bus;
    }
    this.graph = { ctx, master, buses };
    return this.graph;
  }
}
