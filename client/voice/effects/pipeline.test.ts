import { describe, expect, it, vi } from 'vitest';
import type { MicConfig } from '../mic.ts';
import {
  EFFECT_UNAVAILABLE,
  EffectUnavailableError,
  openPipeline,
  type PipelineDeps,
} from '../pipeline/pipeline.ts';
import {
  FakeContext,
  FakeGate,
  FakeNode,
  FakeStream,
  reaches,
} from '../pipeline/testing/fakeGraph.ts';
import type { EffectId } from '../settings.ts';
import { EffectRack, type RackContext } from './rack.ts';

// The real rack in the microphone pipeline: an effect that cannot be built never silences
// the voice, neither when the pipeline opens nor on a later change.

const BASE: MicConfig = {
  deviceId: null,
  quality: 'studio',
  noiseFilter: 'off',
  effect: 'none',
  pushToTalk: false,
  thresholdDb: -48,
  open: true,
  monitor: false,
};

function harness(failing: ReadonlySet<EffectId>) {
  const ctx = new FakeContext();
  const logs: string[] = [];
  const builds: EffectId[] = [];
  const rackContext: RackContext = {
    get currentTime() {
      return ctx.currentTime;
    },
    createGain: () => {
      const g = ctx.createGain();
      Object.assign(g.gain, { linearRampToValueAtTime: () => {} });
      return g as unknown as ReturnType<RackContext['createGain']>;
    },
  };
  const deps: PipelineDeps = {
    context: ctx,
    monitorBus: new FakeNode('monitor'),
    devices: {
      getUserMedia: vi.fn(async () => new FakeStream('mic') as unknown as MediaStream),
    },
    createGate: () => Promise.resolve(new FakeGate()),
    createSuppressor: () => Promise.reject(new Error('not used')),
    createEffectRack: () =>
      new EffectRack({
        context: rackContext,
        build: (id) => {
          builds.push(id);
          if (failing.has(id)) return Promise.reject(new Error('the pitch shifter cannot be made'));
          const node = new FakeNode(id);
          return Promise.resolve({ input: node, output: node, dispose: () => node.disconnect() });
        },
        later: (_ms, run) => run(),
      }),
    wait: () => Promise.resolve(),
    log: (message) => logs.push(message),
  };
  const audible = () =>
    ctx.destinations.some((d) =>
      reaches(
        ctx.sources.find((s) => s.outs.size > 0)!,
        d,
      ),
    );
  return { ctx, deps, logs, builds, audible };
}

describe('an effect that cannot be built', () => {
  it('still opens the pipeline and sends the voice unchanged', async () => {
    const h = harness(new Set(['helium']));
    const mic = await openPipeline(h.deps, { ...BASE, effect: 'helium' }, () => {});
    expect(h.logs).toContain(EFFECT_UNAVAILABLE);
    expect(h.audible()).toBe(true);
    // The next change tries the same effect again and reports it.
    await expect(mic.configure({ ...BASE, effect: 'helium' })).rejects.toBeInstanceOf(
      EffectUnavailableError,
    );
    expect(h.builds).toEqual(['helium', 'helium']);
    expect(h.audible()).toBe(true);
  });

  it('keeps the effect before it playing, and the queue goes on', async () => {
    const h = harness(new Set(['reus']));
    const mic = await openPipeline(h.deps, { ...BASE, effect: 'echo' }, () => {});
    await expect(mic.configure({ ...BASE, effect: 'reus' })).rejects.toThrow(EFFECT_UNAVAILABLE);
    await mic.configure({ ...BASE, effect: 'robot', thresholdDb: -30 });
    expect(h.builds).toEqual(['echo', 'reus', 'robot']);
    expect(h.audible()).toBe(true);
  });

  it('changes no capture when only the effect changes', async () => {
    const h = harness(new Set());
    const mic = await openPipeline(h.deps, BASE, () => {});
    await mic.configure({ ...BASE, effect: 'megafoon' });
    await mic.configure({ ...BASE, effect: 'kathedraal' });
    expect(h.ctx.sources).toHaveLength(1);
    expect(h.audible()).toBe(true);
  });
});
