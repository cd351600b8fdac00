#pragma once

// Carries render blocks (128 samples) to a frame-based processor (RNNoise's 480-sample
// frames) and back. Input goes into a ring of 1920 samples, the least common multiple of
// the two sizes, so frames never wrap; a frame is processed in place as soon as it is whole;
// output is read 512 samples behind the input. 512 is four render blocks, enough for every
// alignment of a frame against the blocks, so the delay stays constant and no sample is lost
// or repeated. Samples go to the processor scaled to the 16-bit range and come back unscaled.

namespace jd::dsp {

class Framer {
 public:
  static constexpr int kFrame = 480;
  static constexpr int kRing = 1920;
  static constexpr int kLatency = 512;
  static constexpr int kMaxChannels = 2;
  /** The longest block the ring can carry with the delay above. */
  static constexpr int kMaxBlock = kRing - kLatency;
  static constexpr float kScale = 32767.0f;

  void reset() {
    write_ = 0;
    frame_start_ = 0;
    pending_ = 0;
    for (auto& ring : ring_)
      for (float& s : ring) s = 0.0f;
  }

  /**
   * One block of n samples per channel. process_frame(channel, samples) gets each whole frame
   * (kFrame samples, scaled) and changes it in place. False for a block that does not fit.
   */
  template <class ProcessFrame>
  bool process(const float* const* in, float* const* out, int channels, int n,
               ProcessFrame&& process_frame) {
    if (n < 0 || n > kMaxBlock || channels < 0 || channels > kMaxChannels) return false;
    const int start = write_;
    for (int c = 0; c < channels; ++c) {
      float* ring = ring_[c];
      int p = start;
      for (int i = 0; i < n; ++i) {
        ring[p] = in[c][i];
        if (++p == kRing) p = 0;
      }
    }
    write_ = (start + n) % kRing;
    pending_ += n;
    while (pending_ >= kFrame) {
      for (int c = 0; c < channels; ++c) {
        float* frame = ring_[c] + frame_start_;
        for (int i = 0; i < kFrame; ++i) frame[i] *= kScale;
        process_frame(c, frame);
        for (int i = 0; i < kFrame; ++i) frame[i] /= kScale;
      }
      frame_start_ = (frame_start_ + kFrame) % kRing;
      pending_ -= kFrame;
    }
    const int read = (start - kLatency + kRing) % kRing;
    for (int c = 0; c < channels; ++c) {
      const float* ring = ring_[c];
      int p = read;
      for (int i = 0; i < n; ++i) {
        out[c][i] = ring[p];
        if (++p == kRing) p = 0;
      }
    }
    return true;
  }

 private:
  int write_ = 0;
  int frame_start_ = 0;
  int pending_ = 0;
  float ring_[kMaxChannels][kRing] = {};
};

}  // namespace jd::dsp
