import { describe, expect, it, vi } from 'vitest';
import type { MicConfig } from '../mic.ts';
import {
  GATE_UNAVAILABLE,
  NOISE_UNAVAILABLE,
  openPipeline,
  type MicPipeline,
  type PipelineDeps,
} from './pipeline.ts';
import {
  FakeContext,
  FakeGain,
  FakeGate,
  FakeNode,
  FakeRack,
  FakeStream,
  FakeSuppressor,
  reaches,
} from './testing/fakeGraph.ts';

const BASE: MicConfig = {
  deviceId: null,
  quality: 'spraak',
  noiseFilter: 'off',
  effect: 'none',
  pushToTalk: false,
  thresholdDb: -48,
  open: true,
  monitor: false,
};

const named = (name: string) => Object.assign(new Error(name), { name });

function harness(options: { gate?: boolean; suppressorFails?: boolean } = {}) {
  const ctx = new FakeContext();
  const monitorBus = new FakeNode('monitor');
  const gate = new FakeGate();
  const rack = new FakeRack();
  const suppressors: FakeSuppressor[] = [];
  const logs: string[] = [];
  const streams: FakeStream[] = [];
  const failures: Error[] = [];
  let holdWait: Promise<void> | null = null;
  const waits: number[] = [];
  const getUserMedia = vi.fn(async (constraints: MediaStreamConstraints) => {
    await Promise.resolve();
    const failure = failures.shift();
    if (failure) throw failure;
    const stream = new FakeStream(
      JSON.stringify((constraints.audio as MediaTrackConstraints).deviceId ?? 'default'),
    );
    streams.push(stream);
    return stream as unknown as MediaStream;
  });
  const noiseLost = vi.fn();
  const deps: PipelineDeps = {
    context: ctx,
    monitorBus,
    devices: { getUserMedia },
    createGate: () =>
      options.gate === false ? Promise.reject(new Error('no worklet')) : Promise.resolve(gate),
    createSuppressor: (mode, channels, onError) => {
      if (options.suppressorFails) return Promise.reject(new Error('no wasm'));
      const s = new FakeSuppressor(mode, channels, onError);
      suppressors.push(s);
      return Promise.resolve(s);
    },
    createEffectRack: () => rack,
    wait: (ms) => {
      waits.push(ms);
      return holdWait ?? Promise.resolve();
    },
    log: (message) => logs.push(message),
  };
  const h = {
    ctx,
    monitorBus,
    gate,
    rack,
    suppressors,
    logs,
    streams,
    failures,
    waits,
    getUserMedia,
    noiseLost,
    open: async (config: Partial<MicConfig> = {}) =>
      (await openPipeline(deps, { ...BASE, ...config }, noiseLost)) as MicPipeline,
    holdWaits() {
      let release!: () => void;
      holdWait = new Promise((r) => (release = r));
      return () => {
        holdWait = null;
        release();
      };
    },
    /** The gain the current capture feeds. */
    captureGain: () => ctx.sources.at(-1)!.outs.values().next().value as FakeGain,
    sendGain: () =>
      [...rack.output.outs].find((n) => ctx.destinations.some((d) => n.outs.has(d))) as FakeGain,
    monitorGain: () => [...rack.output.outs].find((n) => n.outs.has(monitorBus)) as FakeGain,
    liveSource: () => ctx.sources.find((s) => s.outs.size > 0),
    liveOutput: () => ctx.destinations.find((d) => reaches(ctx.sources.at(-1)!, d)),
  };
  return h;
}

