// What the page and the audio processors agree on.

export const GATE_PROCESSOR = 'jabberden-voice-gate';
export const SUPPRESSOR_PROCESSOR = 'jabberden-noise-suppressor';

export interface SuppressorOptions<M> {
  mode: 'rnnoise' | 'speex';
  maxChannels: number;
  dsp?: M;
  rnnoise?: M;
  rnnoiseNames?: unknown;
  speex?: M;
}

/** A processor's first message. */
export type ProcessorHello = { type: 'ready' } | { type: 'error'; message: string };
