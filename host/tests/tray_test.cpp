/*
 * Checks the tray menu's behaviour against a fake tray: how a voice status becomes labels and
 * enabled items, how item ids lead to actions and events, and when closing the window hides it
 * instead. show_voice_status() changes the items one after another through the tray it is given,
 * and the tests then read the items and the list of changes back from the fake. Tables of cases
 * cover the combinations of flags and settings.
 */
#include "lib/tray.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.hpp"

namespace jabberden::tray {
namespace {

using nlohmann::json;
using testing_support::FakeTray;

// One flag is enough for mute, deafen and leave, because the three are switched on and off
// together.
struct Shown {
  std::string mute_label;
  std::string deafen_label;
  bool enabled;
};

// The status is filled in the order connected, muted, deafened: {true, false, true} is a connected
// member who is deafened but not muted.
struct VoiceCase {
  VoiceStatus status;
  Shown shown;
};

class VoiceItems : public ::testing::TestWithParam<VoiceCase> {};

TEST_P(VoiceItems, FollowTheSession) {
  FakeTray tray(initial_tray());
  // Start from the opposite state, so every field has to be set.
  const auto& c = GetParam();
  // For the case {true, true, false} this first shows {false, false, true}, so a field the second
  // call forgot would keep its wrong value.
  ASSERT_TRUE(show_voice_status(&tray, {!c.status.connected, !c.status.muted, !c.status.deafened}).ok());
  ASSERT_TRUE(show_voice_status(&tray, c.status).ok());
  EXPECT_EQ(tray.item(std::string(kItemMute)).label, c.shown.mute_label);
  EXPECT_EQ(tray.item(std::string(kItemDeafen)).label, c.shown.deafen_label);
  for (auto id : {kItemMute, kItemDeafen, kItemLeave})
    EXPECT_EQ(tray.item(std::string(id)).enabled, c.shown.enabled) << id;
  // The leave label is the same in every case; only its enabled flag follows the status.
  EXPECT_EQ(tray.item(std::string(kItemLeave)).label, "Spraak verlaten");
  // Open and quit are never touched.
  EXPECT_TRUE(tray.item(std::string(kItemOpen)).enabled);
  EXPECT_TRUE(tray.item(std::string(kItemQuit)).enabled);
}

// Each flag acts alone: muted picks the first label, deafened the second, connected the enabled
// state. A label names what a click will do, so a muted member sees "Microfoon aanzetten".
INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceItems,
    ::testing::Values(
        VoiceCase{{false, false, false}, {"Microfoon dempen", "Geluid uitzetten", false}},
        VoiceCase{{true, false, false}, {"Microfoon dempen", "Geluid uitzetten", true}},
        VoiceCase{{true, true, false}, {"Microfoon aanzetten", "Geluid uitzetten", true}},
        VoiceCase{{true, false, true}, {"Microfoon dempen", "Geluid aanzetten", true}},
        // Labels follow the member's flags even outside a session (items then off).
        VoiceCase{{false, true, true}, {"Microfoon aanzetten", "Geluid aanzetten", false}}));

TEST(VoiceItems, StartOffWithTheirPlainLabels) {
  const auto config = initial_tray();
  std::vector<std::string> ids;
  for (const auto& i : config.items) ids.push_back(i.id);
  // The order counts too, and so do the two entries with an empty id, after open and before quit.
  EXPECT_EQ(ids, (std::vector<std::string>{"tray.open", "", "tray.mute", "tray.deafen",
                                           "tray.leave", "", "tray.quit"}));
  FakeTray tray(config);
  EXPECT_FALSE(tray.item("tray.mute").enabled);
  EXPECT_FALSE(tray.item("tray.leave").enabled);
  EXPECT_EQ(tray.item("tray.open").label, "Open Jabberden");
  EXPECT_EQ(tray.item("tray.quit").label, "Afsluiten");
}

TEST(VoiceItems, AFailedChangeStopsTheRestAndGivesItsText) {
  FakeTray tray(initial_tray());
  // The mute label is changed first and the deafen label is then refused, which ends the call with
  // the fake's own error text. Enabling comes after the labels, so mute is still off at the end.
  tray.refuse_changes_of = std::string(kItemDeafen);
  auto r = show_voice_status(&tray, {true, true, true});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "menu item tray.deafen is gone");
  // Only the mute label changed; nothing was enabled.
  EXPECT_EQ(tray.changes, (std::vector<std::string>{"tray.mute"}));
  EXPECT_FALSE(tray.item("tray.mute").enabled);
}

// A null tray is a success with a null value, so a caller need not check for a tray first.
TEST(VoiceItems, WithoutATrayThereIsNothingToChange) {
  auto r = show_voice_status(nullptr, {true, true, true});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), json(nullptr));
}

TEST(TrayMenu, ItemsMapToTheirActionsAndEvents) {
  EXPECT_EQ(action_for("tray.open"), Action::kShowWindow);
  EXPECT_EQ(action_for("tray.quit"), Action::kQuit);
  EXPECT_EQ(event_for(action_for("tray.mute")), "jabberden://toggle-mute");
  EXPECT_EQ(event_for(action_for("tray.deafen")), "jabberden://toggle-deafen");
  EXPECT_EQ(event_for(action_for("tray.leave")), "jabberden://leave-voice");
  // An action without an event gives an empty string.
  EXPECT_EQ(event_for(Action::kShowWindow), "");
  // Ids compare exactly.
  for (const char* id : {"", "tray.Open", "tray.open ", "tray", "tray.quit.", "open"})
    EXPECT_EQ(action_for(id), Action::kNone) << id;
}

// The setting is kept as raw JSON so that values of the wrong type can be tried as well.
struct CloseCase {
  bool have_tray;
  json background;
  bool hides;
};

class Closing : public ::testing::TestWithParam<CloseCase> {};

TEST_P(Closing, HidesToTheTrayUnlessBackgroundIsFalse) {
  EXPECT_EQ(hide_on_close(GetParam().have_tray, GetParam().background), GetParam().hides)
      << GetParam().background.dump();
}

// With a tray, only a real JSON false stops the hiding; null, the string "false" and the number 0
// all still hide. Null is also what the settings store answers for a key that was never set.
// Without a tray the window does not hide, even when the setting is true.
INSTANTIATE_TEST_SUITE_P(Cases, Closing,
                         ::testing::Values(CloseCase{true, json(nullptr), true},
                                           CloseCase{true, true, true},
                                           CloseCase{true, false, false},
                                           CloseCase{true, "false", true},
                                           CloseCase{true, 0, true},
                                           CloseCase{false, true, false},
                                           CloseCase{false, json(nullptr), false}));

}  // namespace
}  // namespace jabberden::tray
