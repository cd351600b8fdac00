/*
 * Follows a page's command from the static table and the window's grant, through the argument
 * check, to the router that runs it. The first tests call the table, grant and check functions
 * directly and need no services; one of them compares the table with the client's own list, read
 * from disk. The Router fixture then sends JSON messages to a real router over fake platform parts
 * and waits for each answer, because some commands finish on a task pool. Its members keep their
 * state between calls, so the order of calls within a test matters.
 */
#include "lib/commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <set>

#include "fakes.hpp"
#include "lib/host_commands.hpp"
#include "lib/identity.hpp"

namespace jabberden {
namespace {

using nlohmann::json;
using testing_support::FakeSecrets;
using testing_support::FakeWindow;
using testing_support::TempDir;

TEST(CommandTable, EveryProgramCommandHasItsAllowAndDenyPermission) {
  const std::pair<const char*, const char*> expected[] = {
      {"app_ready", "app-ready"},
      {"frame_cursor", "frame-cursor"},
      {"secret_delete", "secret-delete"},
      {"secret_get", "secret-get"},
      {"secret_set", "secret-set"},
      {"shortcuts_set", "shortcuts-set"},
      {"show_main_window", "show-main-window"},
      {"tray_voice", "tray-voice"},
  };
  const auto& held = main_window_grant().permissions;
  // Comparing with a string_view compares the text, so it does not matter where either string is
  // stored.
  const auto holds = [&](std::string_view p) {
    return std::find(held.begin(), held.end(), p) != held.end();
  };
  for (const auto& [name, id] : expected) {
    const auto* spec = find_command(name);
    // A null entry ends the whole test here, since the next lines read through the pointer.
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_EQ(spec->allow, std::string("allow-") + id);
    EXPECT_EQ(spec->deny, std::string("deny-") + id);
    // The main window may call all eight.
    EXPECT_TRUE(holds(spec->allow)) << name;
    EXPECT_FALSE(holds(spec->deny)) << name;
  }
}

TEST(CommandTable, TheMainGrantHoldsOnlyWhatThePageMayCall) {
  const auto& grant = main_window_grant();
  EXPECT_EQ(grant.window, "main");
  // The set holds views and copies no text, so what the grant's permissions refer to must outlive
  // it.
  const std::set<std::string_view> held(grant.permissions.begin(), grant.permissions.end());
  EXPECT_TRUE(held.count("allow-secret-get"));
  EXPECT_TRUE(held.count("window:allow-start-dragging"));
  EXPECT_TRUE(held.count("window:allow-toggle-maximize"));
  // Notifications: ask, ask for permission, show, add and remove the click listener.
  for (const char* p :
       {"notification:allow-is-permission-granted", "notification:allow-request-permission",
        "notification:allow-notify", "notification:allow-register-listener",
        "notification:allow-remove-listener"})
    EXPECT_TRUE(held.count(p)) << p;
  EXPECT_FALSE(held.count("window:allow-close"));
  EXPECT_FALSE(held.count("window:allow-set-size"));
  // Looks for the word anywhere in the name, so a prefixed form such as window:deny-close would be
  // caught as well.
  for (auto p : held) EXPECT_EQ(p.find("deny"), std::string_view::npos) << p;
}

// A required field that is null counts as the wrong type, not as missing: secret_set with a null
// value is told that it must be a string. Optional fields such as idle accept both absence and
// null.
TEST(CommandLayer, RefusesBeforeAnyProgramCodeRuns) {
  struct Case {
    const char* window;
    // plugin:window|close is refused as not allowed while rm_rf is unknown, so the table can know
    // a command that the main window's grant leaves out.
    const char* cmd;
    // A braced list of pairs that start with a string becomes an object, so {{"key", 5}} is
    // {"key": 5}. The empty object is spelled out because empty braces would give null.
    json args;
    const char* error;  // "" means accepted
  } cases[] = {
      {"main", "app_ready", json::object(), ""},
      {"main", "rm_rf", json::object(), "unknown command rm_rf"},
      {"main", "", json::object(), "unknown command "},
      {"settings", "app_ready", json::object(),
       "command app_ready is not allowed for window settings"},
      {"", "secret_get", {{"key", "a"}}, "command secret_get is not allowed for window "},
      {"main", "plugin:window|close", json::object(),
       "command plugin:window|close is not allowed for window main"},
      {"main", "secret_get", json::object(), "invalid args for command secret_get: missing `key`"},
      {"main",
       "secret_get",
       {{"key", 5}},
       "invalid args for command secret_get: `key` must be a string"},
      {"main",
       "secret_set",
       {{"key", "a"}},
       "invalid args for command secret_set: missing `value`"},
      {"main",
       "secret_set",
       {{"key", "a"}, {"value", nullptr}},
       "invalid args for command secret_set: `value` must be a string"},
      {"main",
       "tray_voice",
       {{"connected", true}, {"muted", "no"}, {"deafened", false}},
       "invalid args for command tray_voice: `muted` must be a boolean"},
      {"main", "frame_cursor", json::object(), ""},  // idle may be left out
      {"main", "frame_cursor", {{"idle", nullptr}}, ""},
      {"main",
       "frame_cursor",
       {{"idle", 1}},
       "invalid args for command frame_cursor: `idle` must be a boolean or null"},
      {"main", "shortcuts_set", {{"pushToTalk", "Ctrl+F9"}, {"toggleMute", nullptr}}, ""},
      {"main",
       "shortcuts_set",
       {{"pushToTalk", 9}},
       "invalid args for command shortcuts_set: `pushToTalk` must be a string or null"},
      {"main", "app_ready", json::array(),
       "invalid args for command app_ready: expected an object"},
      {"main",
       "plugin:store|set",
       {{"path", "settings.json"}, {"key", "k"}},
       "invalid args for command plugin:store|set: missing `value`"},
  };
  for (const auto& c : cases) {
    auto r = check_call(c.window, c.cmd, c.args);
    if (std::string(c.error).empty()) {
      // The message is read only after a refusal, as an accepted call has no error to read.
      EXPECT_TRUE(r.ok()) << c.cmd << ": " << (r.ok() ? "" : r.error().message);
    } else {
      ASSERT_FALSE(r.ok()) << c.cmd;
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

// The lists of grants are made up here, so the outcome depends on them and not on what the main
// window really holds.
TEST(CommandLayer, ADenyInTheGrantWinsAndAMissingAllowRefuses) {
  for (const char* name : {"app_ready", "frame_cursor", "secret_delete", "secret_get", "secret_set",
                           "shortcuts_set", "show_main_window", "tray_voice"}) {
    const auto* spec = find_command(name);
    ASSERT_NE(spec, nullptr) << name;
    const std::string refused = std::string("command ") + name + " is not allowed for window main";
    // Both permissions sit side by side, so only the precedence of the deny can explain a refusal.
    const Grant denied[] = {{"main", {spec->allow, spec->deny}}};
    // The empty arguments are deliberate: secret_get would miss its key, yet the answer is the
    // refusal, which shows that permission is judged before arguments.
    auto r = check_call(command_table(), denied, "main", name, json::object());
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error().message, refused);
    // The window matches but the needed allow is absent. The text is the same as for a deny, so
    // the caller cannot tell the two apart.
    const Grant other[] = {{"main", {"allow-something-else"}}};
    r = check_call(command_table(), other, "main", name, json::object());
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error().message, refused);
  }
}

// A value of a type named in the client's list.
std::optional<json> sample_of(std::string_view type) {
  if (type == "boolean") return json(true);
  if (type == "string") return json("x");
  if (type == "number") return json(1.5);
  if (type == "null") return json(nullptr);
  // An object with mixed values, so a field declared this way is tried with more than a plain
  // scalar.
  if (type == "unknown") return json{{"volume", 0.5}, {"muted", false}};
  // Tells the caller that the type name is not one it can test, which it reports as a failure.
  return std::nullopt;
}

// "boolean | null" -> {"boolean", "null"}
std::vector<std::string> alternatives(const std::string& type) {
  // For "boolean | null" the bar is at 8, giving "boolean " and then "boolean" once trimmed. The
  // search goes on from 9, finds no bar, stops at the size 14 and yields "null".
  std::vector<std::string> out;
  std::size_t from = 0;
  // The comparison includes the size, so an empty text or one ending in a bar still yields a last,
  // empty part. The caller then reports that part as an unknown type.
  while (from <= type.size()) {
    // Without another bar, find gives npos; the minimum turns that into the end of the text.
    const auto bar = std::min(type.find('|', from), type.size());
    auto part = type.substr(from, bar - from);
    // For a part of spaces only, this erases everything, and the next line then works on an empty
    // string without harm.
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    out.push_back(part);
    from = bar + 1;
  }
  return out;
}

// The client lists each command it calls and the arguments it sends, and its type checker holds
// every call to that list: the list and the host's table must agree.
TEST(ClientCommands, EveryCommandTheClientCallsIsGrantedAndTakesWhatItSends) {
  std::ifstream in(JABBERDEN_CLIENT_COMMANDS_FILE);
  ASSERT_TRUE(in) << "cannot read " << JABBERDEN_CLIENT_COMMANDS_FILE;
  // With exceptions off, broken JSON gives a discarded value. That is not an object, so the next
  // assertion stops the test.
  const json list = json::parse(in, nullptr, false);
  ASSERT_TRUE(list.is_object() && !list.empty()) << JABBERDEN_CLIENT_COMMANDS_FILE;

  for (const auto& [name, sent] : list.items()) {
    const auto* spec = find_command(name);
    // Records the mismatch and moves on, so one run lists all the commands that disagree.
    if (spec == nullptr || !sent.is_object()) {
      ADD_FAILURE() << "the client calls " << name << ", which the host does not know";
      continue;
    }
    // Holds the first alternative of each field; the others wait in variants. For "boolean | null"
    // the call carries true, and null is tried later.
    json call = json::object();
    std::vector<std::pair<std::string, json>> variants;
    for (const auto& [field, type] : sent.items()) {
      const std::string& sent_field = field;  // (a lambda may not capture a structured binding)
      // A field the host does not list would be dropped silently at run time, so it is treated as
      // a mismatch here.
      const bool read = std::any_of(spec->args.begin(), spec->args.end(),
                                    [&](const ArgSpec& a) { return a.name == sent_field; });
      EXPECT_TRUE(read) << name << ": the client sends `" << field << "`, which the host ignores";
      for (const auto& alternative :
           alternatives(type.is_string() ? type.get<std::string>() : "")) {
        const auto value = sample_of(alternative);
        if (!value) {
          ADD_FAILURE() << name << "." << field << ": unknown type " << type.dump();
        } else if (!call.contains(field)) {
          call[field] = *value;
        } else {
          variants.emplace_back(field, *value);
        }
      }
    }
    // This also catches the opposite gap: an argument the host requires but the client never lists
    // is absent from the call, so the check refuses it.
    auto r = check_call(identity::kMainWindowLabel, name, call);
    EXPECT_TRUE(r.ok()) << name << " " << call.dump() << ": " << (r.ok() ? "" : r.error().message);
    // Each variant changes one field of a fresh copy. Two fields of "string | null" therefore give
    // the base call and two more, not all four combinations.
    for (const auto& [field, value] : variants) {
      json other = call;
      other[field] = value;
      r = check_call(identity::kMainWindowLabel, name, other);
      EXPECT_TRUE(r.ok()) << name << " " << other.dump() << ": "
                          << (r.ok() ? "" : r.error().message);
    }
  }
}

// The router end to end, with fakes for the window and the keyring.
class Router : public ::testing::Test {
 protected:
  // The initialisers run in the order in which the members are declared, whatever the order
  // written here. A member that takes another must therefore be declared below it, as control_ is
  // below revealed_.
  Router()
      : store_(dir_.path() / "settings.json"),
        secrets_(backend_, "dev.moorfink.pellow"),
        pool_(2, "test-pool"),
        control_(revealed_),
        notifications_(notification_server_,
                       [this](const std::string& event, const json& payload) {
                         emitted_.emplace_back(event, payload);
                       }),
        router_(HostServices{control_, store_, links_, secrets_, pool_, notifications_,
                             [this](const std::string& url) { opened_.push_back(url); },
                             [] { return std::string("werkplaats"); }, shortcuts_,
                             [this] { return &hotkeys_; },
                             [this](const std::string& event, const json& payload) {
                               // Goes to the same list as the notification events, so a test that
                               // counts entries sees both sources.
                               emitted_.emplace_back(event, payload);
                             },
                             [this] { return tray_ ? &*tray_ : nullptr; }, frame_cursor_},
                "t0k3n") {
    // The control is built without a window and learns of it here, before a test can send its
    // first message.
    control_.attach(&window_);
  }

  // Sends one message and waits for its answer.
  std::optional<Result<json>> call(const std::string& cmd, json args,
                                   const std::string& window = "main",
                                   const std::string& token = "t0k3n") {
    // The answer may come from a pool thread; the promise carries it to the waiting test.
    std::promise<Result<json>> answer;
    auto future = answer.get_future();
    // Each call uses id 7, and the callback checks that the answer brings the same id back. The
    // token defaults to the one the router was built with.
    json msg = {{"id", 7}, {"cmd", cmd}, {"args", std::move(args)}, {"token", token}};
    router_.handle_message(window, msg.dump(), [&](long long id, Result<json> r) {
      EXPECT_EQ(id, 7);
      answer.set_value(std::move(r));
    });
    // An empty result means that no answer came within five seconds. Tests check for it before
    // they look at ok(), so silence and refusal stay apart.
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  TempDir dir_;
  KeyValueStore store_;
  FakeSecrets backend_;
  secrets::SecretCommands secrets_;
  TaskPool pool_;
  DeepLinks links_;
  Revealed revealed_;
  MainWindowControl control_;
  FakeWindow window_;
  std::vector<std::string> opened_;
  testing_support::FakeNotifications notification_server_;
  // Event name and payload, in the order they were sent to the page.
  std::vector<std::pair<std::string, json>> emitted_;
  NotificationService notifications_;
  Shortcuts shortcuts_;
  testing_support::FakeHotkeys hotkeys_;
  // Empty stands for a desktop without a tray. The router gets a function instead of a pointer, so
  // a test can create the tray after the router exists.
  std::optional<testing_support::FakeTray> tray_;
  FrameCursor frame_cursor_;
  // Declared last, so the services it uses are built before it and destroyed after it.
  CommandRouter router_;
};

TEST_F(Router, MessagesWithoutTheBridgeTokenAreDropped) {
  bool answered = false;
  // A well-formed command that lacks only the token.
  router_.handle_message("main",
                         json({{"id", 1}, {"cmd", "app_ready"}, {"args", json::object()}}).dump(),
                         [&](long long, const Result<json>&) { answered = true; });
  router_.handle_message("main", "{not json",
                         [&](long long, const Result<json>&) { answered = true; });
  // The token is right here, but id 0 alone is enough for the message to be dropped.
  router_.handle_message("main", json({{"id", 0}, {"cmd", "app_ready"}, {"token", "t0k3n"}}).dump(),
                         [&](long long, const Result<json>&) { answered = true; });
  EXPECT_FALSE(answered);
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_FALSE(revealed_.flag.load());
}

TEST_F(Router, RefusalsRunNoProgramCode) {
  // The token is valid, so it is the window's missing grant that refuses the call.
  auto r = call("app_ready", json::object(), "other");
  ASSERT_TRUE(r && !r->ok());
  EXPECT_TRUE(window_.calls.empty());
  // A number as the value fails the argument check, so the keyring is never asked to store
  // anything.
  r = call("secret_set", {{"key", "session.token"}, {"value", 42}});
  ASSERT_TRUE(r && !r->ok());
  EXPECT_TRUE(backend_.items.empty());
}

TEST_F(Router, AppReadyRevealsOnceAndShowWorksOnlyAfterwards) {
  // Before the page has reported ready, the command succeeds but leaves the window hidden.
  auto r = call("show_main_window", json::object());
  ASSERT_TRUE(r && r->ok());
  EXPECT_TRUE(window_.calls.empty());
  ASSERT_TRUE(call("app_ready", json::object())->ok());
  // The second report is answered as a success, yet adds no further show or focus.
  ASSERT_TRUE(call("app_ready", json::object())->ok());
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"show", "focus"}));
  // Now the window has been revealed, so this restores it from the taskbar too: three calls join
  // the two already recorded.
  ASSERT_TRUE(call("show_main_window", json::object())->ok());
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"show", "focus", "unminimize", "show", "focus"}));
}

