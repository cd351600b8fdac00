// What the page and the pitch shifter's processor agree on.

export const PITCH_PROCESSOR = 'jabberden-pitch-shifter';

export interface PitchOptions {
  module: WebAssembly.Module;
  semitones: number;
}

/** The processor's first message. */
export type PitchHello = { type: 'ready' } | { type: 'error'; message: string };
