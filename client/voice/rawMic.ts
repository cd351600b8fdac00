import type { GainNodeLike } from './audioGraph.ts';
import { approach } from './engine.ts';
import { levelDb } from './level.ts';
import type { MicConfig, MicPath } from './mic.ts';
import { captureStream, micProfile, type CaptureDevices } from './pipeline/capture.ts';

// A plain microphone path: the captured device, a send gain for mute and
// push-to-talk, hear-yourself, and the two level taps. No noise suppression,
// gate, compressor or effects; it serves until the processed pipeline is plugged.

const TAP_SAMPLES = 1024;
const SEND_TIME_CONSTANT_S = 0.008;
const MONITOR_TIME_CONSTANT_S = 0.016;

interface NodeLike {
  connect(destination: never): unknown;
  disconnect(): void;
}
interface Analyser extends NodeLike {
  fftSize: number;
  getFloatTimeDomainData(array: Float32Array<ArrayBuffer>): void;
}
interface Destination extends NodeLike {
  readonly stream: MediaStream;
}

/** The parts of the audio context the plain path uses. */
export interface RawMicContext {
  readonly currentTime: number;
  createGain(): GainNodeLike;
  createAnalyser(): Analyser;
  createMediaStreamSource(stream: MediaStream): NodeLike;
  createMediaStreamDestination(options: {
    channelCount: number;
    channelCountMode: 'explicit';
    channelInterpretation: 'speakers';
  }): Destination;
}

export interface RawMicDeps {
  context: () => RawMicContext;
  monitorBus: () => GainNodeLike;
  devices: CaptureDevices | null;
}

const link = (from: NodeLike, to: unknown) => from.connect(to as never);

class RawMic implements MicPath {
  track!: MediaStreamTrack;
  fellBack = false;
  private readonly ctx: RawMicContext;
  private readonly send: GainNodeLike;
  private readonly monitor: GainNodeLike;
  private readonly inputTap: Analyser;
  private readonly sentTap: Analyser;
  private readonly buffer = new Float32Array(TAP_SAMPLES);
  private output: Destination | null = null;
  private capture: { stream: MediaStream; source: NodeLike } | null = null;
  private previous: MicConfig | null = null;
  private lost: (() => void) | null = null;
  private stopped = false;
  private queue: Promise<void> = Promise.resolve();

  constructor(private readonly deps: RawMicDeps) {
    this.ctx = deps.context();
    this.send = this.ctx.createGain();
    this.send.gain.value = 0;
    this.monitor = this.ctx.createGain();
    this.monitor.gain.value = 0;
    this.inputTap = this.ctx.createAnalyser();
    this.inputTap.fftSize = TAP_SAMPLES;
    this.sentTap = this.ctx.createAnalyser();
    this.sentTap.fftSize = TAP_SAMPLES;
    link(this.send, this.sentTap);
    link(this.monitor, deps.monitorBus());
  }

  configure(config: MicConfig, options?: { recapture?: boolean }): Promise<void> {
    const now = this.ctx.currentTime;
    approach(this.send, config.open ? 1 : 0, now, SEND_TIME_CONSTANT_S);
    approach(this.monitor, config.monitor ? 1 : 0, now, MONITOR_TIME_CONSTANT_S);
    const run = this.queue.then(() => this.reconfigure(config, options?.recapture ?? false));
    this.queue = run.catch(() => {});
    return run;
  }

  private async reconfigure(config: MicConfig, recapture: boolean): Promise<void> {
    if (this.stopped) return;
    const before = this.previous ? micProfile(this.previous.quality) : null;
    const profile = micProfile(config.quality);
    if (
      recapture ||
      !before ||
      this.previous!.deviceId !== config.deviceId ||
      before.stereo !== profile.stereo ||
      before.processing !== profile.processing
    ) {
      const { stream, fellBack } = await captureStream(this.deps.devices, config.deviceId, profile);
      if (this.stopped) {
        for (const t of stream.getTracks()) t.stop();
        return;
      }
      this.release();
      this.fellBack = fellBack;
      const source = this.ctx.createMediaStreamSource(stream);
      link(source, this.send);
      link(source, this.monitor);
      link(source, this.inputTap);
      this.capture = { stream, source };
      const first = stream.getAudioTracks()[0];
      first?.addEventListener('ended', () => {
        if (this.capture?.stream === stream) this.lost?.();
      });
    }
    if (!this.output || (before?.stereo ?? false) !== profile.stereo) {
      if (this.output) {
        this.send.disconnect();
        link(this.send, this.sentTap);
        this.track.stop();
      }
      this.output = this.ctx.createMediaStreamDestination({
        channelCount: profile.stereo ? 2 : 1,
        channelCountMode: 'explicit',
        channelInterpretation: 'speakers',
      });
      link(this.send, this.output);
      this.track = this.output.stream.getAudioTracks()[0]!;
    }
    this.previous = config;
  }

  onLost(callback: (() => void) | null): void {
    this.lost = callback;
  }

  inputLevelDb(): number {
    if (!this.capture) return -100;
    this.inputTap.getFloatTimeDomainData(this.buffer);
    return levelDb(this.buffer);
  }

  sentLevelDb(): number {
    if (!this.capture) return -100;
    this.sentTap.getFloatTimeDomainData(this.buffer);
    return levelDb(this.buffer);
  }

  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.lost = null;
    this.release();
    for (const n of [this.send, this.monitor, this.inputTap, this.sentTap]) n.disconnect();
    this.output?.disconnect();
    this.track?.stop();
  }

  private release(): void {
    const c = this.capture;
    this.capture = null;
    if (!c) return;
    c.source.disconnect();
    for (const t of c.stream.getTracks()) t.stop();
  }
}

/** Opens the plain path; a capture failure stops it and is passed on. */
export async function openRawMic(deps: RawMicDeps, config: MicConfig): Promise<MicPath> {
  const mic = new RawMic(deps);
  try {
    await mic.configure(config);
  } catch (error) {
    mic.stop();
    throw error;
  }
  return mic;
}
