import type { EffectRack as RackSeam } from '../pipeline/graph.ts';
import type { EffectId } from '../settings.ts';

// The effect rack in the microphone path: one current effect, switched with a cross-fade so
// that a change never leaves a gap. While no effect is current (none built yet, or the
// first build failed) the voice passes through unchanged: a missing effect never silences it.

export const FADE_S = 0.08;
/** The former effect is taken out this long after a switch began. */
export const RETIRE_MS = 200;

export interface RackParam {
  value: number;
  setValueAtTime(value: number, time: number): unknown;
  linearRampToValueAtTime(value: number, time: number): unknown;
  cancelScheduledValues(time: number): unknown;
}

export interface RackNode {
  connect(destination: RackNode): unknown;
  disconnect(destination?: RackNode): void;
}

export interface RackGain extends RackNode {
  readonly gain: RackParam;
}

export interface RackContext {
  readonly currentTime: number;
  createGain(): RackGain;
}

export interface RackEffect {
  readonly input: RackNode;
  readonly output: RackNode;
  dispose(): void;
}

export interface RackDeps {
  context: RackContext;
  build(id: EffectId): Promise<RackEffect>;
  later(ms: number, run: () => void): void;
}

interface Slot {
  id: EffectId | null;
  effect: RackEffect;
  fade: RackGain;
}

/** Drops the automation from t0 on and holds the value the gain has now. (Not with
 * cancelAndHoldAtTime: in Chromium the ramp after it cut the former effect off at once.) */
function holdAt(param: RackParam, t0: number): void {
  const value = param.value;
  param.cancelScheduledValues(t0);
  param.setValueAtTime(value, t0);
}

export class EffectRack implements RackSeam {
  readonly input: RackGain;
  readonly output: RackGain;
  private current: Slot;
  private pending: EffectId | null = null;
  private readonly retiring = new Set<Slot>();
  private disposed = false;

  constructor(private readonly deps: RackDeps) {
    const ctx = deps.context;
    this.input = ctx.createGain();
    this.output = ctx.createGain();
    // The unchanged voice, until the first effect takes over.
    const through = ctx.createGain();
    this.current = {
      id: null,
      effect: { input: through, output: through, dispose: () => through.disconnect() },
      fade: ctx.createGain(),
    };
    this.plug(this.current);
  }

  /** The current effect's id; `none` also while the voice passes unchanged. */
  get id(): EffectId {
    return this.current.id ?? 'none';
  }

  async set(id: EffectId): Promise<void> {
    if (this.disposed || id === this.pending) return;
    this.pending = id;
    let effect: RackEffect;
    try {
      effect = await this.deps.build(id);
    } catch (error) {
      if (this.pending === id) this.pending = this.current.id;
      throw error;
    }
    if (this.disposed || this.pending !== id) {
      effect.dispose();
      return;
    }
    const t0 = this.deps.context.currentTime;
    const fade = this.deps.context.createGain();
    fade.gain.setValueAtTime(0, t0);
    fade.gain.linearRampToValueAtTime(1, t0 + FADE_S);
    const next: Slot = { id, effect, fade };
    this.plug(next);
    const former = this.current;
    this.current = next;
    holdAt(former.fade.gain, t0);
    former.fade.gain.linearRampToValueAtTime(0, t0 + FADE_S);
    this.retiring.add(former);
    this.deps.later(RETIRE_MS, () => {
      if (this.retiring.delete(former)) this.unplug(former);
    });
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.pending = null;
    for (const slot of this.retiring) this.unplug(slot);
    this.retiring.clear();
    this.unplug(this.current);
    this.input.disconnect();
    this.output.disconnect();
  }

  private plug(slot: Slot): void {
    this.input.connect(slot.effect.input);
    slot.effect.output.connect(slot.fade);
    slot.fade.connect(this.output);
  }

  private unplug(slot: Slot): void {
    this.input.disconnect(slot.effect.input);
    slot.effect.dispose();
    slot.fade.disconnect();
  }
}
