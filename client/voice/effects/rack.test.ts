import { describe, expect, it } from 'vitest';
import type { EffectId } from '../settings.ts';
import { EffectRack, FADE_S, RETIRE_MS, type RackEffect, type RackParam } from './rack.ts';

// The rack on a recorded graph: a signal is "heard" at the output when a path of connections
// leads there from the input, and each path's level follows the fade gains' automation.

type Event = { kind: 'set' | 'ramp'; value: number; time: number };

const clock = { currentTime: 10 };

class Param implements RackParam {
  events: Event[] = [];
  constructor(private readonly initial = 1) {}
  /** What the platform reports: the value at the present time. */
  get value() {
    return this.at(clock.currentTime);
  }
  set value(v: number) {
    this.events = [{ kind: 'set', value: v, time: -Infinity }];
  }
  setValueAtTime(value: number, time: number) {
    this.events.push({ kind: 'set', value, time });
  }
  linearRampToValueAtTime(value: number, time: number) {
    this.events.push({ kind: 'ramp', value, time });
  }
  cancelScheduledValues(time: number) {
    this.events = this.events.filter((e) => e.time < time);
  }
  /** The value at `time` from the recorded automation, as the platform would play it. */
  at(time: number): number {
    let value = this.initial;
    let from = { value, time: -Infinity };
    for (const e of this.events) {
      if (e.time <= time) {
        value = e.value;
        from = { value, time: e.time };
      } else {
        if (e.kind === 'ramp' && Number.isFinite(from.time))
          return from.value + ((e.value - from.value) * (time - from.time)) / (e.time - from.time);
        break;
      }
    }
    return value;
  }
}

class Node {
  readonly outs = new Set<Node>();
  constructor(readonly name: string) {}
  connect(destination: Node) {
    this.outs.add(destination);
    return destination;
  }
  disconnect(destination?: Node) {
    if (destination) this.outs.delete(destination);
    else this.outs.clear();
  }
}

class Gain extends Node {
  readonly gain = new Param(1);
}

class Context {
  get currentTime() {
    return clock.currentTime;
  }
  set currentTime(t: number) {
    clock.currentTime = t;
  }
  createGain() {
    return new Gain('gain');
  }
}

/** The level from `from` to `to` at `time`: the sum over paths of the product of their gains. */
function level(from: Node, to: Node, time: number, seen = new Set<Node>()): number {
  if (from === to) return 1;
  if (seen.has(from)) return 0;
  const own = from instanceof Gain ? from.gain.at(time) : 1;
  let sum = 0;
  for (const next of from.outs) sum += level(next, to, time, new Set([...seen, from]));
  return own * sum;
}

class FakeEffect implements RackEffect {
  readonly input = new Node('in');
  readonly output: Node;
  disposed = false;
  constructor(readonly id: EffectId) {
    this.output = this.input.connect(new Node(`${id}-out`));
  }
  dispose() {
    this.disposed = true;
    this.input.disconnect();
  }
}

function harness() {
  clock.currentTime = 10;
  const context = new Context();
  const built: FakeEffect[] = [];
  const waiting = new Map<EffectId, { resolve: () => void; reject: (e: Error) => void }>();
  const later: { ms: number; run: () => void }[] = [];
  let hold = false;
  const failing = new Set<EffectId>();
  const rack = new EffectRack({
    context,
    build: (id) =>
      new Promise<RackEffect>((resolve, reject) => {
        const finish = () => {
          if (failing.has(id)) return reject(new Error('the pitch shifter cannot be made'));
          const effect = new FakeEffect(id);
          built.push(effect);
          resolve(effect);
        };
        if (hold) waiting.set(id, { resolve: finish, reject });
        else finish();
      }),
    later: (ms, run) => void later.push({ ms, run }),
  });
  const input = rack.input as unknown as Node;
  const output = rack.output as unknown as Node;
  /** How loud each built effect is at the rack's output at `time`, and the untouched voice. */
  const mix = (time: number) => {
    const through = [...input.outs].filter((n) => !built.some((e) => e.input === n));
    return {
      effects: built.map((e) => (input.outs.has(e.input) ? level(e.output, output, time) : 0)),
      through: through.reduce((s, n) => s + level(n, output, time), 0),
    };
  };
  return {
    context,
    rack,
    built,
    later,
    mix,
    failing,
    holdBuilds: () => (hold = true),
    release: (id: EffectId) => waiting.get(id)!.resolve(),
    runLater: () => later.splice(0).forEach((l) => l.run()),
  };
}

