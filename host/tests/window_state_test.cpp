/*
 * Checks how a window's geometry is remembered and restored. A tracker turns window events into a
 * record, records are stored as JSON under the window's name, and a parsed record gives the
 * geometry to restore, raised to a minimum size. Fitting a position to the screens is a separate
 * step with its own table of cases. Unusable text gives no geometry instead of an error.
 */
#include "window/window_state.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "fakes.hpp"

namespace jabberden {
namespace {

TEST(WindowState, RoundTripAndRestoreOnlySizePositionMaximised) {
  WindowStates states;
  WindowState s;
  s.width = 1400;
  s.height = 900;
  s.x = 40;
  s.y = 60;
  s.maximized = true;
  s.visible = true;
  s.fullscreen = true;
  s.decorated = false;
  states["main"] = s;
  const auto text = serialise_window_states(states);
  // Every field is written, including those that restoring leaves out, such as visible and
  // decorated.
  for (const char* field : {"width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible",
                            "decorated", "fullscreen"}) {
    EXPECT_NE(text.find(std::string("\"") + field + "\""), std::string::npos) << field;
  }
  const auto parsed = parse_window_states(text);
  const auto g = geometry_to_restore(parsed, "main", 960, 600);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->width, 1400);
  EXPECT_EQ(g->height, 900);
  EXPECT_EQ(g->position, std::make_pair(40, 60));
  EXPECT_TRUE(g->maximized);
}

TEST(WindowState, SmallSizesAreRaisedToTheMinimum) {
  // Width and height are raised separately, 200 to 960 and 100 to 600. The fields left out of this
  // text do not make the record invalid.
  const auto parsed = parse_window_states(R"({"main":{"width":200,"height":100,"x":1,"y":2}})");
  const auto g = geometry_to_restore(parsed, "main", 960, 600);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->width, 960);
  EXPECT_EQ(g->height, 600);
}

TEST(WindowState, BrokenFilesGiveNoState) {
  // A width of 0 makes the record unusable, whereas the small but positive width in the test above
  // is raised to the minimum.
  for (const char* text : {"", "{", "[]", R"({"main":{"width":"wide","height":1}})",
                           R"({"main":{"width":0,"height":600}})", R"({"main":5})"}) {
    EXPECT_FALSE(geometry_to_restore(parse_window_states(text), "main", 960, 600)) << text;
  }
  // A good record under another name does not stand in for the missing one.
  EXPECT_FALSE(geometry_to_restore(parse_window_states(R"({"other":{"width":1000,"height":700}})"),
                                   "main", 960, 600));
}

TEST(WindowState, TheRecordKeepsTheNormalGeometryWhileMaximisedOrFullScreen) {
  WindowStateTracker t(1280, 800, std::nullopt);
  t.configured(1100, 700, 50, 60);
  struct Step {
    bool maximized;
    bool fullscreen;
  } steps[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& step : steps) {
    // The state has to change before the new size arrives. The other way round, 1920 by 1080 would
    // be taken for the normal size and the 1100 by 700 lost.
    t.state_changed(step.maximized, step.fullscreen);
    t.configured(1920, 1080, 0, 0);  // the screen-filling window
    const auto r = t.record(true, true);
    EXPECT_EQ(std::make_tuple(r.width, r.height, r.x, r.y, r.prev_x, r.prev_y),
              std::make_tuple(1100, 700, 50, 60, 50, 60));
    EXPECT_EQ(r.maximized, step.maximized);
    EXPECT_EQ(r.fullscreen, step.fullscreen);
  }
  t.state_changed(false, false);
  // Back in the normal state, a new size and position replace the remembered ones again.
  t.configured(1000, 650, 70, 80);
  // The first argument ends up as the record's visible flag.
  const auto r = t.record(false, true);
  EXPECT_EQ(std::make_tuple(r.width, r.height, r.x, r.y), std::make_tuple(1000, 650, 70, 80));
  EXPECT_FALSE(r.maximized);
  EXPECT_FALSE(r.fullscreen);
  EXPECT_FALSE(r.visible);
}

TEST(WindowState, APositionOffEveryScreenMovesOntoTheNearest) {
  // Two screens side by side, the right one lower and smaller.
  const std::vector<ScreenRect> screens{{0, 0, 1920, 1080}, {1920, 200, 1280, 720}};
  // Each case gives x, y, width and height, then the expected corner. The second screen runs to
  // 1920 + 1280 = 3200 across and 200 + 720 = 920 down, so a 1000 by 600 window from the far right
  // lands at 3200 - 1000 = 2200 and 920 - 600 = 320. The window from below keeps its x of 100 and
  // moves up to 1080 - 800 = 280.
  struct Case {
    int x, y, w, h;
    std::pair<int, int> expected;
  } cases[] = {
      {100, 100, 1280, 800, {100, 100}},      // on the first screen
      {2000, 300, 1100, 600, {2000, 300}},    // on the second
      {1900, 100, 1280, 800, {1900, 100}},    // across both: stays
      {1850, 50, 1280, 800, {1850, 50}},      // 70 px of it still on the first screen
      {1800, 1040, 1280, 800, {1800, 1040}},  // a title bar's worth still shows
      {-5000, 100, 1280, 800, {0, 100}},      // far left: onto the first, at its edge
      {4000, 400, 1000, 600, {2200, 320}},    // far right: onto the second, fitted inside
      {100, 3000, 1280, 800, {100, 280}},     // below everything
      {3500, -900, 1600, 900, {1920, 200}},   // larger than the nearest: its top-left corner
  };
  for (const auto& c : cases)
    EXPECT_EQ(place_on_screens(c.x, c.y, c.w, c.h, screens), c.expected) << c.x << "," << c.y;
  // Nothing known about the screens: nothing to correct against.
  EXPECT_EQ(place_on_screens(-5000, 7, 800, 600, {}), std::make_pair(-5000, 7));
}

TEST(WindowState, FileRoundTrip) {
  testing_support::TempDir dir;
  const auto file = dir.path() / ".window-state.json";
  // A file that does not exist yet loads as an empty set of states, not as an error.
  EXPECT_TRUE(load_window_states(file).value().empty());
  WindowStates states;
  states["main"].width = 1000;
  states["main"].height = 700;
  ASSERT_TRUE(save_window_states(file, states).ok());
  EXPECT_EQ(load_window_states(file).value().at("main").width, 1000);
}

}  // namespace
}  // namespace jabberden