TEST_F(Router, FrameCursorReadsTheWindowsPointerAndHidesIt) {
  window_.cursor = CursorPoint{10, 20};
  // The same point is read twice and answers true, then false. The pointer is hidden once,
  // although idle is sent both times.
  EXPECT_EQ(call("frame_cursor", {{"idle", true}})->value(), json(true));
  EXPECT_EQ(call("frame_cursor", {{"idle", true}})->value(), json(false));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"hide_pointer"}));
  // Left out counts as null: the pointer shows again.
  EXPECT_EQ(call("frame_cursor", json::object())->value(), json(false));
  // The list is cumulative: the first entry comes from the idle calls, and only the second from
  // the call without idle.
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"hide_pointer", "show_pointer"}));
}

TEST_F(Router, TrayVoiceChangesTheTrayOrNothingWithoutOne) {
  const json args = {{"connected", true}, {"muted", true}, {"deafened", false}};
  // There is no tray yet; the page still gets a success, so it need not know whether the desktop
  // has one.
  auto r = call("tray_voice", args);
  ASSERT_TRUE(r && r->ok());
  tray_.emplace(tray::initial_tray());
  r = call("tray_voice", args);
  ASSERT_TRUE(r && r->ok());
  // The label offers the opposite of the current state: with muted true it is the Dutch for
  // turning the microphone on.
  EXPECT_EQ(tray_->item("tray.mute").label, "Microfoon aanzetten");
  EXPECT_TRUE(tray_->item("tray.leave").enabled);
}

