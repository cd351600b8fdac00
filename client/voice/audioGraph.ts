// The small part of the platform's audio graph the voice session uses, so
// tests can hand in a graph of their own.

export interface ParamLike {
  value: number;
  setTargetAtTime(target: number, startTime: number, timeConstant: number): unknown;
  cancelScheduledValues(startTime: number): unknown;
}

export interface NodeLike {
  connect(destination: NodeLike): unknown;
  disconnect(): void;
}

export interface GainNodeLike extends NodeLike {
  readonly gain: ParamLike;
}

export interface AnalyserLike extends NodeLike {
  fftSize: number;
  getFloatTimeDomainData(array: Float32Array<ArrayBuffer>): void;
}

export interface AudioContextLike {
  readonly currentTime: number;
  readonly state: string;
  readonly destination: NodeLike;
  createGain(): GainNodeLike;
  createAnalyser(): AnalyserLike;
  createMediaStreamSource(stream: MediaStream): NodeLike;
  resume(): Promise<void>;
  addEventListener(type: 'statechange', listener: () => void): void;
  removeEventListener(type: 'statechange', listener: () => void): void;
  /** Routes the output to a device; not every platform has it. */
  setSinkId?: (id: string) => Promise<void>;
}

/** The platform's own context: 48 kHz, tuned for talking. */
export function platformContext(): AudioContextLike {
  return new AudioContext({
    sampleRate: 48_000,
    latencyHint: 'interactive',
  }) as unknown as AudioContextLike;
}

/** Whether the platform can route an audio context to a chosen output device. */
export function platformCanChooseOutput(): boolean {
  return (
    typeof AudioContext !== 'undefined' &&
    typeof (AudioContext.prototype as { setSinkId?: unknown }).setSinkId === 'function'
  );
}
