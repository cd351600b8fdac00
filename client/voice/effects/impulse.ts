// The cathedral's impulse response: filtered noise whose brightness and level die away over
// 3.2 s (about -60 dB at the end), after a short pre-delay of silence. Made anew per build.

export const IMPULSE_SECONDS = 3.2;
export const PRE_DELAY_SECONDS = 0.028;
const START_CUTOFF_HZ = 9000;

/** Two channels, each from its own noise; `random` gives values in [0, 1). */
export function cathedralImpulse(rate: number, random: () => number = Math.random): Float32Array[] {
  const frames = Math.round(rate * (IMPULSE_SECONDS + PRE_DELAY_SECONDS));
  const pre = Math.round(rate * PRE_DELAY_SECONDS);
  const channels: Float32Array[] = [];
  for (let c = 0; c < 2; c++) {
    const data = new Float32Array(frames);
    let s = 0;
    for (let i = pre; i < frames; i++) {
      const t = (i - pre) / rate;
      const cutoff = START_CUTOFF_HZ * Math.exp((-1.8 * t) / IMPULSE_SECONDS);
      const a = 1 - Math.exp((-2 * Math.PI * cutoff) / rate);
      s += a * (random() * 2 - 1 - s);
      data[i] = s * Math.exp((-6.9 * t) / IMPULSE_SECONDS);
    }
    channels.push(data);
  }
  return channels;
}
