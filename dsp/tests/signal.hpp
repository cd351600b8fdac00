#pragma once
#include <cmath>
#include <vector>

// Test signals: a steady tone at a chosen level and a helper that runs a gate block by block.

namespace jd::dsp::testing {

constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

/** A sine whose level over any 128-sample block is db: 375 Hz is one period per block. */
inline std::vector<float> tone(double db, int samples, int phase = 0) {
  const double amplitude = std::sqrt(2.0) * std::pow(10.0, db / 20.0);
  std::vector<float> out(samples);
  for (int i = 0; i < samples; ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 375.0 * (i + phase) / kRate));
  return out;
}

inline std::vector<float> silence(int samples) { return std::vector<float>(samples, 0.0f); }

}  // namespace jd::dsp::testing