describe('opening', () => {
  it('sends the captured voice through the gate, the compressor and the effects to the track', async () => {
    const h = harness();
    const mic = await h.open();
    const source = h.ctx.sources[0]!;
    expect(reaches(source, h.gate)).toBe(true);
    expect(reaches(h.gate, h.ctx.compressor!)).toBe(true);
    expect(reaches(h.ctx.compressor!, h.rack.input)).toBe(true);
    expect(reaches(h.rack.output, h.ctx.destinations[0]!)).toBe(true);
    expect(mic.track).toBe(h.ctx.destinations[0]!.track);
    expect(h.ctx.destinations[0]!).toMatchObject({ channelCount: 1, channelCountMode: 'explicit' });
    // The taps: the input before the gate, the sent level after the send gain.
    const [inputTap, sentTap] = h.ctx.analysers;
    expect(reaches(source, inputTap!) && !reaches(h.gate, inputTap!)).toBe(true);
    expect(h.sendGain().outs.has(sentTap!)).toBe(true);
    expect(inputTap!.fftSize).toBe(1024);
    expect(h.captureGain().gain.last()).toEqual({ target: 1, time: 1, timeConstant: 0.004 });
    expect(h.gate.messages).toEqual([]);
  });

  it('stays usable without the gate processor, sending whenever the send path is open', async () => {
    const h = harness({ gate: false });
    await h.open();
    expect(h.logs).toEqual([GATE_UNAVAILABLE]);
    expect(reaches(h.ctx.sources[0]!, h.ctx.destinations[0]!)).toBe(true);
    expect(h.captureGain().channelCount).toBe(1);
  });

  it('stops everything and passes the failure on when the first capture fails', async () => {
    const h = harness();
    h.failures.push(named('NotAllowedError'));
    await expect(h.open()).rejects.toMatchObject({ problem: 'denied' });
    expect(h.gate.messages).toEqual(['stop']);
    expect(h.ctx.destinations[0]!.track.stopped).toBe(true);
  });
});