TEST_F(Router, ShortcutsSetAnswersTheStatusOnTheTaskPool) {
  // Another program already holds Ctrl+KeyD, which is the combination toggleDeafen asks for below.
  hotkeys_.owned_elsewhere.push_back({shortcuts::kCtrl, "KeyD"});
  auto r = call("shortcuts_set",
                {{"pushToTalk", "F9"}, {"toggleMute", nullptr}, {"toggleDeafen", "Ctrl+KeyD"}});
  ASSERT_TRUE(r && r->ok());
  // One flag per shortcut tells whether it is active. False covers both the one sent as null and
  // the one held elsewhere, and neither makes the whole call fail.
  EXPECT_EQ(r->value(), json({{"pushToTalk", true}, {"toggleMute", false}, {"toggleDeafen", false}}));
  // Push to talk lands in slot 0, and F9 carries no modifiers.
  EXPECT_TRUE(hotkeys_.taken(0, {0, "F9"}));
}

TEST_F(Router, SecretsRoundTripOnTheTaskPool) {
  // A secret that does not exist reads as null, which is a success and not an error.
  EXPECT_EQ(call("secret_get", {{"key", "session.token"}})->value(), json(nullptr));
  ASSERT_TRUE(call("secret_set", {{"key", "session.token"}, {"value", "abc"}})->ok());
  EXPECT_EQ(call("secret_get", {{"key", "session.token"}})->value(), json("abc"));
  ASSERT_TRUE(call("secret_delete", {{"key", "session.token"}})->ok());
  // Deleting again succeeds too, so the page may clear a secret without asking first whether it
  // exists.
  ASSERT_TRUE(call("secret_delete", {{"key", "session.token"}})->ok());
  EXPECT_EQ(call("secret_get", {{"key", "session.token"}})->value(), json(nullptr));
}

