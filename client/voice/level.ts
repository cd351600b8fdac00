/** Below this RMS a window counts as silence. */
const SILENT_RMS = 0.00001;
export const SILENCE_DB = -100;

/** The level of a window of samples in dB: 20·log10 of its RMS, or -100 for (near) silence. */
export function levelDb(samples: ArrayLike<number>): number {
  const n = samples.length;
  if (n === 0) return SILENCE_DB;
  let sum = 0;
  for (let i = 0; i < n; i++) {
    const s = samples[i] ?? 0;
    sum += s * s;
  }
  const rms = Math.sqrt(sum / n);
  return rms > SILENT_RMS ? 20 * Math.log10(rms) : SILENCE_DB;
}
