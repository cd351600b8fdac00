import { describe, expect, it } from 'vitest';
import { AudioEngine } from './engine.ts';
import { FakeContext, feeds, type FakeGain } from './testing/fakeAudio.ts';

function engine(canChooseOutput = true) {
  const ctx = new FakeContext();
  let made = 0;
  const e = new AudioEngine({
    createContext: () => {
      made++;
      return ctx;
    },
    canChooseOutput: () => canChooseOutput,
  });
  return { e, ctx, made: () => made };
}

const gainOf = (e: AudioEngine, name: 'voice' | 'soundboard' | 'monitor') =>
  (e.bus(name) as FakeGain).gain.value;

describe('AudioEngine', () => {
  it('makes one context on first use, with every bus feeding the master into the output', () => {
    const { e, ctx, made } = engine();
    expect(made()).toBe(0);
    for (const name of ['voice', 'soundboard', 'monitor'] as const)
      expect(feeds(e.bus(name), ctx.destination)).toBe(true);
    e.context();
    expect(made()).toBe(1);
  });

  it('deafening silences voices and soundboard but keeps hear-yourself, and undeafening restores the volumes', () => {
    const { e } = engine();
    e.setBusVolume('voice', 1.5);
    e.setBusVolume('monitor', 0.8);
    e.setDeafened(true);
    expect([gainOf(e, 'voice'), gainOf(e, 'soundboard'), gainOf(e, 'monitor')]).toEqual([
      0, 0, 0.8,
    ]);
    e.setBusVolume('voice', 0.5); // remembered, not heard, while deafened
    expect(gainOf(e, 'voice')).toBe(0);
    e.setDeafened(false);
    expect([gainOf(e, 'voice'), gainOf(e, 'soundboard'), gainOf(e, 'monitor')]).toEqual([
      0.5, 1, 0.8,
    ]);
  });

  it('a deafened flag set before the graph exists applies when it is made', () => {
    const { e } = engine();
    e.setDeafened(true);
    expect(gainOf(e, 'soundboard')).toBe(0);
    expect(gainOf(e, 'monitor')).toBe(1);
  });

  it.each([
    [2, 2],
    [2.5, 2],
    [0, 0],
    [-0.1, 0],
    [Number.NaN, 1],
  ])('a bus volume of %s is kept as %s', (asked, kept) => {
    const { e } = engine();
    e.setBusVolume('soundboard', asked);
    expect(e.busVolume('soundboard')).toBe(kept);
    expect(gainOf(e, 'soundboard')).toBe(kept);
  });

  it('glides gain changes from the current time with a 15 ms time constant', () => {
    const { e, ctx } = engine();
    e.context();
    ctx.currentTime = 4;
    e.setBusVolume('voice', 0.3);
    expect((e.bus('voice') as FakeGain).gain.changes.at(-1)).toEqual({
      target: 0.3,
      at: 4,
      timeConstant: 0.015,
    });
  });

  it('resumes only a suspended context', async () => {
    const { e, ctx } = engine();
    await e.resume();
    expect(ctx.resumes).toBe(1);
    expect(e.running()).toBe(true);
    await e.resume();
    expect(ctx.resumes).toBe(1);
  });

  it('tells about state changes until unsubscribed', () => {
    const { e, ctx } = engine();
    const seen: string[] = [];
    const off = e.onStateChange(() => seen.push(ctx.state));
    ctx.setState('running');
    off();
    ctx.setState('suspended');
    expect(seen).toEqual(['running']);
  });

  describe('output device', () => {
    it('answers true when routed, with the empty id for the system default', async () => {
      const { e, ctx } = engine();
      expect(await e.setOutputDevice('speakers')).toBe(true);
      expect(await e.setOutputDevice('')).toBe(true);
      expect(ctx.sinkIds).toEqual(['speakers', '']);
    });

    it('answers false when routing fails', async () => {
      const { e, ctx } = engine();
      ctx.failSink = true;
      expect(await e.setOutputDevice('gone')).toBe(false);
    });

    it('answers false without trying where the platform cannot choose', async () => {
      const { e, ctx } = engine(false);
      expect(e.canChooseOutput()).toBe(false);
      expect(await e.setOutputDevice('speakers')).toBe(false);
      expect(ctx.sinkIds).toEqual([]);
    });
  });
});
