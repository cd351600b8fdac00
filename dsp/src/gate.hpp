#pragma once
#include "level.hpp"

// The voice gate: opens on the member's voice, holds through short pauses and fades out.
// The output is delayed by 8 ms while the gate decides on the undelayed input, so the start
// of a word that opens it is still sent. Everything is sized once; process() never allocates.

namespace jd::dsp {

struct GateTiming {
  double hold_ms = 320.0;
  double attack_ms = 2.0;
  double release_ms = 70.0;
  double hysteresis_db = 6.0;
  double lookahead_ms = 8.0;
};

class Gate {
 public:
  static constexpr int kMaxChannels = 2;
  /** Room for 8 ms up to 192 kHz. */
  static constexpr int kMaxDelay = 1536;
  static constexpr double kDefaultThresholdDb = -48.0;

  /** False when the rate is not usable (the delay line would not fit). */
  bool init(double sample_rate, const GateTiming& timing = {}) {
    if (!(sample_rate >= 1.0)) return false;
    const double delay = timing.lookahead_ms / 1000.0 * sample_rate;
    int length = static_cast<int>(delay + 0.5);
    if (length < 1) length = 1;
    if (length > kMaxDelay) return false;
    rate_ = sample_rate;
    delay_length_ = length;
    hold_samples_ = static_cast<long long>(timing.hold_ms / 1000.0 * sample_rate + 0.5);
    attack_ = coefficient(timing.attack_ms);
    release_ = coefficient(timing.release_ms);
    hysteresis_ = power_of_db(-timing.hysteresis_db);
    set_threshold_db(kDefaultThresholdDb);
    decay_block_ = -1;
    reset();
    return true;
  }

  /** A fresh gate for a new capture: closed, silent, empty delay lines, levels at -100 dB. */
  void reset() {
    open_ = false;
    hold_left_ = 0;
    gain_ = 0.0;
    write_ = 0;
    chosen_ = -1;
    for (int c = 0; c < kMaxChannels; ++c) {
      channel_power_[c] = kSilencePower;
      for (int i = 0; i < kMaxDelay; ++i) delay_[c][i] = 0.0f;
    }
  }

  void set_threshold_db(double db) {
    if (db != db) return;  // NaN keeps the last threshold
    if (db < -100.0) db = -100.0;
    if (db > 0.0) db = 0.0;
    if (db == threshold_db_) return;
    threshold_db_ = db;
    threshold_ = power_of_db(db);
  }

  /**
   * One render block: in[c] for c < in_channels, out[c] for c < out_channels, n samples each.
   * Bypass (push-to-talk) keeps the gate open.
   */
  void process(const float* const* in, int in_channels, float* const* out, int out_channels,
               int n, bool bypass) {
    if (n <= 0) return;
    if (in_channels < 0) in_channels = 0;
    if (out_channels > kMaxChannels) out_channels = kMaxChannels;

    chosen_ = in_channels == 2 ? choose_channel(in, n) : -1;

    double detection;
    if (chosen_ >= 0) {
      detection = mean_square(in[chosen_], n);
    } else {
      double sum = 0.0;
      for (int c = 0; c < in_channels; ++c) sum += mean_square_raw(in[c], n);
      const int count = in_channels * n;
      detection = count > 0 ? sum / count : 0.0;
      if (detection < kSilencePower) detection = kSilencePower;
    }

    if (bypass) {
      open_ = true;
      hold_left_ = hold_samples_;
    } else if (detection >= threshold_) {
      open_ = true;
      hold_left_ = hold_samples_;
    } else if (open_) {
      if (detection >= threshold_ * hysteresis_) {
        hold_left_ = hold_samples_;
      } else {
        hold_left_ -= n;
        if (hold_left_ <= 0) {
          hold_left_ = 0;
          open_ = false;
        }
      }
    }

    const double target = open_ ? 1.0 : 0.0;
    const double coef = target > gain_ ? attack_ : release_;
    const int length = delay_length_;
    for (int c = 0; c < out_channels; ++c) {
      const float* source = chosen_ >= 0 ? in[chosen_]
                            : c < in_channels ? in[c]
                            : in_channels > 0 ? in[0]
                                              : nullptr;
      float* line = delay_[c];
      float* dest = out[c];
      double gain = gain_;
      int p = write_;
      for (int i = 0; i < n; ++i) {
        gain += (target - gain) * coef;
        dest[i] = static_cast<float>(line[p] * gain);
        line[p] = source ? source[i] : 0.0f;
        if (++p == length) p = 0;
      }
      if (c == out_channels - 1) gain_ = gain;
    }
    if (out_channels <= 0) {
      for (int i = 0; i < n; ++i) gain_ += (target - gain_) * coef;
    }
    write_ = static_cast<int>((write_ + n) % length);
  }

  bool is_open() const { return open_; }
  double gain() const { return gain_; }
  int chosen_channel() const { return chosen_; }
  int delay_length() const { return delay_length_; }
  long long hold_samples() const { return hold_samples_; }
  double threshold_db() const { return threshold_db_; }
  double channel_level_db(int c) const { return db_of_power(channel_power_[c]); }

 private:
  double coefficient(double ms) const { return 1.0 - exp(-1.0 / (ms / 1000.0 * rate_)); }

  static double mean_square_raw(const float* s, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
    return sum;
  }

  // A channel that stays far below the other (a microphone wired to one side) is left out.
  int choose_channel(const float* const* in, int n) {
    if (n != decay_block_) {
      decay_block_ = n;
      const double block_ms = n / rate_ * 1000.0;
      decay_ = power_of_db(-20.0 * block_ms / 1000.0);
    }
    for (int c = 0; c < 2; ++c) {
      const double decayed = channel_power_[c] * decay_;
      const double block = mean_square(in[c], n);
      channel_power_[c] = block > decayed ? block : decayed;
    }
    const double a = channel_power_[0], b = channel_power_[1];
    static constexpr double kLoud = 1e-6;      // -60 dB
    static constexpr double kApart = 1000.0;   // 30 dB
    if (a >= kLoud && b >= kLoud) return -1;
    if (a < b * kApart && b < a * kApart) return -1;
    return a >= b ? 0 : 1;
  }

  double rate_ = 48000.0;
  int delay_length_ = 1;
  long long hold_samples_ = 0;
  double attack_ = 1.0, release_ = 1.0, hysteresis_ = 1.0;
  double threshold_db_ = 1.0, threshold_ = 1.0;
  int decay_block_ = -1;
  double decay_ = 1.0;

  bool open_ = false;
  long long hold_left_ = 0;
  double gain_ = 0.0;
  int write_ = 0;
  int chosen_ = -1;
  double channel_power_[kMaxChannels] = {kSilencePower, kSilencePower};
  float delay_[kMaxChannels][kMaxDelay] = {};
};

}  // namespace jd::dsp
