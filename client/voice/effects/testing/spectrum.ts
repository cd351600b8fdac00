// Measuring helpers for the effects' tests: the strongest frequency of a signal and the stretch
// of time during which a signal is loud.

/** In-place radix-2 FFT; re and im have a power-of-two length. */
function fft(re: Float64Array, im: Float64Array): void {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j]!, re[i]!];
      [im[i], im[j]] = [im[j]!, im[i]!];
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const step = (-2 * Math.PI) / size;
    for (let start = 0; start < n; start += size) {
      for (let k = 0; k < size / 2; k++) {
        const wr = Math.cos(step * k);
        const wi = Math.sin(step * k);
        const a = start + k;
        const b = a + size / 2;
        const tr = re[b]! * wr - im[b]! * wi;
        const ti = re[b]! * wi + im[b]! * wr;
        re[b] = re[a]! - tr;
        im[b] = im[a]! - ti;
        re[a] = re[a]! + tr;
        im[a] = im[a]! + ti;
      }
    }
  }
}

/** The frequency (Hz) of the spectrum's peak over a Hann-windowed stretch of `samples`. */
export function peakFrequency(samples: Float32Array, rate: number): number {
  let n = 1;
  while (n * 2 <= samples.length) n *= 2;
  const re = new Float64Array(n);
  const im = new Float64Array(n);
  for (let i = 0; i < n; i++) re[i] = samples[i]! * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n));
  fft(re, im);
  const mag = (k: number) => Math.hypot(re[k]!, im[k]!);
  let best = 1;
  for (let k = 2; k < n / 2; k++) if (mag(k) > mag(best)) best = k;
  // Parabolic interpolation between the neighbouring bins.
  const [a, b, c] = [mag(best - 1), mag(best), mag(best + 1)];
  const shift = (a - c) / (2 * (a - 2 * b + c) || 1);
  return ((best + shift) * rate) / n;
}

/** Energy of `samples` in the band [lo, hi] Hz relative to all of it (0..1). */
export function bandShare(samples: Float32Array, rate: number, lo: number, hi: number): number {
  let n = 1;
  while (n * 2 <= samples.length) n *= 2;
  const re = new Float64Array(n);
  const im = new Float64Array(n);
  for (let i = 0; i < n; i++) re[i] = samples[i]! * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n));
  fft(re, im);
  let band = 0;
  let all = 0;
  for (let k = 1; k < n / 2; k++) {
    const e = re[k]! ** 2 + im[k]! ** 2;
    all += e;
    const f = (k * rate) / n;
    if (f >= lo && f <= hi) band += e;
  }
  return all > 0 ? band / all : 0;
}

/** First and last sample index whose 10 ms RMS window reaches `fraction` of the peak RMS. */
export function loudSpan(samples: Float32Array, rate: number, fraction = 0.5): [number, number] {
  const w = Math.round(rate / 100);
  const rms: number[] = [];
  for (let at = 0; at + w <= samples.length; at += w) {
    let sum = 0;
    for (let i = at; i < at + w; i++) sum += samples[i]! ** 2;
    rms.push(Math.sqrt(sum / w));
  }
  const peak = Math.max(...rms);
  const first = rms.findIndex((r) => r >= peak * fraction);
  const last = rms.length - 1 - [...rms].reverse().findIndex((r) => r >= peak * fraction);
  return [first * w, (last + 1) * w];
}