TEST_F(Router, AFailedOrUnrunWorkerStillAnswersWithItsText) {
  // Makes the backend throw instead of reporting a failure; the exception must still end in an
  // answer, or the page would wait forever.
  backend_.throws = true;
  for (const char* cmd : {"secret_get", "secret_delete"}) {
    auto r = call(cmd, {{"key", "session.token"}});
    ASSERT_TRUE(r.has_value()) << cmd << " was never answered";
    ASSERT_FALSE(r->ok()) << cmd;
    EXPECT_EQ(r->error().message, "De sleutelhanger gaf geen antwoord. Mèh.") << cmd;
  }
  backend_.throws = false;
  // From here on the pool runs no new work, and the router has to answer for tasks that never
  // start.
  pool_.shutdown();
  auto r = call("secret_set", {{"key", "session.token"}, {"value", "x"}});
  ASSERT_TRUE(r && !r->ok());
  EXPECT_EQ(r->error().message, "De sleutelhanger gaf geen antwoord. Mèh.");
  EXPECT_TRUE(backend_.items.empty());
  // Outside the secret commands the text is a general one that names the command.
  r = call("plugin:os|hostname", json::object());
  ASSERT_TRUE(r && !r->ok());
  EXPECT_EQ(r->error().message, "the host could not finish plugin:os|hostname");
}

