import { approach } from '../engine.ts';
import { levelDb } from '../level.ts';
import type { MicConfig, MicPath } from '../mic.ts';
import type { NoiseMode } from '../settings.ts';
import { captureStream, micProfile, type CaptureDevices, type MicProfile } from './capture.ts';
import type {
  EffectRack,
  GateNode,
  PipeContext,
  PipeGain,
  PipeNode,
  Suppressor,
  TrackOutput,
} from './graph.ts';

// The microphone pipeline: capture → noise suppressor → voice gate → compressor (speech
// profile) → effects → send path (the published track) and the hear-yourself monitor.

const SEND_TIME_CONSTANT_S = 0.008;
const MONITOR_TIME_CONSTANT_S = 0.016;
const CAPTURE_TIME_CONSTANT_S = 0.004;
/** A device switch fades the old capture out this long before the new one is connected. */
export const SWITCH_WAIT_MS = 12;
const TAP_SAMPLES = 1024;
const MAKE_UP_GAIN = 1.5;

export const GATE_UNAVAILABLE =
  'voice: the voice-activity gate is not available; the microphone stays open';
export const NOISE_UNAVAILABLE = 'voice: noise suppression is not available';
export const EFFECT_UNAVAILABLE =
  'voice: the voice effect is not available; the voice stays unchanged';

/** The voice effect could not be built; everything else of the configuration holds. */
export class EffectUnavailableError extends Error {
  constructor(readonly reason: unknown) {
    super(EFFECT_UNAVAILABLE);
    this.name = 'EffectUnavailableError';
  }
}

export interface PipelineDeps {
  context: PipeContext;
  /** The `monitor` bus of the audio engine. */
  monitorBus: PipeNode;
  devices: CaptureDevices | null | undefined;
  /** Rejects when the gate processor cannot be made. */
  createGate(): Promise<GateNode>;
  /** Rejects when the suppressor cannot be made; onError tells of a later processing error. */
  createSuppressor(
    mode: Exclude<NoiseMode, 'off'>,
    channels: number,
    onError: (error: unknown) => void,
  ): Promise<Suppressor>;
  createEffectRack(context: PipeContext): EffectRack;
  wait(ms: number): Promise<void>;
  log(message: string, error?: unknown): void;
}

interface Capture {
  stream: MediaStream;
  source: PipeNode;
}

