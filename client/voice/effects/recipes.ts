import type { EffectId } from '../settings.ts';
import type { EffectBuilder } from './builder.ts';
import { cathedralImpulse } from './impulse.ts';

// Each effect as a small graph between the builder's input and output. Frequencies in Hz,
// times in seconds; filters have Q 0.7071 and 0 dB unless given.

export type Recipe = (b: EffectBuilder) => void | Promise<void>;

export const RECIPES: Record<EffectId, Recipe> = {
  none(b) {
    b.input.connect(b.output);
  },

  async helium(b) {
    b.chain(b.input, await b.pitch(7), b.filter('highpass', 160), b.output);
  },

  async reus(b) {
    b.output.gain.value = 0.65;
    const shift = await b.pitch(-6);
    b.chain(
      b.input,
      shift,
      b.filter('lowshelf', 180, undefined, 5),
      b.filter('lowpass', 6500),
      b.output,
    );
  },

  async geit(b) {
    b.output.gain.value = 0.85;
    const shift = await b.pitch(4);
    const vibrato = b.delay(0.004, 0.05);
    b.wobble(vibrato.delayTime, 7.2, 0.0016);
    const bleat = b.gain(0.72);
    b.wobble(bleat.gain, 7.2, 0.28);
    b.chain(
      b.input,
      shift,
      vibrato,
      bleat,
      b.filter('peaking', 1400, 1.1, 6),
      b.filter('highpass', 220),
      b.limiter(),
      b.output,
    );
  },

  robot(b) {
    b.output.gain.value = 0.75;
    const ring = b.gain(0);
    b.wobble(ring.gain, 42, 1);
    const comb = b.delay(0.0023, 0.05);
    b.chain(comb, b.gain(0.5), comb);
    const mix = b.gain(1);
    b.chain(b.input, ring, comb, b.filter('highpass', 140), mix);
    b.chain(b.input, b.gain(0.25), mix);
    b.chain(mix, b.limiter(), b.output);
  },

  radio(b) {
    b.output.gain.value = 0.36;
    const band = b.filter('highpass', 520, 0.9);
    b.chain(
      b.input,
      b.filter('highpass', 480, 0.9),
      b.filter('lowpass', 2700, 0.9),
      b.gain(2.2),
      b.shaper(4),
      band,
    );
    // The hiss rises and falls with the voice.
    const hiss = b.gain(0);
    b.modulate(hiss.gain, b.envelope(b.input), b.gain(0.35));
    b.chain(b.noise(), b.filter('bandpass', 2000, 0.8), hiss, band);
    b.chain(band, b.filter('lowpass', 2900, 0.9), b.filter('peaking', 1600, 1, 4), b.output);
  },

  telefoon(b) {
    b.output.gain.value = 0.65;
    b.chain(
      b.input,
      b.filter('highpass', 320),
      b.filter('highpass', 320),
      b.filter('lowpass', 3400),
      b.filter('lowpass', 3400),
      b.filter('peaking', 1800, 1.2, 6),
      b.gain(1.4),
      b.shaper(1.6),
      b.output,
    );
  },

  megafoon(b) {
    b.output.gain.value = 0.3;
    const horn = b.chain(
      b.input,
      b.filter('highpass', 620, 0.8),
      b.filter('lowpass', 4200, 0.8),
      b.filter('peaking', 2200, 0.9, 7),
      b.gain(3),
      b.shaper(7),
      b.filter('lowpass', 4500, 0.8),
    );
    horn.connect(b.output);
    b.chain(horn, b.delay(0.105), b.filter('lowpass', 2500), b.gain(0.32), b.output);
  },

  kathedraal(b) {
    const hall = b.convolver(cathedralImpulse(b.context.sampleRate));
    b.chain(b.input, b.filter('highpass', 220), hall, b.gain(0.55), b.output);
    b.chain(b.input, b.gain(0.85), b.output);
  },

  echo(b) {
    b.output.gain.value = 0.9;
    const delay = b.delay(0.33);
    b.chain(b.input, delay, b.gain(0.6), b.output);
    b.chain(delay, b.filter('lowpass', 3200), b.gain(0.42), delay);
    b.input.connect(b.output);
  },

  dronken(b) {
    b.output.gain.value = 0.9;
    const sway = b.delay(0.045, 0.1);
    b.wobble(sway.delayTime, 0.23, 0.011);
    b.wobble(sway.delayTime, 0.37, 0.008);
    b.wobble(sway.delayTime, 0.11, 0.014);
    const level = b.gain(0.85);
    b.wobble(level.gain, 0.19, 0.15);
    b.chain(
      b.input,
      sway,
      b.filter('lowpass', 2400, 0.6),
      b.filter('lowshelf', 250, undefined, 3),
      level,
      b.output,
    );
  },
};

/** Builds `id` on the builder; a failure disposes what was made so far. */
export async function buildEffect(id: EffectId, b: EffectBuilder) {
  try {
    await RECIPES[id](b);
    return b.finish();
  } catch (error) {
    b.dispose();
    throw error;
  }
}