describe('configuring', () => {
  it('glides the send gain (8 ms) and the monitor gain (16 ms) at once', async () => {
    const h = harness();
    const mic = await h.open({ open: false, monitor: true });
    expect(h.sendGain().gain.last()).toMatchObject({ target: 0, timeConstant: 0.008 });
    expect(h.monitorGain().gain.last()).toMatchObject({ target: 1, timeConstant: 0.016 });
    h.ctx.currentTime = 5;
    const done = mic.configure({ ...BASE, open: true, monitor: false });
    // Before the queued reconfiguration has run.
    expect(h.sendGain().gain.last()).toEqual({ target: 1, time: 5, timeConstant: 0.008 });
    expect(h.monitorGain().gain.last()).toEqual({ target: 0, time: 5, timeConstant: 0.016 });
    await done;
  });

  it('plays hear-yourself from after the effects, also while the send path is closed', async () => {
    const h = harness();
    await h.open({ open: false, monitor: true });
    expect(reaches(h.rack.output, h.monitorBus)).toBe(true);
    expect(reaches(h.sendGain(), h.monitorBus)).toBe(false);
  });

  it.each([
    { change: { effect: 'robot' } },
    { change: { thresholdDb: -30 } },
    { change: { open: false } },
    { change: { monitor: true } },
    { change: { pushToTalk: true } },
  ] as { change: Partial<MicConfig> }[])('$change makes no new capture', async ({ change }) => {
    const h = harness();
    const mic = await h.open();
    const track = mic.track;
    await mic.configure({ ...BASE, ...change });
    expect(h.getUserMedia).toHaveBeenCalledTimes(1);
    expect(mic.track).toBe(track);
  });

  it('passes the threshold and push-to-talk to the gate and the effect to the rack', async () => {
    const h = harness();
    const mic = await h.open({ thresholdDb: -40 });
    h.ctx.currentTime = 3;
    await mic.configure({ ...BASE, thresholdDb: -55, pushToTalk: true, effect: 'helium' });
    expect(h.gate.threshold.sets.at(-1)).toEqual({ value: -55, time: 3 });
    expect(h.gate.bypass.sets.at(-1)).toEqual({ value: 1, time: 3 });
    expect(h.rack.effects).toEqual(['none', 'helium']);
  });

  it('closes the send path in 8 ms when the push-to-talk key is released', async () => {
    const h = harness();
    const mic = await h.open({ pushToTalk: true, open: true });
    await mic.configure({ ...BASE, pushToTalk: true, open: false });
    expect(h.sendGain().gain.last()).toMatchObject({ target: 0, timeConstant: 0.008 });
    expect(h.gate.bypass.sets.at(-1)?.value).toBe(1);
  });

  it('switching spraak to studio makes a new stereo capture and a new two-channel track', async () => {
    const h = harness();
    const mic = await h.open();
    const first = mic.track;
    await mic.configure({ ...BASE, quality: 'studio' });
    expect(h.getUserMedia).toHaveBeenCalledTimes(2);
    expect(mic.track).not.toBe(first);
    expect((first as unknown as { stopped: boolean }).stopped).toBe(true);
    expect(h.ctx.destinations[1]!.channelCount).toBe(2);
    expect(reaches(h.ctx.sources[1]!, h.ctx.destinations[1]!)).toBe(true);
    expect(reaches(h.ctx.sources[1]!, h.ctx.destinations[0]!)).toBe(false);
    expect(h.captureGain().channelCount).toBe(2);
    expect(h.gate.messages).toEqual(['new-capture']);
    // No compressor outside the speech profile.
    expect(reaches(h.gate, h.ctx.compressor!)).toBe(false);
    expect(reaches(h.gate, h.rack.input)).toBe(true);
    expect(h.streams[0]!.tracks[0]!.stopped).toBe(true);
  });

  it('captures studio in mono when there is no gate to choose a live side', async () => {
    const h = harness({ gate: false });
    await h.open({ quality: 'studio' });
    expect(h.captureGain().channelCount).toBe(1);
    expect(h.ctx.destinations.at(-1)!.channelCount).toBe(2);
  });

  it('fades the old device out and waits 12 ms before the new one is connected', async () => {
    const h = harness();
    const mic = await h.open({ deviceId: 'a' });
    const gain = h.captureGain();
    const release = h.holdWaits();
    const switching = mic.configure({ ...BASE, deviceId: 'b' });
    await vi.waitFor(() => expect(h.waits).toEqual([12]));
    expect(gain.gain.last()).toMatchObject({ target: 0, timeConstant: 0.004 });
    expect(h.liveSource()).toBe(h.ctx.sources[0]);
    expect(h.streams[0]!.tracks[0]!.stopped).toBe(false);
    release();
    await switching;
    expect(h.liveSource()).toBe(h.ctx.sources[1]);
    expect(h.streams[0]!.tracks[0]!.stopped).toBe(true);
    expect(gain.gain.last()).toMatchObject({ target: 1, timeConstant: 0.004 });
  });

  it('falls back to the default device for a missing one and says so', async () => {
    const h = harness();
    h.failures.push(named('NotFoundError'));
    const mic = await h.open({ deviceId: 'gone' });
    expect(mic.fellBack).toBe(true);
    await mic.configure({ ...BASE, deviceId: 'there' });
    expect(mic.fellBack).toBe(false);
  });

  it('keeps the previous capture when a new one fails, and the queue goes on', async () => {
    const h = harness();
    const mic = await h.open();
    h.failures.push(named('NotReadableError'));
    await expect(mic.configure({ ...BASE, deviceId: 'x' })).rejects.toMatchObject({
      problem: 'busy',
    });
    expect(h.liveSource()).toBe(h.ctx.sources[0]);
    expect(h.streams[0]!.tracks[0]!.stopped).toBe(false);
    await mic.configure({ ...BASE, deviceId: 'y' });
    expect(h.liveSource()).toBe(h.ctx.sources[1]);
  });

  it('runs reconfigurations one at a time, in order', async () => {
    const h = harness();
    const mic = await h.open();
    const release = h.holdWaits();
    const first = mic.configure({ ...BASE, deviceId: 'a' });
    const second = mic.configure({ ...BASE, deviceId: 'b', effect: 'echo' });
    await vi.waitFor(() => expect(h.waits).toHaveLength(1));
    expect(h.getUserMedia).toHaveBeenCalledTimes(2);
    release();
    await Promise.all([first, second]);
    expect(h.getUserMedia).toHaveBeenCalledTimes(3);
    expect(h.liveSource()!.stream.tracks[0]!.label).toContain('"b"');
    expect(h.rack.effects.at(-1)).toBe('echo');
  });

  it('recaptures the same device when asked to', async () => {
    const h = harness();
    const mic = await h.open();
    await mic.configure(BASE, { recapture: true });
    expect(h.getUserMedia).toHaveBeenCalledTimes(2);
    expect(h.gate.messages).toEqual(['new-capture']);
  });
});

