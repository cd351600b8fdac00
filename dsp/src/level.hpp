#pragma once
#include "math.hpp"

// The level of a block of samples: 20·log10 of its RMS above an RMS of 0.00001, else -100 dB.
// The gate compares mean squares instead (the same order, no logarithm per block); the floor
// of a mean square is 1e-10, which is -100 dB.

namespace jd::dsp {

inline constexpr double kSilenceDb = -100.0;
inline constexpr double kSilencePower = 1e-10;

/** Mean square of n samples, floored at the silence level (n == 0 is silence). */
inline double mean_square(const float* samples, int n) {
  if (n <= 0) return kSilencePower;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  const double ms = sum / n;
  return ms > kSilencePower ? ms : kSilencePower;
}

inline double db_of_power(double ms) {
  return ms > kSilencePower ? 10.0 * log10(ms) : kSilenceDb;
}

inline double level_db(const float* samples, int n) { return db_of_power(mean_square(samples, n)); }

}  // namespace jd::dsp
