#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gate.hpp"
#include "signal.hpp"

namespace {

using jd::dsp::Gate;
using namespace jd::dsp::testing;

// Feeds a mono or stereo signal through the gate block by block and collects the output.
struct GateRun {
  Gate gate;
  std::vector<float> out[2];

  explicit GateRun(double threshold_db = -40.0) {
    EXPECT_TRUE(gate.init(kRate));
    gate.set_threshold_db(threshold_db);
  }

  // Returns the gate's open flag after each block.
  std::vector<bool> feed(const std::vector<float>& left, const std::vector<float>* right = nullptr,
                         int out_channels = 1, bool bypass = false) {
    std::vector<bool> open;
    float block_out[2][kBlock];
    for (size_t at = 0; at + kBlock <= left.size(); at += kBlock) {
      const float* in[2] = {left.data() + at, right ? right->data() + at : nullptr};
      float* o[2] = {block_out[0], block_out[1]};
      gate.process(in, right ? 2 : 1, o, out_channels, kBlock, bypass);
      for (int c = 0; c < out_channels; ++c) out[c].insert(out[c].end(), o[c], o[c] + kBlock);
      open.push_back(gate.is_open());
    }
    return open;
  }
};

std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr int kDelay = 384;  // 8 ms at 48 kHz
constexpr int kHoldBlocks = 120;  // 320 ms in blocks of 128

TEST(Gate, LookAheadKeepsTheOnsetOfTheWordThatOpensIt) {
  GateRun run(-40.0);
  const int onset = 40 * kBlock;
  const auto word = tone(-20.0, 20 * kBlock);
  run.feed(concat(silence(onset), word));
  const auto& out = run.out[0];
  // Nothing leaves before the word's first sample arrives at the end of the delay line ...
  for (int i = 0; i < onset + kDelay; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  // ... and by then the gate has opened (2 ms attack): the onset leaves at nearly full gain.
  for (int k = 1; k < 64; ++k) {
    const float sent = out[onset + kDelay + k];
    ASSERT_NEAR(sent / word[k], 1.0, 0.03) << k;
  }
}

struct BandCase {
  double below_db;  // how far below the threshold the voice drops after opening the gate
  bool stays_open;
};

class GateHoldBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(GateHoldBand, AVoiceWithinSixDecibelsBelowTheThresholdKeepsTheGateOpen) {
  const auto [below, stays_open] = GetParam();
  GateRun run(-40.0);
  const int five_seconds = 1875 * kBlock;
  const auto open = run.feed(concat(tone(-30.0, 10 * kBlock), tone(-40.0 - below, five_seconds)));
  EXPECT_EQ(open.back(), stays_open);
  EXPECT_TRUE(open[9]);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, GateHoldBand,
                         ::testing::Values(BandCase{0.5, true}, BandCase{5.5, true},
                                           BandCase{6.5, false}, BandCase{20.0, false}));

TEST(Gate, ALevelBelowTheThresholdNeverOpensAClosedGate) {
  GateRun run(-40.0);
  const auto open = run.feed(tone(-41.0, 400 * kBlock));
  for (bool o : open) ASSERT_FALSE(o);
  for (float s : run.out[0]) ASSERT_EQ(s, 0.0f);
}

TEST(Gate, HoldsFor320msThenFadesWithThe70msRelease) {
  GateRun run(-40.0);
  const int loud = 10;
  const auto open = run.feed(concat(tone(-20.0, loud * kBlock), silence(400 * kBlock)));
  // Open through 119 quiet blocks (319 ms); closed at the 120th (320 ms).
  for (int b = 0; b < loud + kHoldBlocks - 1; ++b) ASSERT_TRUE(open[b]) << b;
  EXPECT_FALSE(open[loud + kHoldBlocks - 1]);

  // The fade: the gain falls by 1/e in 70 ms (3360 samples) from the sample the gate closed.
  GateRun probe(-40.0);
  probe.feed(concat(tone(-20.0, loud * kBlock), silence((kHoldBlocks - 1) * kBlock)));
  const double before = probe.gate.gain();
  EXPECT_NEAR(before, 1.0, 1e-6);
  probe.feed(silence(kBlock));
  EXPECT_FALSE(probe.gate.is_open());
  probe.feed(silence(25 * kBlock));
  const int done = 26 * kBlock;  // samples since the gate closed
  EXPECT_NEAR(probe.gate.gain(), before * std::exp(-done / 3360.0), 1e-3);
}

TEST(Gate, PushToTalkBypassSendsSilenceAndSpeechAlikeUntilReleased) {
  GateRun run(-40.0);
  // Bypassed: open at once and for as long as the key is held, whatever the level.
  const auto held = run.feed(silence(500 * kBlock), nullptr, 1, true);
  for (bool o : held) ASSERT_TRUE(o);
  EXPECT_NEAR(run.gate.gain(), 1.0, 1e-6);
  // Released: the level decides again (the send path itself closes in the graph).
  const auto released = run.feed(silence(200 * kBlock));
  EXPECT_TRUE(released[0]);
  EXPECT_FALSE(released.back());
}

TEST(Gate, NewCaptureStartsClosedWithEmptyDelayLines) {
  GateRun run(-40.0);
  run.feed(tone(-20.0, 20 * kBlock));
  run.gate.reset();
  EXPECT_FALSE(run.gate.is_open());
  EXPECT_EQ(run.gate.gain(), 0.0);
  run.out[0].clear();
  run.feed(tone(-20.0, 3 * kBlock), nullptr, 1, true);
  // The old voice does not come out of the delay line after the reset.
  for (int i = 0; i < kDelay; ++i) ASSERT_EQ(run.out[0][i], 0.0f) << i;
}

TEST(Gate, StereoWithASilentSideIsGatedOnAndSentFromTheLiveSide) {
  GateRun run(-40.0);
  const int n = 40 * kBlock;
  const auto left = tone(-30.0, n);
  const auto right = silence(n);
  const auto open = run.feed(left, &right, 2);
  EXPECT_TRUE(open.back());
  EXPECT_EQ(run.gate.chosen_channel(), 0);
  for (int i = n / 2; i < n; ++i) {
    ASSERT_EQ(run.out[0][i], run.out[1][i]) << i;
    ASSERT_NEAR(run.out[0][i], left[i - kDelay], 1e-4) << i;
  }
}

TEST(Gate, StereoSidesThatBothCarrySoundStayApart) {
  GateRun run(-40.0);
  const int n = 40 * kBlock;
  const auto left = tone(-30.0, n);
  const auto right = tone(-50.0, n, 7);
  run.feed(left, &right, 2);
  EXPECT_EQ(run.gate.chosen_channel(), -1);  // 20 dB apart: both are live
  const int i = n - 5;
  EXPECT_NEAR(run.out[0][i], left[i - kDelay], 1e-4);
  EXPECT_NEAR(run.out[1][i], right[i - kDelay], 1e-4);
}

TEST(Gate, MonoInputFeedsEveryOutputChannel) {
  GateRun run(-40.0);
  const auto voice = tone(-20.0, 20 * kBlock);
  run.feed(voice, nullptr, 2);
  const int i = 19 * kBlock;
  EXPECT_EQ(run.out[0][i], run.out[1][i]);
  EXPECT_NEAR(run.out[0][i], voice[i - kDelay], 1e-4);
}

TEST(Gate, RefusesARateWhoseDelayLineWouldNotFit) {
  Gate gate;
  EXPECT_TRUE(gate.init(192000.0));
  EXPECT_EQ(gate.delay_length(), 1536);
  EXPECT_FALSE(gate.init(192001.0 * 1.01));
  EXPECT_FALSE(gate.init(0.0));
  EXPECT_TRUE(gate.init(100.0));
  EXPECT_EQ(gate.delay_length(), 1);
}

}  // namespace
