#include <gtest/gtest.h>

#include <cmath>

#include "level.hpp"
#include "math.hpp"

namespace {

TEST(FreestandingMath, ExpAndLogMatchTheLibrary) {
  for (double x : {-700.0, -50.0, -3.3, -1e-9, 0.0, 0.5, 1.0, 7.25, 300.0}) {
    EXPECT_NEAR(jd::dsp::exp(x) / std::exp(x), 1.0, 1e-13) << x;
  }
  for (double x : {1e-300, 1e-10, 0.0625, 0.7071, 1.0, 1.5, 32767.0, 1e200}) {
    EXPECT_NEAR(jd::dsp::log(x), std::log(x), 1e-12 * std::max(1.0, std::fabs(std::log(x)))) << x;
  }
  EXPECT_NEAR(jd::dsp::log(5e-320), std::log(5e-320), 1e-9);  // subnormal
}

TEST(Level, IsTwentyLogOfTheRmsWithASilenceFloor) {
  const float full[4] = {1.0f, -1.0f, 1.0f, -1.0f};
  EXPECT_NEAR(jd::dsp::level_db(full, 4), 0.0, 1e-12);
  const float half[2] = {0.5f, -0.5f};
  EXPECT_NEAR(jd::dsp::level_db(half, 2), 20.0 * std::log10(0.5), 1e-9);
  // An RMS of exactly 0.00001 is silence; just above it is not.
  const float floor[1] = {0.00001f};
  const float above[1] = {0.0000102f};
  EXPECT_EQ(jd::dsp::level_db(floor, 1), -100.0);
  EXPECT_NEAR(jd::dsp::level_db(above, 1), 20.0 * std::log10(0.0000102), 1e-3);
  const float zeros[3] = {0, 0, 0};
  EXPECT_EQ(jd::dsp::level_db(zeros, 3), -100.0);
}

}  // namespace
