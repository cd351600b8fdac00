// The WebAssembly face of the core, one instance per audio processor. The processor writes a
// render block into the input buffers, calls a step, and reads the output buffers; nothing is
// allocated, all state is static.
#include "framer.hpp"
#include "gate.hpp"

namespace {

constexpr int kBlock = 128;
constexpr int kChannels = 2;

alignas(16) float g_in[kChannels][kBlock];
alignas(16) float g_out[kChannels][kBlock];
jd::dsp::Gate g_gate;
jd::dsp::Framer g_framer;

const float* in_ptrs(int c) { return g_in[c]; }

}  // namespace

// Given by the processor: runs RNNoise (or another frame processor) on one scaled frame.
extern "C" __attribute__((import_module("env"), import_name("process_frame"))) void
jd_import_process_frame(int channel, float* frame);

extern "C" {

__attribute__((export_name("block_size"))) int jd_block_size() { return kBlock; }
__attribute__((export_name("input"))) float* jd_input(int c) { return g_in[c & 1]; }
__attribute__((export_name("output"))) float* jd_output(int c) { return g_out[c & 1]; }

__attribute__((export_name("gate_init"))) int jd_gate_init(double sample_rate) {
  return g_gate.init(sample_rate) ? 1 : 0;
}
__attribute__((export_name("gate_reset"))) void jd_gate_reset() { g_gate.reset(); }
__attribute__((export_name("gate_process"))) void jd_gate_process(int in_channels,
                                                                   int out_channels, int n,
                                                                   double threshold_db,
                                                                   int bypass) {
  if (n > kBlock) n = kBlock;
  if (in_channels > kChannels) in_channels = kChannels;
  const float* in[kChannels] = {in_ptrs(0), in_ptrs(1)};
  float* out[kChannels] = {g_out[0], g_out[1]};
  g_gate.set_threshold_db(threshold_db);
  g_gate.process(in, in_channels, out, out_channels, n, bypass != 0);
}
__attribute__((export_name("gate_open"))) int jd_gate_open() { return g_gate.is_open() ? 1 : 0; }
__attribute__((export_name("gate_chosen"))) int jd_gate_chosen() {
  return g_gate.chosen_channel();
}

__attribute__((export_name("framer_reset"))) void jd_framer_reset() { g_framer.reset(); }
__attribute__((export_name("framer_latency"))) int jd_framer_latency() {
  return jd::dsp::Framer::kLatency;
}
__attribute__((export_name("framer_process"))) int jd_framer_process(int channels, int n) {
  if (n > kBlock) return 0;
  const float* in[kChannels] = {in_ptrs(0), in_ptrs(1)};
  float* out[kChannels] = {g_out[0], g_out[1]};
  return g_framer.process(in, out, channels, n,
                          [](int c, float* frame) { jd_import_process_frame(c, frame); })
             ? 1
             : 0;
}

__attribute__((export_name("level_db"))) double jd_level_db(const float* samples, int n) {
  return jd::dsp::level_db(samples, n);
}

}  // extern "C"
