/*
 * Checks that the framer returns a signal whole and 512 samples late, whatever the block size, and
 * that it refuses blocks it cannot carry. Most tests go through run(), which resets a static
 * framer, cuts the input into blocks and joins the output again, while a callback stands in for
 * the frame processor and counts, marks or records frames.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framer.hpp"

namespace {

using jd::dsp::Framer;

// Runs a signal through the framer in blocks of `block` samples (the last one may be shorter).
template <class Process>
std::vector<float> run(const std::vector<float>& input, int block, int channels, Process&& process,
                       std::vector<float>* right_out = nullptr) {
  static Framer framer;  // large; kept off the stack
  // The framer outlives the call, so without this the samples of an earlier run would come out
  // first.
  framer.reset();
  std::vector<float> out(input.size()), right(input.size());
  std::vector<float> right_in(input.size());
  // The right channel is the left negated, so swapped or mixed channels show in the sign.
  for (size_t i = 0; i < input.size(); ++i) right_in[i] = -input[i];
  for (size_t at = 0; at < input.size(); at += block) {
    const int n = static_cast<int>(std::min<size_t>(block, input.size() - at));
    const float* in[2] = {input.data() + at, right_in.data() + at};
    float* o[2] = {out.data() + at, right.data() + at};
    EXPECT_TRUE(framer.process(in, o, channels, n, process));
  }
  if (right_out) *right_out = right;
  return out;
}

// Every sample distinct, so a lost or repeated one shows.
std::vector<float> ramp(int n) {
  std::vector<float> v(n);
  // Values repeat only after 4000 samples, more than the ring's 1920, and none is zero, so a
  // sample cannot pass for the initial silence.
  for (int i = 0; i < n; ++i) v[i] = static_cast<float>((i % 4000) + 1) / 8192.0f;
  return v;
}

class FramerBlocks : public ::testing::TestWithParam<int> {};

TEST_P(FramerBlocks, EverySampleComesOutOnceThroughTheProcessor512SamplesLater) {
  const int block = GetParam();
  const auto input = ramp(48000);
  int frames = 0;
  // The processor sees 16-bit-range samples; it marks each one so that skipped frames show.
  const auto out = run(input, block, 1, [&](int, float* frame) {
    ++frames;
    for (int i = 0; i < Framer::kFrame; ++i) frame[i] += 1000.0f;
  });
  for (int i = 0; i < Framer::kLatency; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  for (size_t i = Framer::kLatency; i < input.size(); ++i) {
    // The mark is added at 16-bit scale and returns as 1000 / 32767, about 0.03. That is far above
    // the tolerance, so a frame skipped or processed twice fails.
    ASSERT_NEAR(out[i], input[i - Framer::kLatency] + 1000.0f / 32767.0f, 1e-5) << i;
  }
  EXPECT_EQ(frames, 48000 / Framer::kFrame);
}

// The render quantum, and block sizes that cut frames at every other place.
INSTANTIATE_TEST_SUITE_P(Sizes, FramerBlocks, ::testing::Values(128, 1, 37, 480, 1000, 1408));

TEST(Framer, ScalesToTheSixteenBitRangeAndBack) {
  std::vector<float> seen;
  // Exactly two frames. With the delay, out[959] is input[447], which has been through the first
  // frame's scaling both ways.
  const std::vector<float> input(960, 0.5f);
  const auto out = run(input, 128, 1, [&](int, float* frame) { seen.push_back(frame[0]); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FLOAT_EQ(seen[0], 0.5f * 32767.0f);
  EXPECT_FLOAT_EQ(out[959], 0.5f);
}

TEST(Framer, KeepsTheChannelsApart) {
  const auto input = ramp(4800);
  std::vector<int> per_channel(2, 0);
  std::vector<float> right;
  const auto left = run(
      input, 128, 2, [&](int c, float*) { ++per_channel[c]; }, &right);
  EXPECT_EQ(per_channel[0], 10);
  EXPECT_EQ(per_channel[1], 10);
  for (size_t i = Framer::kLatency; i < input.size(); ++i) {
    ASSERT_NEAR(left[i], input[i - Framer::kLatency], 1e-6);
    ASSERT_NEAR(right[i], -input[i - Framer::kLatency], 1e-6);
  }
}

TEST(Framer, RefusesABlockTooLongForTheRing) {
  static Framer framer;
  framer.reset();
  std::vector<float> a(Framer::kMaxBlock + 1), b(Framer::kMaxBlock + 1);
  const float* in[1] = {a.data()};
  float* out[1] = {b.data()};
  auto none = [](int, float*) {};
  // The limit is 1920 - 512 = 1408 samples: one more is refused, while exactly 1408 passes below.
  EXPECT_FALSE(framer.process(in, out, 1, Framer::kMaxBlock + 1, none));
  // Three channels are refused before any pointer is read, so the one-element arrays suffice.
  EXPECT_FALSE(framer.process(in, out, 3, 128, none));
  EXPECT_TRUE(framer.process(in, out, 1, Framer::kMaxBlock, none));
}

}  // namespace