function stopTracks(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

/** Opens a pipeline: the gate (or a plain gain), the graph, then the first configuration. */
export async function openPipeline(
  deps: PipelineDeps,
  config: MicConfig,
  onNoiseSuppressionLost: () => void,
): Promise<MicPath> {
  let gate: GateNode | null = null;
  try {
    gate = await deps.createGate();
  } catch (error) {
    deps.log(GATE_UNAVAILABLE, error);
  }
  const pipeline = new MicPipeline(deps, gate, onNoiseSuppressionLost);
  try {
    await pipeline.configure(config);
  } catch (error) {
    // Without its effect the voice still goes out as it is; the next reconfiguration tries
    // the effect again and reports it then.
    if (error instanceof EffectUnavailableError) {
      deps.log(EFFECT_UNAVAILABLE, error.reason);
      return pipeline;
    }
    pipeline.stop();
    throw error;
  }
  return pipeline;
}

export class MicPipeline implements MicPath {
  private readonly ctx: PipeContext;
  private readonly captureGain: PipeGain;
  private readonly preGate: PipeGain;
  private readonly gateNode: PipeNode;
  private readonly postGate: PipeGain;
  private readonly compressor;
  private readonly makeUp: PipeGain;
  private readonly rack: EffectRack;
  private readonly sendGain: PipeGain;
  private readonly monitorGain: PipeGain;
  private readonly inputTap;
  private readonly sentTap;
  private readonly tapBuffer = new Float32Array(TAP_SAMPLES);
  private output: TrackOutput;

  private config: MicConfig | null = null;
  private capture: Capture | null = null;
  private captures = 0;
  private suppressor: Suppressor | null = null;
  private compressing = false;
  private stopped = false;
  private lost: (() => void) | null = null;
  private queue: Promise<void> = Promise.resolve();
  private fell = false;

  constructor(
    private readonly deps: PipelineDeps,
    private readonly gate: GateNode | null,
    private readonly onNoiseSuppressionLost: () => void,
  ) {
    const ctx = (this.ctx = deps.context);
    this.captureGain = ctx.createGain();
    this.captureGain.gain.value = 0;
    this.captureGain.channelCount = 1;
    this.captureGain.channelCountMode = 'explicit';
    this.captureGain.channelInterpretation = 'speakers';
    this.preGate = ctx.createGain();
    this.inputTap = ctx.createAnalyser();
    this.inputTap.fftSize = TAP_SAMPLES;
    this.gateNode = gate ?? ctx.createGain();
    this.postGate = ctx.createGain();
    this.compressor = ctx.createDynamicsCompressor();
    this.compressor.threshold.value = -26;
    this.compressor.knee.value = 10;
    this.compressor.ratio.value = 3.5;
    this.compressor.attack.value = 0.004;
    this.compressor.release.value = 0.18;
    this.makeUp = ctx.createGain();
    this.makeUp.gain.value = MAKE_UP_GAIN;
    this.rack = deps.createEffectRack(ctx);
    this.sendGain = ctx.createGain();
    this.sendGain.gain.value = 0;
    this.sentTap = ctx.createAnalyser();
    this.sentTap.fftSize = TAP_SAMPLES;
    this.monitorGain = ctx.createGain();
    this.monitorGain.gain.value = 0;
    this.output = this.trackOutput(1);

    this.captureGain.connect(this.preGate);
    this.preGate.connect(this.inputTap);
    this.preGate.connect(this.gateNode);
    this.gateNode.connect(this.postGate);
    this.postGate.connect(this.rack.input);
    this.compressor.connect(this.makeUp);
    this.makeUp.connect(this.rack.input);
    this.rack.output.connect(this.sendGain);
    this.rack.output.connect(this.monitorGain);
    this.sendGain.connect(this.sentTap);
    this.sendGain.connect(this.output);
    this.monitorGain.connect(deps.monitorBus);
  }

  get track(): MediaStreamTrack {
    return this.output.stream.getAudioTracks()[0]!;
  }

  get fellBack(): boolean {
    return this.fell;
  }

  onLost(callback: (() => void) | null): void {
    this.lost = callback;
  }

  inputLevelDb(): number {
    return this.tapLevel(this.inputTap);
  }

  sentLevelDb(): number {
    return this.tapLevel(this.sentTap);
  }

  configure(config: MicConfig, options: { recapture?: boolean } = {}): Promise<void> {
    const now = this.ctx.currentTime;
    approach(this.sendGain, config.open ? 1 : 0, now, SEND_TIME_CONSTANT_S);
    approach(this.monitorGain, config.monitor ? 1 : 0, now, MONITOR_TIME_CONSTANT_S);
    const run = this.queue.then(() => this.reconfigure(config, options.recapture === true));
    this.queue = run.catch(() => {});
    return run;
  }

  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.lost = null;
    this.release();
    this.gate?.send('stop');
    this.setSuppressorNode(null);
    this.rack.dispose();
    for (const node of [
      this.captureGain,
      this.preGate,
      this.inputTap,
      this.gateNode,
      this.postGate,
      this.compressor,
      this.makeUp,
      this.rack.output,
      this.sendGain,
      this.sentTap,
      this.monitorGain,
      this.output,
    ])
      node.disconnect();
    this.track.stop();
  }

  private async reconfigure(config: MicConfig, recapture: boolean): Promise<void> {
    if (this.stopped) return;
    const previous = this.config;
    const profile = micProfile(config.quality);
    const before = previous ? micProfile(previous.quality) : null;

    const needsCapture =
      recapture ||
      !previous ||
      !before ||
      previous.deviceId !== config.deviceId ||
      before.processing !== profile.processing ||
      before.stereo !== profile.stereo;
    if (needsCapture) {
      await this.captureDevice(config.deviceId, profile);
      if (this.stopped) return;
    }

    if (profile.stereo !== (before?.stereo ?? false)) {
      this.sendGain.disconnect(this.output);
      this.track.stop();
      this.output = this.trackOutput(profile.stereo ? 2 : 1);
      this.sendGain.connect(this.output);
    }

    if (needsCapture || previous?.noiseFilter !== config.noiseFilter) {
      await this.setSuppressor(config.noiseFilter, this.captureChannels(profile));
      if (this.stopped) return;
    }

    this.setCompressor(profile.processing);

    if (this.gate) {
      if (needsCapture && this.captures > 1) this.gate.send('new-capture');
      const now = this.ctx.currentTime;
      this.gate.threshold.cancelScheduledValues(now);
      this.gate.threshold.setValueAtTime(config.thresholdDb, now);
      this.gate.bypass.cancelScheduledValues(now);
      this.gate.bypass.setValueAtTime(config.pushToTalk ? 1 : 0, now);
    }

    this.config = config;
    try {
      await this.rack.set(config.effect);
    } catch (error) {
      throw new EffectUnavailableError(error);
    }
  }

  private captureChannels(profile: MicProfile): number {
    return profile.stereo && this.gate ? 2 : 1;
  }

  private async captureDevice(deviceId: string | null, profile: MicProfile): Promise<void> {
    const { stream, fellBack } = await captureStream(this.deps.devices, deviceId, profile);
    this.fell = fellBack;
    if (this.capture) {
      approach(this.captureGain, 0, this.ctx.currentTime, CAPTURE_TIME_CONSTANT_S);
      await this.deps.wait(SWITCH_WAIT_MS);
    }
    if (this.stopped) {
      stopTracks(stream);
      return;
    }
    this.release();
    const source = this.ctx.createMediaStreamSource(stream);
    const capture: Capture = { stream, source };
    this.capture = capture;
    this.captures += 1;
    stream.getAudioTracks()[0]?.addEventListener('ended', () => {
      if (this.capture === capture) this.lost?.();
    });
    this.captureGain.channelCount = this.captureChannels(profile);
    source.connect(this.captureGain);
    approach(this.captureGain, 1, this.ctx.currentTime, CAPTURE_TIME_CONSTANT_S);
  }

  private release(): void {
    const capture = this.capture;
    if (!capture) return;
    this.capture = null;
    capture.source.disconnect();
    stopTracks(capture.stream);
  }

  private async setSuppressor(mode: NoiseMode, channels: number): Promise<void> {
    if (mode === 'off') {
      this.setSuppressorNode(null);
      return;
    }
    let made: Suppressor | null = null;
    try {
      made = await this.deps.createSuppressor(mode, channels, (error) => {
        if (made && this.suppressor === made) this.noiseLost(error);
      });
    } catch (error) {
      if (!this.stopped) this.noiseLost(error);
      return;
    }
    if (this.stopped) {
      made.destroy();
      return;
    }
    this.setSuppressorNode(made);
  }

  private noiseLost(error: unknown): void {
    this.deps.log(NOISE_UNAVAILABLE, error);
    this.setSuppressorNode(null);
    this.onNoiseSuppressionLost();
  }

  private setSuppressorNode(next: Suppressor | null): void {
    const old = this.suppressor;
    if (old === next) return;
    this.captureGain.disconnect();
    if (old) {
      old.destroy();
      old.node.disconnect();
    }
    this.suppressor = next;
    if (this.stopped) return;
    if (next) {
      this.captureGain.connect(next.node);
      next.node.connect(this.preGate);
    } else {
      this.captureGain.connect(this.preGate);
    }
  }

  private setCompressor(on: boolean): void {
    if (on === this.compressing) return;
    this.compressing = on;
    this.postGate.disconnect();
    this.postGate.connect(on ? this.compressor : this.rack.input);
  }

  private trackOutput(channels: number): TrackOutput {
    const out = this.ctx.createMediaStreamDestination();
    out.channelCount = channels;
    out.channelCountMode = 'explicit';
    out.channelInterpretation = 'speakers';
    return out;
  }

  private tapLevel(tap: { getFloatTimeDomainData(a: Float32Array<ArrayBuffer>): void }): number {
    tap.getFloatTimeDomainData(this.tapBuffer);
    return levelDb(this.tapBuffer);
  }
}
