// Native timing of the core per 128-sample block: gate (mono, stereo) and framing alone
// (a frame processor that does nothing). Prints one JSON object for bench/mic.bench.sh.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "framer.hpp"
#include "gate.hpp"

namespace {

constexpr int kBlock = 128;
constexpr int kBlocks = 200000;

// Sixteen blocks per channel, 2048 samples, which the timed steps read in turn.
float g_in[2][kBlock * 16];
float g_out[2][kBlock];
jd::dsp::Gate g_gate;
jd::dsp::Framer g_framer;
// Volatile, so the compiler must carry out each store and cannot drop the work that produced the
// value.
volatile float g_sink;

template <class Step>
double micros_per_block(Step&& step) {
  // Untimed steps come first, so that caches and the processor's state settle before the clock
  // starts.
  for (int b = 0; b < 2000; ++b) step(b);
  const auto start = std::chrono::steady_clock::now();
  for (int b = 0; b < kBlocks; ++b) step(b);
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  g_sink = g_out[0][0];
  return spent.count() / kBlocks;
}

}  // namespace

int main() {
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kBlock * 16; ++i)
      g_in[c][i] = static_cast<float>(0.1 * std::sin(i * 0.05 * (c + 1)) * ((i / 2000) % 2));
  g_gate.init(48000.0);
  // Wraps after 16 blocks: b = 17 reads from sample 128 again, so no index leaves g_in.
  auto in_at = [](int b, int c) { return g_in[c] + (b % 16) * kBlock; };
  const double mono = micros_per_block([&](int b) {
    const float* in[2] = {in_at(b, 0), in_at(b, 1)};
    float* out[2] = {g_out[0], g_out[1]};
    g_gate.process(in, 1, out, 1, kBlock, false);
  });
  // The gate is not reset, so it carries its state over from the mono run. Two input channels also
  // add the per-channel level tracking that chooses a side.
  const double stereo = micros_per_block([&](int b) {
    const float* in[2] = {in_at(b, 0), in_at(b, 1)};
    float* out[2] = {g_out[0], g_out[1]};
    g_gate.process(in, 2, out, 2, kBlock, false);
  });
  g_framer.reset();
  // A 480-sample frame completes on only 4 of every 15 blocks, so the result averages cheap blocks
  // with those that also scale a frame.
  const double framing = micros_per_block([&](int b) {
    const float* in[2] = {in_at(b, 0), in_at(b, 1)};
    float* out[2] = {g_out[0], g_out[1]};
    g_framer.process(in, out, 1, kBlock, [](int, float* frame) { g_sink = frame[0]; });
  });
  std::printf("{\"gateMonoUs\":%.4f,\"gateStereoUs\":%.4f,\"framingUs\":%.4f}\n", mono, stereo,
              framing);
  return 0;
}
