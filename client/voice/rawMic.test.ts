import { describe, expect, it, vi } from 'vitest';
import { FakeGain } from './testing/fakeAudio.ts';
import { DEFAULT_SETTINGS } from './settings.ts';
import { micConfig, NO_DEVICES, type MicConfig } from './mic.ts';
import { openRawMic, type RawMicContext } from './rawMic.ts';

// The plain microphone path over a stand-in audio graph and capture.

class Track {
  stopped = false;
  listeners: Array<() => void> = [];
  constructor(readonly id: string) {}
  stop() {
    this.stopped = true;
  }
  addEventListener(_t: 'ended', l: () => void) {
    this.listeners.push(l);
  }
}
const stream = (t: Track) =>
  ({ getTracks: () => [t], getAudioTracks: () => [t] }) as unknown as MediaStream;

function setup(fail: (constraints: MediaStreamConstraints) => unknown = () => null) {
  const outputs: Array<{ channelCount: number; track: Track }> = [];
  const asked: MediaStreamConstraints[] = [];
  const captured: Track[] = [];
  let signal = 0;
  const ctx: RawMicContext = {
    currentTime: 0,
    createGain: () => new FakeGain(),
    createAnalyser: () =>
      ({
        fftSize: 0,
        connect() {},
        disconnect() {},
        getFloatTimeDomainData: (a: Float32Array) => a.fill(signal),
      }) as never,
    createMediaStreamSource: () => ({ connect() {}, disconnect() {} }),
    createMediaStreamDestination: (o) => {
      const track = new Track(`out-${outputs.length}`);
      outputs.push({ channelCount: o.channelCount, track });
      return { connect() {}, disconnect() {}, stream: stream(track) };
    },
  };
  const devices = {
    getUserMedia: vi.fn(async (c: MediaStreamConstraints) => {
      asked.push(c);
      const error = fail(c);
      if (error) throw error;
      const t = new Track(`cap-${captured.length}`);
      captured.push(t);
      return stream(t);
    }),
  };
  const monitor = new FakeGain();
  return {
    deps: { context: () => ctx, monitorBus: () => monitor, devices },
    outputs,
    asked,
    captured,
    setSignal: (v: number) => (signal = v),
  };
}

const config = (over: Partial<MicConfig> = {}): MicConfig => ({
  ...micConfig({
    settings: DEFAULT_SETTINGS,
    devices: NO_DEVICES,
    muted: false,
    deafened: false,
    pushToTalkHeld: false,
    monitor: false,
    testing: false,
  }),
  ...over,
});

describe('the plain microphone path', () => {
  it('captures with the profile’s settings and makes a track with its channel count', async () => {
    const t = setup();
    const mic = await openRawMic(t.deps, config({ quality: 'spraak', deviceId: 'mic-1' }));
    expect(t.asked[0]!.audio).toMatchObject({
      echoCancellation: true,
      noiseSuppression: false,
      autoGainControl: false,
      channelCount: { ideal: 1 },
      deviceId: { exact: 'mic-1' },
    });
    expect(t.outputs.map((o) => o.channelCount)).toEqual([1]);
    expect(mic.track).toBe(t.outputs[0]!.track);

    // Stereo: a new capture without echo cancellation and a new two-channel track.
    await mic.configure(config({ quality: 'studio', deviceId: 'mic-1' }));
    expect(t.asked[1]!.audio).toMatchObject({
      echoCancellation: false,
      channelCount: { ideal: 2 },
    });
    expect(t.captured[0]!.stopped).toBe(true);
    expect(t.outputs.map((o) => o.channelCount)).toEqual([1, 2]);
    expect(t.outputs[0]!.track.stopped).toBe(true);
    expect(mic.track).toBe(t.outputs[1]!.track);

    // Only opening and closing: no new capture, the same track.
    await mic.configure(config({ quality: 'studio', deviceId: 'mic-1', open: false }));
    expect(t.asked).toHaveLength(2);
    expect(mic.track).toBe(t.outputs[1]!.track);
  });

  it('falls back to the default device when the chosen one is missing', async () => {
    const t = setup((c) =>
      (c.audio as MediaTrackConstraints).deviceId ? new DOMException('x', 'NotFoundError') : null,
    );
    const mic = await openRawMic(t.deps, config({ deviceId: 'weg' }));
    expect(mic.fellBack).toBe(true);
  });

  it('passes a refused capture on as its problem and leaves nothing running', async () => {
    const t = setup(() => new DOMException('x', 'NotAllowedError'));
    await expect(openRawMic(t.deps, config())).rejects.toMatchObject({ problem: 'denied' });
  });

  it('reads levels from its taps, and tells when the captured device goes', async () => {
    const t = setup();
    const mic = await openRawMic(t.deps, config());
    t.setSignal(0.1);
    expect(mic.inputLevelDb()).toBeCloseTo(-20, 5);
    const lost = vi.fn();
    mic.onLost(lost);
    for (const l of t.captured[0]!.listeners) l();
    expect(lost).toHaveBeenCalledTimes(1);
    mic.stop();
    expect(t.captured[0]!.stopped).toBe(true);
    expect(mic.inputLevelDb()).toBe(-100);
  });
});