describe('EffectRack', () => {
  it('passes the voice unchanged until an effect is current', () => {
    const h = harness();
    expect(h.rack.id).toBe('none');
    expect(h.mix(10).through).toBe(1);
  });

  it('cross-fades over 80 ms: both play while one rises and the other falls', async () => {
    const h = harness();
    await h.rack.set('helium');
    h.runLater();
    h.context.currentTime = 20;
    await h.rack.set('echo');
    const [helium, echo] = h.built;
    expect(h.rack.id).toBe('echo');
    const at = (dt: number) => h.mix(20 + dt).effects;
    expect(at(0)).toEqual([1, 0]);
    expect(at(FADE_S / 2)[0]).toBeCloseTo(0.5);
    expect(at(FADE_S / 2)[1]).toBeCloseTo(0.5);
    expect(at(FADE_S)).toEqual([0, 1]);
    // Together always the full voice: no gap during the switch.
    for (const dt of [0.01, 0.03, 0.07]) expect(at(dt)[0]! + at(dt)[1]!).toBeCloseTo(1);
    // The former effect goes 200 ms later, not before.
    expect(helium!.disposed).toBe(false);
    expect(h.later.map((l) => l.ms)).toEqual([RETIRE_MS]);
    h.runLater();
    expect(helium!.disposed).toBe(true);
    expect(echo!.disposed).toBe(false);
    expect(h.mix(21)).toEqual({ effects: [0, 1], through: 0 });
  });

  it('fades the former effect from the level it has when a switch comes mid-fade', async () => {
    const h = harness();
    await h.rack.set('robot');
    h.context.currentTime = 10 + FADE_S / 4; // robot is a quarter in
    await h.rack.set('reus');
    const t = h.context.currentTime;
    expect(h.mix(t).effects[0]).toBeCloseTo(0.25);
    expect(h.mix(t + FADE_S / 2).effects[0]).toBeCloseTo(0.125);
    expect(h.mix(t + FADE_S).effects[0]).toBe(0);
  });

  it('does nothing when the same effect is chosen twice', async () => {
    const h = harness();
    await h.rack.set('geit');
    await h.rack.set('geit');
    expect(h.built.map((e) => e.id)).toEqual(['geit']);
  });

  it('makes only the last choice current when a build is overtaken', async () => {
    const h = harness();
    h.holdBuilds();
    const helium = h.rack.set('helium');
    const reus = h.rack.set('reus');
    h.release('reus');
    await reus;
    h.release('helium'); // completes later
    await helium;
    expect(h.rack.id).toBe('reus');
    expect(h.built.map((e) => [e.id, e.disposed])).toEqual([
      ['reus', false],
      ['helium', true],
    ]);
    expect(h.mix(11).effects).toEqual([1, 0]);
  });

  it('keeps the current effect playing when a build fails, and tries again next time', async () => {
    const h = harness();
    await h.rack.set('telefoon');
    h.failing.add('helium');
    await expect(h.rack.set('helium')).rejects.toThrow(/pitch shifter/);
    expect(h.rack.id).toBe('telefoon');
    expect(h.mix(11).effects).toEqual([1]);
    h.failing.delete('helium');
    await h.rack.set('helium');
    expect(h.rack.id).toBe('helium');
  });

  it('leaves the voice audible and unchanged when the first effect fails to build', async () => {
    const h = harness();
    h.failing.add('reus');
    await expect(h.rack.set('reus')).rejects.toThrow();
    expect(h.rack.id).toBe('none');
    expect(h.mix(11).through).toBe(1);
  });

  it('disposes every effect at once and is silent after', async () => {
    const h = harness();
    await h.rack.set('helium');
    await h.rack.set('echo');
    h.rack.dispose();
    expect(h.built.every((e) => e.disposed)).toBe(true);
    expect((h.rack.input as unknown as Node).outs.size).toBe(0);
    expect((h.rack.output as unknown as Node).outs.size).toBe(0);
    await h.rack.set('robot');
    expect(h.built).toHaveLength(2);
  });
});
