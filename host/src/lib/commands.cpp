#include "lib/commands.hpp"

#include <algorithm>

#include "secrets/secret_rules.hpp"

namespace jabberden {

namespace {

using enum ArgType;
using enum RunsOn;

const std::vector<ArgSpec> kStorePath = {{"path", kString, true}};
const std::vector<ArgSpec> kStoreKey = {{"path", kString, true}, {"key", kString, true}};

const std::vector<CommandSpec>& table() {
  static const std::vector<CommandSpec> kTable = {
      // Program commands.
      {"app_ready", "allow-app-ready", "deny-app-ready", kMainThread, {}, true},
      {"show_main_window",
       "allow-show-main-window",
       "deny-show-main-window",
       kMainThread,
       {},
       true},
      {"tray_voice",
       "allow-tray-voice",
       "deny-tray-voice",
       kMainThread,
       {{"connected", kBool, true}, {"muted", kBool, true}, {"deafened", kBool, true}},
       false},
      {"frame_cursor",
       "allow-frame-cursor",
       "deny-frame-cursor",
       kMainThread,
       {{"idle", kNullableBool, false}},
       false},
      {"shortcuts_set",
       "allow-shortcuts-set",
       "deny-shortcuts-set",
       kTaskPool,
       {{"pushToTalk", kNullableString, false},
        {"toggleMute", kNullableString, false},
        {"toggleDeafen", kNullableString, false}},
       false,
       "De sneltoetsen konden niet worden ingesteld. Mèh."},
      {"secret_get",
       "allow-secret-get",
       "deny-secret-get",
       kTaskPool,
       {{"key", kString, true}},
       true,
       secrets::kNoAnswerText},
      {"secret_set",
       "allow-secret-set",
       "deny-secret-set",
       kTaskPool,
       {{"key", kString, true}, {"value", kString, true}},
       true,
       secrets::kNoAnswerText},
      {"secret_delete",
       "allow-secret-delete",
       "deny-secret-delete",
       kTaskPool,
       {{"key", kString, true}},
       true,
       secrets::kNoAnswerText},

      // Key-value store (settings.json only).
      {"plugin:store|get", "store:allow-get", "store:deny-get", kMainThread, kStoreKey, true},
      {"plugin:store|set",
       "store:allow-set",
       "store:deny-set",
       kMainThread,
       {{"path", kString, true}, {"key", kString, true}, {"value", kAnyJson, true}},
       true},
      {"plugin:store|has", "store:allow-has", "store:deny-has", kMainThread, kStoreKey, true},
      {"plugin:store|delete", "store:allow-delete", "store:deny-delete", kMainThread, kStoreKey,
       true},
      {"plugin:store|clear", "store:allow-clear", "store:deny-clear", kMainThread, kStorePath,
       true},
      {"plugin:store|reset", "store:allow-reset", "store:deny-reset", kMainThread, kStorePath,
       true},
      {"plugin:store|keys", "store:allow-keys", "store:deny-keys", kMainThread, kStorePath, true},
      {"plugin:store|values", "store:allow-values", "store:deny-values", kMainThread, kStorePath,
       true},
      {"plugin:store|entries", "store:allow-entries", "store:deny-entries", kMainThread, kStorePath,
       true},
      {"plugin:store|length", "store:allow-length", "store:deny-length", kMainThread, kStorePath,
       true},
      {"plugin:store|reload", "store:allow-reload", "store:deny-reload", kMainThread, kStorePath,
       true},
      {"plugin:store|save", "store:allow-save", "store:deny-save", kMainThread, kStorePath, true},

      // Opener, operating-system facts, deep links, window.
      {"plugin:opener|open_url",
       "opener:allow-open-url",
       "opener:deny-open-url",
       kMainThread,
       {{"url", kString, true}},
       true},
      {"plugin:os|hostname", "os:allow-hostname", "os:deny-hostname", kTaskPool, {}, true},
      {"plugin:deep-link|get_current",
       "deep-link:allow-get-current",
       "deep-link:deny-get-current",
       kMainThread,
       {},
       true},
      {"plugin:window|start_dragging",
       "window:allow-start-dragging",
       "window:deny-start-dragging",
       kMainThread,
       {},
       true},
      {"plugin:window|toggle_maximize",
       "window:allow-toggle-maximize",
       "window:deny-toggle-maximize",
       kMainThread,
       {},
       true},

      // Known to the window service but never granted to the page.
      {"plugin:window|close", "window:allow-close", "window:deny-close", kMainThread, {}, true},
      {"plugin:window|set_size",
       "window:allow-set-size",
       "window:deny-set-size",
       kMainThread,
       {},
       true},
  };
  return kTable;
}

const char* type_name(ArgType t) {
  switch (t) {
    case kBool:
      return "a boolean";
    case kString:
      return "a string";
    case kNullableBool:
      return "a boolean or null";
    case kNullableString:
      return "a string or null";
    case kAnyJson:
      return "a JSON value";
  }
  return "?";
}

bool matches(ArgType t, const nlohmann::json& v) {
  switch (t) {
    case kBool:
      return v.is_boolean();
    case kString:
      return v.is_string();
    case kNullableBool:
      return v.is_boolean() || v.is_null();
    case kNullableString:
      return v.is_string() || v.is_null();
    case kAnyJson:
      return true;
  }
  return false;
}

bool contains(const std::vector<std::string_view>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::span<const CommandSpec> command_table() { return table(); }

const Grant& main_window_grant() {
  static const Grant kGrant = [] {
    Grant g{"main", {}};
    for (const auto& spec : table()) {
      // The window service gives the page dragging and maximise only.
      if (spec.name == "plugin:window|close" || spec.name == "plugin:window|set_size") continue;
      g.permissions.push_back(spec.allow);
    }
    return g;
  }();
  return kGrant;
}

const CommandSpec* find_command(std::string_view name) {
  for (const auto& spec : table()) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

std::string not_yet_available_text(std::string_view command) {
  return "Dat kan deze versie van Jabberden nog niet (" + std::string(command) + ").";
}

std::string no_answer_text(const CommandSpec& spec) {
  if (!spec.no_answer.empty()) return std::string(spec.no_answer);
  return "the host could not finish " + std::string(spec.name);
}

Result<const CommandSpec*> check_call(std::span<const CommandSpec> commands,
                                      std::span<const Grant> grants, std::string_view window,
                                      std::string_view command, const nlohmann::json& args) {
  const CommandSpec* spec = nullptr;
  for (const auto& s : commands) {
    if (s.name == command) spec = &s;
  }
  const std::string name(command);
  if (spec == nullptr) return fail("unknown command " + name);

  const Grant* grant = nullptr;
  for (const auto& g : grants) {
    if (g.window == window) grant = &g;
  }
  if (grant == nullptr) {
    return fail("command " + name + " is not allowed for window " + std::string(window));
  }
  if (contains(grant->permissions, spec->deny) || !contains(grant->permissions, spec->allow)) {
    return fail("command " + name + " is not allowed for window " + std::string(window));
  }

  if (!args.is_object()) {
    return fail("invalid args for command " + name + ": expected an object");
  }
  for (const auto& a : spec->args) {
    const std::string field(a.name);
    const auto it = args.find(field);
    if (it == args.end()) {
      if (a.required) return fail("invalid args for command " + name + ": missing `" + field + "`");
      continue;
    }
    if (!matches(a.type, *it)) {
      return fail("invalid args for command " + name + ": `" + field + "` must be " +
                  type_name(a.type));
    }
  }
  return spec;
}

Result<const CommandSpec*> check_call(std::string_view window, std::string_view command,
                                      const nlohmann::json& args) {
  const Grant grants[] = {main_window_grant()};
  return check_call(command_table(), grants, window, command, args);
}

}  // namespace jabberden
