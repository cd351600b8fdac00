import { describe, expect, it } from 'vitest';
import { AudioEngine } from './engine.ts';
import { RemoteAudio } from './remote.ts';
import { FakeContext, feeds, type FakeGain } from './testing/fakeAudio.ts';
import { FakeElement, fakeStream, fakeTrack } from './testing/media.ts';

function setup(refusePlay = false) {
  const ctx = new FakeContext();
  const engine = new AudioEngine({ createContext: () => ctx, canChooseOutput: () => true });
  const elements: FakeElement[] = [];
  const remote = new RemoteAudio({
    context: () => engine.context(),
    voiceBus: () => engine.bus('voice'),
    stream: fakeStream,
    element: () => {
      const el = new FakeElement(refusePlay);
      elements.push(el);
      return el;
    },
  });
  /** The gain a member's source feeds. */
  const gainOf = (index: number) =>
    [...ctx.sources[index]!.outputs].find((n) => n instanceof Object && 'gain' in n) as FakeGain;
  return { ctx, engine, remote, elements, gainOf };
}

describe('RemoteAudio', () => {
  it('feeds each member through its own gain into the voice bus, starting at the member volume', () => {
    const { ctx, engine, remote, gainOf } = setup();
    remote.add('ann', fakeTrack(), 1);
    remote.add('bob', fakeTrack(), 0.4);
    expect(feeds(ctx.sources[0]!, engine.bus('voice'))).toBe(true);
    expect(gainOf(1).gain.value).toBe(0.4);
  });

  it('a volume of 0 silences only that member', () => {
    const { engine, remote, gainOf } = setup();
    remote.add('ann', fakeTrack(), 1);
    remote.add('bob', fakeTrack(), 1);
    remote.setVolume('bob', 0);
    expect(gainOf(0).gain.value).toBe(1);
    expect(gainOf(1).gain.value).toBe(0);
    expect((engine.bus('voice') as FakeGain).gain.value).toBe(1);
    expect(gainOf(1).gain.changes.at(-1)?.timeConstant).toBe(0.02);
  });

  it('binds each track to a muted playback element that is started at once', () => {
    const { remote, elements } = setup();
    remote.add('ann', fakeTrack(), 1);
    expect(elements[0]).toMatchObject({ muted: true, playing: true });
    expect(elements[0]!.srcObject).not.toBeNull();
  });

  it('keeps the member when the element refuses to play', async () => {
    const { remote } = setup(true);
    remote.add('ann', fakeTrack(), 1);
    await Promise.resolve();
    expect(remote.has('ann')).toBe(true);
  });

  it('the end of an older track leaves the newer one of that member playing', () => {
    const { remote, elements } = setup();
    const older = fakeTrack();
    remote.add('ann', older, 1);
    remote.add('ann', fakeTrack(), 1);
    expect(elements[0]!.playing).toBe(false); // replaced
    remote.remove('ann', older.id);
    expect(remote.has('ann')).toBe(true);
    expect(elements[1]!.playing).toBe(true);
  });

  it('removes a member on its own track id and on leaving', () => {
    const { remote, ctx } = setup();
    const t = fakeTrack();
    remote.add('ann', t, 1);
    remote.add('bob', fakeTrack(), 1);
    remote.remove('ann', t.id);
    remote.remove('bob');
    expect(remote.has('ann') || remote.has('bob')).toBe(false);
    expect(ctx.sources.every((s) => s.disconnected)).toBe(true);
  });

  it('reads each member level from its tap', () => {
    const { remote, ctx } = setup();
    remote.add('ann', fakeTrack(), 0); // turned down locally, still measured
    remote.add('bob', fakeTrack(), 1);
    ctx.sources[0]!.signal = 0.1;
    expect(remote.levels()).toEqual([
      ['ann', expect.closeTo(-20, 5)],
      ['bob', -100],
    ]);
  });

  it('routes present and later elements to the chosen output', () => {
    const { remote, elements } = setup();
    remote.add('ann', fakeTrack(), 1);
    remote.setOutputDevice('headset');
    remote.add('bob', fakeTrack(), 1);
    expect(elements.map((e) => e.sinkId)).toEqual(['headset', 'headset']);
  });
});
