import type { AnalyserLike, ParamLike } from '../audioGraph.ts';
import type { EffectId } from '../settings.ts';

// The parts of the platform's audio graph the pipeline builds with, so tests can hand in
// their own.

export interface PipeNode {
  connect(destination: PipeNode): unknown;
  disconnect(destination?: PipeNode): void;
}

export interface ChannelNode extends PipeNode {
  channelCount: number;
  channelCountMode: string;
  channelInterpretation: string;
}

export interface PipeGain extends ChannelNode {
  readonly gain: ParamLike;
}

export interface PipeCompressor extends PipeNode {
  readonly threshold: ParamLike;
  readonly knee: ParamLike;
  readonly ratio: ParamLike;
  readonly attack: ParamLike;
  readonly release: ParamLike;
}

export interface TrackOutput extends ChannelNode {
  readonly stream: { getAudioTracks(): MediaStreamTrack[] };
}

export interface PipeContext {
  readonly currentTime: number;
  readonly sampleRate: number;
  createGain(): PipeGain;
  createAnalyser(): AnalyserLike & PipeNode;
  createDynamicsCompressor(): PipeCompressor;
  createMediaStreamSource(stream: MediaStream): PipeNode;
  createMediaStreamDestination(): TrackOutput;
}

export interface AutomationParam extends ParamLike {
  setValueAtTime(value: number, startTime: number): unknown;
}

/** The voice gate processor as the pipeline drives it. */
export interface GateNode extends PipeNode {
  readonly threshold: AutomationParam;
  readonly bypass: AutomationParam;
  send(message: 'new-capture' | 'stop'): void;
}

/** A noise suppressor processor; it reports a processing error through the callback it got. */
export interface Suppressor {
  readonly node: PipeNode;
  destroy(): void;
}

/** The voice effects between the gate and the send path (voice/effects/rack.ts). */
export interface EffectRack {
  readonly input: PipeNode;
  readonly output: PipeNode;
  set(effect: EffectId): Promise<void>;
  dispose(): void;
}
