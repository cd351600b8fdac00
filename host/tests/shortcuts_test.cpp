/*
 * Checks global shortcuts from the text of a key combination to the events the page receives.
 * accept_for_global decides whether a text may be grabbed at all; set_shortcuts then drops the old
 * grabs, tries the new combinations and reports per action whether it worked. on_hotkey turns key
 * presses into events and uses ptt_held in the shared state to remember whether push-to-talk is
 * down. The fixture runs this against fake hotkeys and records the events in order.
 */
#include "shortcuts/shortcuts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes.hpp"
#include "shortcuts/accelerator.hpp"

namespace jabberden::shortcuts {
namespace {

using nlohmann::json;

struct AcceptCase {
  std::string text;
  bool accepted;
};

class AcceptForGlobal : public ::testing::TestWithParam<AcceptCase> {};

// Prints the text on failure, since the parameter index alone does not tell which combination
// broke.
TEST_P(AcceptForGlobal, TakesOnlyCombinationsThatLeaveTypingAlone) {
  EXPECT_EQ(accept_for_global(GetParam().text).has_value(), GetParam().accepted)
      << GetParam().text;
}

// A global grab takes the key away from other programs. Shift does not help a letter, because
// Shift+A is still typing, so such a key needs Ctrl, Alt or Super. Function and media keys type
// nothing and may stand alone. Names are matched with their exact case, a modifier may appear
// once, and exactly one key must come last.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptForGlobal,
    ::testing::Values(
        // Ordinary typing stays with the other programs.
        AcceptCase{"Shift+KeyA", false}, AcceptCase{"KeyA", false}, AcceptCase{"Digit5", false},
        AcceptCase{"Space", false}, AcceptCase{"Shift+Space", false},
        AcceptCase{"Numpad5", false}, AcceptCase{"CapsLock", false},
        // A non-Shift modifier, or a key that types nothing.
        AcceptCase{"Ctrl+KeyA", true}, AcceptCase{"Alt+Shift+KeyA", true},
        AcceptCase{"Super+Space", true}, AcceptCase{"F13", true}, AcceptCase{"F1", true},
        AcceptCase{"F24", true}, AcceptCase{"Shift+F5", true}, AcceptCase{"Pause", true},
        AcceptCase{"PrintScreen", true}, AcceptCase{"ScrollLock", true},
        AcceptCase{"MediaPlayPause", true}, AcceptCase{"AudioVolumeMute", true},
        AcceptCase{"Ctrl+Alt+Shift+Super+NumpadEnter", true},
        // Outside the key list or the format.
        AcceptCase{"F0", false}, AcceptCase{"F25", false}, AcceptCase{"F01", false},
        AcceptCase{"Ctrl+Keya", false}, AcceptCase{"ctrl+KeyA", false},
        AcceptCase{"Ctrl+M", false}, AcceptCase{"Ctrl", false}, AcceptCase{"Ctrl+", false},
        AcceptCase{"Ctrl++KeyA", false}, AcceptCase{"Ctrl+Ctrl+KeyA", false},
        AcceptCase{"Ctrl+KeyA+KeyB", false}, AcceptCase{"KeyA+Ctrl", false},
        AcceptCase{"Ctrl+Numpad10", false}, AcceptCase{"", false}, AcceptCase{"   ", false},
        // White space around the text and its parts is not part of it.
        AcceptCase{"  Ctrl + Alt + KeyM \t", true}));

TEST(AcceptForGlobal, LengthIsCountedInUtf8BytesAfterTrimming) {
  // "Ctrl+" and a key, padded inside with spaces up to the limit: 64 bytes pass, 65 do not.
  const auto padded = [](std::size_t total) {
    std::string s = "Ctrl+";
    // "Ctrl+F9" is 7 bytes, so a total of 64 needs 57 spaces of filling. A total below 7 would
    // wrap around, as the subtraction is unsigned.
    s += std::string(total - std::string("Ctrl+F9").size(), ' ');
    s += "F9";
    return s;
  };
  EXPECT_TRUE(accept_for_global(padded(kMaxAcceleratorBytes)).has_value());
  EXPECT_FALSE(accept_for_global(padded(kMaxAcceleratorBytes + 1)).has_value());
  // The outer spaces bring the text to 69 bytes, yet it passes, because trimming comes before
  // counting. Spaces next to the plus sign do count, even though they are ignored when the parts
  // are read.
  EXPECT_TRUE(accept_for_global("   " + padded(kMaxAcceleratorBytes) + "  ").has_value());
}

// Modifiers are combined as bits, so "Shift+Ctrl" and "Ctrl+Shift" give the same value and can be
// compared as equal combinations.
TEST(ParseAccelerator, ModifiersMayComeInAnyOrderBeforeTheKey) {
  const auto a = parse_accelerator("Shift+Ctrl+KeyM");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->modifiers, kCtrl | kShift);
  EXPECT_EQ(a->key, "KeyM");
}

// state_ lives through the whole test, so calls to set and press build on each other the way they
// do for a running host.
class SetShortcuts : public ::testing::Test {
 protected:
  Result<json> set(const json& settings) {
    return set_shortcuts(state_, hotkeys_, emit_, settings);
  }
  // The number passed on is the action itself, the same one the grabs are stored under, so no
  // actual grab is needed to simulate a press.
  void press(Action action, bool down) { on_hotkey(state_, emit_, static_cast<int>(action), down); }

