/*
 * Drives frame() and release() through short call sequences and checks two results: the returned
 * movement flag and the log of visibility changes. The fixture gives each test a fresh
 * FrameCursor, whose position and hidden flag carry over between calls. The number and order of
 * calls therefore decide the outcome.
 */
#include "cursor/frame_cursor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace jabberden::cursor {
namespace {

class Framing : public ::testing::Test {
 protected:
  bool call(std::optional<bool> idle, std::optional<CursorPoint> reading) {
    return frame(state_, idle, reading, [this](bool hidden) { pointer_.push_back(hidden); });
  }

  FrameCursor state_;
  std::vector<bool> pointer_;  // every change of the pointer's visibility: true = hidden
};

TEST_F(Framing, FirstCallAfterAReleaseMovesAndNeverHides) {
  EXPECT_TRUE(call(false, CursorPoint{5, 5}));
  EXPECT_FALSE(call(false, CursorPoint{5, 5}));
  EXPECT_TRUE(pointer_.empty());
}

TEST_F(Framing, IdleAndStillHidesOnTheSecondCallAndMovementShowsAgain) {
  // No position is stored yet, so this first reading counts as movement and cannot hide the
  // pointer, idle or not.
  EXPECT_TRUE(call(true, CursorPoint{5, 5}));
  EXPECT_TRUE(pointer_.empty());
  EXPECT_FALSE(call(true, CursorPoint{5, 5}));
  EXPECT_EQ(pointer_, std::vector<bool>{true});
  // Still hidden: nothing changes.
  EXPECT_FALSE(call(true, CursorPoint{5, 5}));
  EXPECT_EQ(pointer_, std::vector<bool>{true});
  // The smallest move counts.
  EXPECT_TRUE(call(true, CursorPoint{5, 5.5}));
  EXPECT_EQ(pointer_, (std::vector<bool>{true, false}));
}

TEST_F(Framing, NotIdleShowsThePointerEvenWhenStill) {
  // The first call stores the position and the second finds it unchanged, which hides the pointer
  // for the check below.
  call(true, CursorPoint{1, 1});
  call(true, CursorPoint{1, 1});
  EXPECT_FALSE(call(false, CursorPoint{1, 1}));
  EXPECT_EQ(pointer_, (std::vector<bool>{true, false}));
}

TEST_F(Framing, NoReadingForgetsThePositionAndShowsThePointer) {
  call(true, CursorPoint{1, 1});
  call(true, CursorPoint{1, 1});
  // The window went to the tray or lost the focus: nothing to read.
  EXPECT_FALSE(call(true, std::nullopt));
  EXPECT_EQ(pointer_, (std::vector<bool>{true, false}));
  // The position was forgotten: the same place counts as movement.
  EXPECT_TRUE(call(true, CursorPoint{1, 1}));
}

TEST_F(Framing, ANullIdleIgnoresAnyReading) {
  call(true, CursorPoint{1, 1});
  call(true, CursorPoint{1, 1});
  // The reading differs from the stored 1,1 and would count as movement if it were used, so false
  // proves it was ignored.
  EXPECT_FALSE(call(std::nullopt, CursorPoint{9, 9}));
  EXPECT_FALSE(state_.position.has_value());
  EXPECT_EQ(pointer_, (std::vector<bool>{true, false}));
}

TEST_F(Framing, ReleaseShowsAHiddenPointerOnce) {
  call(true, CursorPoint{1, 1});
  call(true, CursorPoint{1, 1});
  release(state_, [this](bool hidden) { pointer_.push_back(hidden); });
  // The second release finds the pointer already shown and must log nothing.
  release(state_, [this](bool hidden) { pointer_.push_back(hidden); });
  EXPECT_EQ(pointer_, (std::vector<bool>{true, false}));
  EXPECT_FALSE(state_.hidden);
}

}  // namespace
}  // namespace jabberden::cursor