describe('noise suppression', () => {
  it('puts the suppressor of the mode between the capture and the gate, for the capture channels', async () => {
    const h = harness();
    const mic = await h.open({ quality: 'studio', noiseFilter: 'rnnoise' });
    const [rn] = h.suppressors;
    expect(rn).toMatchObject({ mode: 'rnnoise', channels: 2 });
    expect(h.captureGain().outs).toEqual(new Set([rn!.node]));
    expect(reaches(rn!.node, h.gate)).toBe(true);
    await mic.configure({ ...BASE, quality: 'studio', noiseFilter: 'speex' });
    expect(rn!.destroyed).toBe(true);
    expect(h.suppressors[1]!.mode).toBe('speex');
    await mic.configure({ ...BASE, quality: 'studio', noiseFilter: 'off' });
    expect(h.suppressors[1]!.destroyed).toBe(true);
    expect(h.captureGain().outs.has(h.suppressors[1]!.node)).toBe(false);
    expect(reaches(h.captureGain(), h.gate)).toBe(true);
  });

  it('goes on without suppression when making it fails, and tells', async () => {
    const h = harness({ suppressorFails: true });
    await h.open({ noiseFilter: 'speex' });
    expect(h.logs).toEqual([NOISE_UNAVAILABLE]);
    expect(h.noiseLost).toHaveBeenCalledTimes(1);
    expect(reaches(h.captureGain(), h.gate)).toBe(true);
  });

  it('removes a suppressor that fails while running; a replaced one is ignored', async () => {
    const h = harness();
    const mic = await h.open({ noiseFilter: 'rnnoise' });
    await mic.configure({ ...BASE, noiseFilter: 'speex' });
    const [old, current] = h.suppressors;
    old!.fail(new Error('late'));
    expect(h.noiseLost).not.toHaveBeenCalled();
    current!.fail(new Error('wasm trap'));
    expect(h.noiseLost).toHaveBeenCalledTimes(1);
    expect(current!.destroyed).toBe(true);
    expect(h.captureGain().outs.has(current!.node)).toBe(false);
    expect(reaches(h.captureGain(), h.ctx.destinations[0]!)).toBe(true);
  });
});

describe('losing and stopping', () => {
  it('tells when the current capture ends, not when a replaced one does', async () => {
    const h = harness();
    const mic = await h.open({ deviceId: 'a' });
    const lost = vi.fn();
    mic.onLost(lost);
    await mic.configure({ ...BASE, deviceId: 'b' });
    h.streams[0]!.tracks[0]!.end();
    expect(lost).not.toHaveBeenCalled();
    h.streams[1]!.tracks[0]!.end();
    expect(lost).toHaveBeenCalledTimes(1);
  });

  it('releases everything on stop and ignores later configurations', async () => {
    const h = harness();
    const mic = await h.open({ noiseFilter: 'rnnoise' });
    const lost = vi.fn();
    mic.onLost(lost);
    mic.stop();
    expect(h.streams[0]!.tracks[0]!.stopped).toBe(true);
    expect(h.gate.messages).toEqual(['stop']);
    expect(h.suppressors[0]!.destroyed).toBe(true);
    expect(h.rack.disposed).toBe(true);
    expect(h.ctx.destinations[0]!.track.stopped).toBe(true);
    expect(reaches(h.ctx.sources[0]!, h.gate)).toBe(false);
    h.streams[0]!.tracks[0]!.end();
    expect(lost).not.toHaveBeenCalled();
    await mic.configure({ ...BASE, deviceId: 'new' });
    expect(h.getUserMedia).toHaveBeenCalledTimes(1);
  });

  it('drops a capture that arrives after the stop', async () => {
    const h = harness();
    const mic = await h.open();
    const release = h.holdWaits();
    const switching = mic.configure({ ...BASE, deviceId: 'b' });
    await vi.waitFor(() => expect(h.waits).toHaveLength(1));
    mic.stop();
    release();
    await switching;
    expect(h.streams[1]!.tracks[0]!.stopped).toBe(true);
    expect(h.ctx.sources).toHaveLength(1);
  });
});

describe('level taps', () => {
  it('read the last 1024 samples at the input and the sent tap', async () => {
    const h = harness();
    const mic = await h.open();
    const [input, sent] = h.ctx.analysers;
    input!.data = Array.from({ length: 1024 }, (_, i) => (i % 2 ? 0.1 : -0.1));
    expect(mic.inputLevelDb()).toBeCloseTo(-20, 6);
    expect(mic.sentLevelDb()).toBe(-100);
    sent!.data = [1];
    expect(mic.sentLevelDb()).toBeCloseTo(20 * Math.log10(Math.sqrt(1 / 1024)), 6);
  });
});