  Shortcuts state_;
  testing_support::FakeHotkeys hotkeys_;
  std::vector<std::pair<std::string, json>> events_;
  Emit emit_ = [this](const std::string& event, const json& payload) {
    events_.emplace_back(event, payload);
  };
};

// One action succeeds and two fail for different reasons. Shift+KeyA is rejected by the typing
// rule, while Ctrl+Alt+KeyD is a valid combination that another program already owns. Both are
// reported as false within a successful result, and only F13 ends up grabbed.
TEST_F(SetShortcuts, StatusIsTrueExactlyForWhatWasGrabbed) {
  hotkeys_.owned_elsewhere.push_back({kCtrl | kAlt, "KeyD"});
  auto r = set({{"pushToTalk", "F13"}, {"toggleMute", "Shift+KeyA"}, {"toggleDeafen", "Ctrl+Alt+KeyD"}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), json({{"pushToTalk", true}, {"toggleMute", false}, {"toggleDeafen", false}}));
  EXPECT_EQ(hotkeys_.grabs.size(), 1U);
  EXPECT_TRUE(hotkeys_.taken(static_cast<int>(Action::kPushToTalk), {0, "F13"}));
}

// Push-to-talk goes first and wins. The spaces in " Ctrl+KeyM " do not make it a different
// combination, so the comparison must use the parsed form and not the text.
TEST_F(SetShortcuts, TheEarlierActionKeepsASharedCombination) {
  auto r = set({{"pushToTalk", "Ctrl+KeyM"}, {"toggleMute", "Ctrl+KeyM"}, {"toggleDeafen", " Ctrl+KeyM "}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), json({{"pushToTalk", true}, {"toggleMute", false}, {"toggleDeafen", false}}));
  EXPECT_TRUE(hotkeys_.taken(static_cast<int>(Action::kPushToTalk), {kCtrl, "KeyM"}));
}

TEST_F(SetShortcuts, ACombinationRefusedEarlierIsStillFreeForALaterAction) {
  // Refused by the window system, so not "held" by push-to-talk.
  hotkeys_.owned_elsewhere.push_back({kCtrl, "KeyP"});
  auto r = set({{"pushToTalk", "Ctrl+KeyP"}, {"toggleMute", "Ctrl+KeyQ"}, {"toggleDeafen", nullptr}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), json({{"pushToTalk", false}, {"toggleMute", true}, {"toggleDeafen", false}}));
}

// Null unbinds an action and reports false. The count of 2 shows that each call releases the old
// grabs once, also the first call, when there was nothing to release.
TEST_F(SetShortcuts, EveryCallStartsFromNothing) {
  ASSERT_TRUE(set({{"pushToTalk", "F9"}, {"toggleMute", "F10"}, {"toggleDeafen", "F11"}}).ok());
  auto r = set({{"pushToTalk", nullptr}, {"toggleMute", nullptr}, {"toggleDeafen", nullptr}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), json({{"pushToTalk", false}, {"toggleMute", false}, {"toggleDeafen", false}}));
  EXPECT_TRUE(hotkeys_.grabs.empty());
  EXPECT_EQ(hotkeys_.releases, 2);
}

// Changing the binding while the key is down must send the missing "pressed": false itself.
// Otherwise the page would keep the microphone open for a key that is no longer bound. Actions
// left out of the settings are accepted.
TEST_F(SetShortcuts, AHeldPushToTalkIsReleasedByAChangeOfBindings) {
  ASSERT_TRUE(set({{"pushToTalk", "F9"}}).ok());
  press(Action::kPushToTalk, true);
  ASSERT_TRUE(set({{"pushToTalk", "F10"}}).ok());
  EXPECT_EQ(events_, (std::vector<std::pair<std::string, json>>{
                         {"jabberden://ptt", {{"pressed", true}}},
                         {"jabberden://ptt", {{"pressed", false}}}}));
  EXPECT_FALSE(state_.ptt_held.load());
  // Not held: a further change sends nothing.
  ASSERT_TRUE(set({{"pushToTalk", "F9"}}).ok());
  EXPECT_EQ(events_.size(), 2U);
}

// A held key repeats its down event. The first down sets ptt_held and sends an event, the next two
// find it set and stay silent; the first up clears it and the second up has nothing left to do.
// Five calls thus give two events.
TEST_F(SetShortcuts, AutoRepeatOfPushToTalkSendsOneDownAndOneUp) {
  press(Action::kPushToTalk, true);
  press(Action::kPushToTalk, true);
  press(Action::kPushToTalk, true);
  press(Action::kPushToTalk, false);
  press(Action::kPushToTalk, false);
  EXPECT_EQ(events_, (std::vector<std::pair<std::string, json>>{
                         {"jabberden://ptt", {{"pressed", true}}},
                         {"jabberden://ptt", {{"pressed", false}}}}));
}

// Toggles keep no held state: three downs give three events in the order pressed, with null as
// payload, and the up in between adds nothing. ptt_held must stay false, as it belongs to
// push-to-talk alone.
TEST_F(SetShortcuts, TogglesFireOnEveryDownAndNeverOnUp) {
  press(Action::kToggleMute, true);
  press(Action::kToggleMute, false);
  press(Action::kToggleDeafen, true);
  press(Action::kToggleMute, true);
  EXPECT_EQ(events_, (std::vector<std::pair<std::string, json>>{
                         {"jabberden://toggle-mute", nullptr},
                         {"jabberden://toggle-deafen", nullptr},
                         {"jabberden://toggle-mute", nullptr}}));
  EXPECT_FALSE(state_.ptt_held.load());
}

}  // namespace
}  // namespace jabberden::shortcuts
