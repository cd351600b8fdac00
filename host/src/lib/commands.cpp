/*
 * Declares the commands a page can call and decides whether a given call may run. The table is the
 * single source: main_window_grant derives its permissions from it, and check_call tests a call
 * against both and returns the matching entry. Running the handler is left to the caller, on the
 * thread that runs_on names, and must follow a successful check, because handlers read their
 * required arguments without testing them. Handlers do their work through HostServices and answer
 * with JSON or an error.
 */
#include "lib/commands.hpp"

#include <algorithm>
#include <optional>

#include "cursor/frame_cursor.hpp"
#include "lib/host_commands.hpp"
#include "lib/identity.hpp"
#include "lib/navigation.hpp"
#include "lib/notifications.hpp"
#include "secrets/secret_rules.hpp"

namespace jabberden {

namespace {

using enum ArgType;
using enum RunsOn;
using nlohmann::json;

// Entries with this label are the ones main_window_grant collects.
constexpr std::string_view kMain = identity::kMainWindowLabel;
// Matches no window grant, so the permissions of such an entry are left out of main_window_grant.
constexpr std::string_view kNever = {};

// Operations on the whole store take only a path, those on one entry also a key. table() copies
// both lists on its first call, so it must not be called from another file's static
// initialisation, which may run before these exist.
const std::vector<ArgSpec> kStorePath = {{"path", kString, true}};
const std::vector<ArgSpec> kStoreKey = {{"path", kString, true}, {"key", kString, true}};

// Throws if the argument is absent or not a string, so use it only for arguments declared as
// required kString.
std::string text_arg(const json& args, const char* name) {
  return args.at(name).get<std::string>();
}

// `plugin:store|{op}` hands the call to the key-value store, which checks the file name itself.
CommandHandler store(std::string op) {
  // The closure owns its copy of the operation name, so the handler can outlive the call to
  // store(). The arguments are passed on whole.
  return [op = std::move(op)](HostServices& s, const json& args) -> Result<json> {
    return s.store.handle(op, args);
  };
}

// Built on the first call and kept until the program ends, so pointers and spans into it stay
// valid. Giving an entry the window kMain is all it takes to grant it to the page, since the grant
// is computed from this list.
const std::vector<CommandSpec>& table() {
  static const std::vector<CommandSpec> kTable = {
      // Program commands.
      {.name = "app_ready",
       .window = kMain,
       .allow = "allow-app-ready",
       .deny = "deny-app-ready",
       .runs_on = kMainThread,
       .args = {},
       .run = [](HostServices& s, const json&) -> Result<json> {
         // Commands without a result answer with a JSON null, which resolves the page's promise
         // with null.
         s.window.reveal();
         return json(nullptr);
       }},
      {.name = "show_main_window",
       .window = kMain,
       .allow = "allow-show-main-window",
       .deny = "deny-show-main-window",
       .runs_on = kMainThread,
       .args = {},
       .run = [](HostServices& s, const json&) -> Result<json> {
         s.window.show();
         return json(nullptr);
       }},
      // The tray's voice items and cursor framing act on windows: main thread.
      {.name = "tray_voice",
       .window = kMain,
       .allow = "allow-tray-voice",
       .deny = "deny-tray-voice",
       .runs_on = kMainThread,
       .args = {{"connected", kBool, true}, {"muted", kBool, true}, {"deafened", kBool, true}},
       .run = [](HostServices& s, const json& args) -> Result<json> {
         // Without a tray the function still runs and gets a null pointer, so it decides the
         // answer for that case. The three at() calls cannot throw after check_call, as all three
         // arguments are required booleans.
         return tray::show_voice_status(s.tray ? s.tray() : nullptr,
                                        {.connected = args.at("connected").get<bool>(),
                                         .muted = args.at("muted").get<bool>(),
                                         .deafened = args.at("deafened").get<bool>()});
       }},
      {.name = "frame_cursor",
       .window = kMain,
       .allow = "allow-frame-cursor",
       .deny = "deny-frame-cursor",
       .runs_on = kMainThread,
       .args = {{"idle", kNullableBool, false}},
       .run = [](HostServices& s, const json& args) -> Result<json> {
         platform::WebWindow* w = s.window.window();
         // An absent `idle` and an explicit null both leave this empty; true and false are passed
         // on as they are.
         std::optional<bool> idle;
         if (const auto it = args.find("idle"); it != args.end() && it->is_boolean())
           idle = it->get<bool>();
         // The pointer position is read only when the page sent a boolean and there is a window;
         // otherwise cursor::frame gets no reading.
         std::optional<CursorPoint> reading;
         if (idle && w != nullptr) reading = w->cursor_position();
         // frame_cursor is state held in HostServices, so it carries over from one call to the
         // next. Without a window the callback does nothing.
         return json(cursor::frame(s.frame_cursor, idle, reading, [w](bool hidden) {
           if (w != nullptr) w->set_pointer_hidden(hidden);
         }));
       }},
      {.name = "shortcuts_set",
       .window = kMain,
       .allow = "allow-shortcuts-set",
       .deny = "deny-shortcuts-set",
       .runs_on = kTaskPool,
       .args = {{"pushToTalk", kNullableString, false},
                {"toggleMute", kNullableString, false},
                {"toggleDeafen", kNullableString, false}},
       .run = [](HostServices& s, const json& args) -> Result<json> {
         // Takes the place of real hotkeys when there is no provider or the provider returns null,
         // so set_shortcuts always has an object to work with. It lives only for the length of
         // this call.
         shortcuts::NoGlobalHotkeys none;
         platform::GlobalHotkeys* hotkeys = s.hotkeys ? s.hotkeys() : nullptr;
         // The arguments go in unopened: all three are optional, and each may be absent, null or a
         // string.
         return shortcuts::set_shortcuts(s.shortcuts, hotkeys != nullptr ? *hotkeys : none,
                                         s.emit, args);
       },
       .no_answer = shortcuts::kSetFailedText},
      {.name = "secret_get",
       .window = kMain,
       .allow = "allow-secret-get",
       .deny = "deny-secret-get",
       .runs_on = kTaskPool,
       .args = {{"key", kString, true}},
       .run = [](HostServices& s, const json& args) -> Result<json> {
         // The table only establishes that the key is a string; any further rule about keys is up
         // to the secrets service.
         return s.secrets.get(text_arg(args, "key"));
       },
       .no_answer = secrets::kNoAnswerText},
      {.name = "secret_set",
       .window = kMain,
       .allow = "allow-secret-set",
       .deny = "deny-secret-set",
       .runs_on = kTaskPool,
       .args = {{"key", kString, true}, {"value", kString, true}},
       .run = [](HostServices& s, const json& args) -> Result<json> {
         // Both arguments are required strings, so null cannot be used to clear a secret; that is
         // what secret_delete is for.
         return s.secrets.set(text_arg(args, "key"), text_arg(args, "value"));
       },
       .no_answer = secrets::kNoAnswerText},
      {.name = "secret_delete",
       .window = kMain,
       .allow = "allow-secret-delete",
       .deny = "deny-secret-delete",
       .runs_on = kTaskPool,
       .args = {{"key", kString, true}},
       .run = [](HostServices& s, const json& args) -> Result<json> {
         return s.secrets.remove(text_arg(args, "key"));
       },
       .no_answer = secrets::kNoAnswerText},

      // Key-value store (settings.json only).
      {.name = "plugin:store|get",
       .window = kMain,
       .allow = "store:allow-get",
       .deny = "store:deny-get",
       .runs_on = kMainThread,
       .args = kStoreKey,
       .run = store("get")},
      {.name = "plugin:store|set",
       .window = kMain,
       .allow = "store:allow-set",
       .deny = "store:deny-set",
       .runs_on = kMainThread,
       .args = {{"path", kString, true}, {"key", kString, true}, {"value", kAnyJson, true}},
       .run = store("set")},
      {.name = "plugin:store|has",
       .window = kMain,
       .allow = "store:allow-has",
       .deny = "store:deny-has",
       .runs_on = kMainThread,
       .args = kStoreKey,
       .run = store("has")},
      {.name = "plugin:store|delete",
       .window = kMain,
       .allow = "store:allow-delete",
       .deny = "store:deny-delete",
       .runs_on = kMainThread,
       .args = kStoreKey,
       .run = store("delete")},
      {.name = "plugin:store|clear",
       .window = kMain,
       .allow = "store:allow-clear",
       .deny = "store:deny-clear",
       .runs_on = kMainThread,
       .args = kStorePath,
       .run = store("clear")},
      {.name = "plugin:store|reset",
       .window = kMain,
       .allow = "store:allow-reset",
       .deny = "store:deny-reset",
       .runs_on = kMainThread,
       .args = kStorePath,
       .run = store("reset")},
      {.name = "plugin:store|keys",
       .window = kMain,
       .allow = "store:allow-keys",
       .deny = "store:deny-keys",
       .runs_on = kMainThread,
       .args = kStorePath,
       .run = store("keys")},
      {.name = "plugin:store|values",
       .window = kMain,
       .allow = "store:allow-values",
       .deny = "store:deny-values",
       .runs_on = kMainThread,
       .args = kStorePath,
       .run = store("values")},
      {.name = "plugin:store|entries",
       .window = kMain,
       .allow = "store:allow-entries",
       .deny = "store:deny-entries",
       .runs_on = kMainThread,
       .args = kStorePath,
       .run = store("entries")},
      {.name = "plugin:store|length",
       .window = kMain,
       .allow = "store:allow-length",
       .deny = "store:deny-length",
       .runs_on = kMainThread,
       .args = kStorePath,
       .run = store("length")},
      {.name = "plugin:store|reload",
       .window = kMain,
       .allow = "store:allow-reload",
       .deny = "store:deny-reload",
       .runs_on = kMainThread,
       .args = kStorePath,
       .run = store("reload")},
      {.name = "plugin:store|save",
       .window = kMain,
       .allow = "store:allow-save",
       .deny = "store:deny-save",
       .runs_on = kMainThread,
       .args = kStorePath,
       .run = store("save")},

      // Opener, operating-system facts, deep links, window.
      {.name = "plugin:opener|open_url",
       .window = kMain,
       .allow = "opener:allow-open-url",
       .deny = "opener:deny-open-url",
       .runs_on = kMainThread,
       .args = {{"url", kString, true}},
       .run = [](HostServices& s, const json& args) -> Result<json> {
         const auto url = text_arg(args, "url");
         // The test must stay ahead of open_url, since the table only checks that the argument is
         // a string. A refused address is not opened, and the answer is built from its scheme
         // instead of the whole address.
         if (!is_web_url(url)) return fail("Alleen webadressen kunnen open: " + scheme_of(url));
         s.open_url(url);
         return json(nullptr);
       }},
      {.name = "plugin:os|hostname",
       .window = kMain,
       .allow = "os:allow-hostname",
       .deny = "os:deny-hostname",
       .runs_on = kTaskPool,
       .args = {},
       .run = [](HostServices& s, const json&) -> Result<json> { return json(s.host_name()); }},
      {.name = "plugin:deep-link|get_current",
       .window = kMain,
       .allow = "deep-link:allow-get-current",
       .deny = "deep-link:deny-get-current",
       .runs_on = kMainThread,
       .args = {},
       .run = [](HostServices& s, const json&) -> Result<json> { return s.deep_links.current(); }},
      {.name = "plugin:window|start_dragging",
       .window = kMain,
       .allow = "window:allow-start-dragging",
       .deny = "window:deny-start-dragging",
       .runs_on = kMainThread,
       .args = {},
       .run = [](HostServices& s, const json&) -> Result<json> {
         // With no window there is nothing to drag, and the call still succeeds with null.
         if (auto* w = s.window.window()) w->start_dragging();
         return json(nullptr);
       }},
      {.name = "plugin:window|toggle_maximize",
       .window = kMain,
       .allow = "window:allow-toggle-maximize",
       .deny = "window:deny-toggle-maximize",
       .runs_on = kMainThread,
       .args = {},
       .run = [](HostServices& s, const json&) -> Result<json> {
         // Like dragging, this succeeds without effect when there is no window.
         if (auto* w = s.window.window()) w->toggle_maximize();
         return json(nullptr);
       }},

      // Notifications: ask, show, and hear about clicks (lib/notifications.hpp). Asking and
      // showing wait on the notification server, so they run on the task pool.
      {.name = "plugin:notification|is_permission_granted",
       .window = kMain,
       .allow = "notification:allow-is-permission-granted",
       .deny = "notification:deny-is-permission-granted",
       .runs_on = kTaskPool,
       .args = {},
       .run = [](HostServices& s, const json&) -> Result<json> {
         // Only the exact text "granted" counts as true; any other state reads as false.
         return json(s.notifications.permission() == "granted");
       }},
      {.name = "plugin:notification|request_permission",
       .window = kMain,
       .allow = "notification:allow-request-permission",
       .deny = "notification:deny-request-permission",
       .runs_on = kTaskPool,
       .args = {},
       .run = [](HostServices& s, const json&) -> Result<json> {
         // Answers with the state as text, from the same permission() call that the yes-or-no
         // command above compares.
         return json(s.notifications.permission());
       }},
      {.name = "plugin:notification|notify",
       .window = kMain,
       .allow = "notification:allow-notify",
       .deny = "notification:deny-notify",
       .runs_on = kTaskPool,
       .args = {{"id", kNumber, true}, {"title", kString, true}, {"body", kString, true}},
       .run = [](HostServices& s, const json& args) -> Result<json> {
         // The whole object is forwarded. check_call looks only at declared fields, so any extra
         // field the page sent reaches notify as well.
         return s.notifications.notify(args);
       }},
      {.name = "plugin:notification|register_listener",
       .window = kMain,
       .allow = "notification:allow-register-listener",
       .deny = "notification:deny-register-listener",
       .runs_on = kMainThread,
       .args = {{"event", kString, true}},
       .run = [](HostServices& s, const json& args) -> Result<json> {
         // Registering and removing share set_listening and differ only in the flag; the event
         // name travels inside the arguments.
         return s.notifications.set_listening(args, true);
       }},
      {.name = "plugin:notification|remove_listener",
       .window = kMain,
       .allow = "notification:allow-remove-listener",
       .deny = "notification:deny-remove-listener",
       .runs_on = kMainThread,
       .args = {{"event", kString, true}},
       .run = [](HostServices& s, const json& args) -> Result<json> {
         return s.notifications.set_listening(args, false);
       }},

      // Known to the window service but never granted to the page.
      {.name = "plugin:window|close",
       .window = kNever,
       .allow = "window:allow-close",
       .deny = "window:deny-close",
       .runs_on = kMainThread,
       .args = {}},
      {.name = "plugin:window|set_size",
       .window = kNever,
       .allow = "window:allow-set-size",
       .deny = "window:deny-set-size",
       .runs_on = kMainThread,
       .args = {}},
  };
  // The last two entries have no handler. Being listed makes check_call answer that they are not
  // allowed, where an unlisted name would be called unknown.
  return kTable;
}

// Wording for check_call's messages, as in "`muted` must be a boolean". The final return is
// reached only by a value outside the enum.
const char* type_name(ArgType t) {
  switch (t) {
    case kBool:
      return "a boolean";
    case kString:
      return "a string";
    case kNumber:
      return "a number";
    case kNullableBool:
      return "a boolean or null";
    case kNullableString:
      return "a string or null";
    case kAnyJson:
      return "a JSON value";
  }
  return "?";
}

// Null passes only for the nullable types and kAnyJson, and kNumber takes integers and fractions
// alike. A new ArgType needs a case here and in type_name; without one it falls through to false
// and every value of that type is refused.
bool matches(ArgType t, const nlohmann::json& v) {
  switch (t) {
    case kBool:
      return v.is_boolean();
    case kString:
      return v.is_string();
    case kNumber:
      return v.is_number();
    case kNullableBool:
      return v.is_boolean() || v.is_null();
    case kNullableString:
      return v.is_string() || v.is_null();
    case kAnyJson:
      return true;
  }
  return false;
}

// Compares the text of the views, so equal identifiers match wherever they are stored.
bool contains(const std::vector<std::string_view>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::span<const CommandSpec> command_table() { return table(); }

// Computed once, on first use, from the `allow` identifier of each kMain entry. No `deny`
// identifier is ever added, so the deny test in check_call has an effect only with other grants.
const Grant& main_window_grant() {
  static const Grant kGrant = [] {
    Grant g{kMain, {}};
    for (const auto& spec : table()) {
      if (spec.window == kMain) g.permissions.push_back(spec.allow);
    }
    return g;
  }();
  return kGrant;
}

// Gives the first entry with that name, or null if there is none. It checks no permission, so a
// hit does not mean that the page may run the command.
const CommandSpec* find_command(std::string_view name) {
  for (const auto& spec : table()) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

// check_call does not look at `run`, so a permitted entry with an empty handler passes it. The
// caller has to test `run` before calling it, and can answer with this text.
std::string not_yet_available_text(std::string_view command) {
  return "Dat kan deze versie van Jabberden nog niet (" + std::string(command) + ").";
}

// For an entry without its own text, such as app_ready, this gives "the host could not finish
// app_ready".
std::string no_answer_text(const CommandSpec& spec) {
  if (!spec.no_answer.empty()) return std::string(spec.no_answer);
  return "the host could not finish " + std::string(spec.name);
}

// The steps run from name to window to permission to arguments, and the first failure ends the
// check. A caller without permission therefore learns nothing about the arguments a command
// expects.
Result<const CommandSpec*> check_call(std::span<const CommandSpec> commands,
                                      std::span<const Grant> grants, std::string_view window,
                                      std::string_view command, const nlohmann::json& args) {
  const CommandSpec* spec = nullptr;
  // The loop does not stop at a match, so the last of two entries with the same name would win,
  // while find_command returns the first. Keep names unique.
  for (const auto& s : commands) {
    if (s.name == command) spec = &s;
  }
  const std::string name(command);
  if (spec == nullptr) return fail("unknown command " + name);

  const Grant* grant = nullptr;
  // Grants for the same window are not merged; the last one found is used alone.
  for (const auto& g : grants) {
    if (g.window == window) grant = &g;
  }
  if (grant == nullptr) {
    return fail("command " + name + " is not allowed for window " + std::string(window));
  }
  // Deny outranks allow: a grant that holds both identifiers refuses the command. The text is the
  // same as for a window that has no grant at all.
  if (contains(grant->permissions, spec->deny) || !contains(grant->permissions, spec->allow)) {
    return fail("command " + name + " is not allowed for window " + std::string(window));
  }

  // Null is refused too, even for a command that takes no arguments. The bridge script sends {}
  // when the page leaves the arguments out, so such calls pass.
  if (!args.is_object()) {
    return fail("invalid args for command " + name + ": expected an object");
  }
  // Declared arguments are checked in table order and the first problem is reported. For
  // tray_voice with {"connected": true, "muted": 1}, `connected` passes, then `muted` fails as not
  // a boolean, and the missing `deafened` is never reached.
  for (const auto& a : spec->args) {
    const std::string field(a.name);
    const auto it = args.find(field);
    if (it == args.end()) {
      if (a.required) return fail("invalid args for command " + name + ": missing `" + field + "`");
      // An optional argument may be left out, so its handler has to test for it. If it is present,
      // its type is checked like that of a required one.
      continue;
    }
    if (!matches(a.type, *it)) {
      return fail("invalid args for command " + name + ": `" + field + "` must be " +
                  type_name(a.type));
    }
  }
  // Points into the caller's `commands`, so it is valid only as long as that table.
  return spec;
}

Result<const CommandSpec*> check_call(std::string_view window, std::string_view command,
                                      const nlohmann::json& args) {
  // The array holds a copy of the grant that ends with this call. The returned pointer is
  // unaffected, because it refers to the command table.
  const Grant grants[] = {main_window_grant()};
  return check_call(command_table(), grants, window, command, args);
}

}  // namespace jabberden