TEST_F(Router, OpenerTakesWebAddressesOnly) {
  ASSERT_TRUE(call("plugin:opener|open_url", {{"url", "https://example.org/"}})->ok());
  auto r = call("plugin:opener|open_url", {{"url", "mailto:iemand@example.nl"}});
  ASSERT_FALSE(r->ok());
  // The message shows only the scheme, not the address after it.
  EXPECT_EQ(r->error().message, "Alleen webadressen kunnen open: mailto:");
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.org/"}));
}

TEST_F(Router, NotificationsAskShowAndReportAClickOnlyToAListeningPage) {
  EXPECT_EQ(call("plugin:notification|is_permission_granted", json::object())->value(), json(true));
  EXPECT_EQ(call("plugin:notification|request_permission", json::object())->value(),
            json("granted"));
  auto r =
      call("plugin:notification|notify", {{"id", 1}, {"title", "Anna noemde je"}, {"body", "hoi"}});
  ASSERT_TRUE(r && r->ok()) << (r ? r->error().message : "no answer");
  // The fake hands out system ids from 41 upwards, so the three notifications shown in this test
  // get 41, 42 and 43.
  ASSERT_EQ(notification_server_.shown.size(), 1U);
  EXPECT_EQ(notification_server_.shown[0].title, "Anna noemde je");

  // Not listening yet: the click closes the notification, the page hears nothing.
  notifications_.on_action(":1.7", 41, "default");
  EXPECT_EQ(notification_server_.closed, (std::vector<std::uint32_t>{41}));
  EXPECT_TRUE(emitted_.empty());

  ASSERT_TRUE(call("plugin:notification|register_listener", {{"event", "actionPerformed"}})->ok());
  ASSERT_TRUE(call("plugin:notification|notify", {{"id", 2}, {"title", "t"}, {"body", ""}})->ok());
  // The click carries the system id 42, while the event below carries the page's own id 2, so the
  // service has to keep the link between them.
  notifications_.on_action(":1.7", 42, "default");
  ASSERT_EQ(emitted_.size(), 1U);
  EXPECT_EQ(emitted_[0].first, "notification://action-performed");
  EXPECT_EQ(emitted_[0].second, (json{{"id", 2}, {"action", "tap"}}));

  ASSERT_TRUE(call("plugin:notification|remove_listener", {{"event", "actionPerformed"}})->ok());
  ASSERT_TRUE(call("plugin:notification|notify", {{"id", 3}, {"title", "t"}, {"body", ""}})->ok());
  notifications_.on_action(":1.7", 43, "default");
  // Still the one event from before: the click on 43 reaches nobody once the listener is removed.
  EXPECT_EQ(emitted_.size(), 1U);

  // Only known event names can be registered; others get an error instead of a listener that would
  // never fire.
  r = call("plugin:notification|register_listener", {{"event", "somethingElse"}});
  ASSERT_TRUE(r && !r->ok());
  r = call("plugin:notification|notify", {{"id", "1"}, {"title", "t"}, {"body", ""}});
  ASSERT_TRUE(r && !r->ok());
  EXPECT_EQ(r->error().message,
            "invalid args for command plugin:notification|notify: `id` must be a number");
}

TEST_F(Router, WithoutANotificationServerNothingIsGrantedOrShown) {
  notification_server_.up = false;
  EXPECT_EQ(call("plugin:notification|is_permission_granted", json::object())->value(),
            json(false));
  // The request answers with a word, unlike the check above, which answers with a boolean.
  EXPECT_EQ(call("plugin:notification|request_permission", json::object())->value(),
            json("denied"));
  auto r = call("plugin:notification|notify", {{"id", 1}, {"title", "t"}, {"body", "b"}});
  // The page gets an error here, so it can tell that the message was not shown.
  ASSERT_TRUE(r && !r->ok());
  EXPECT_TRUE(notification_server_.shown.empty());
}

TEST_F(Router, ServiceOperations) {
  EXPECT_EQ(call("plugin:os|hostname", json::object())->value(), json("werkplaats"));
  // No link was given at the start, and that reads as null, not as an empty list.
  EXPECT_EQ(call("plugin:deep-link|get_current", json::object())->value(), json(nullptr));
  ASSERT_TRUE(call("plugin:window|toggle_maximize", json::object())->ok());
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"toggle_maximize"}));
}

}  // namespace
}  // namespace jabberden
