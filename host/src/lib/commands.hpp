// The host's command layer: one table that declares every command with the window it is
// granted to, its permissions, its arguments and the code that runs it. Calls are checked
// against the table before any of that code runs.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace jabberden {

struct HostServices;  // lib/host_commands.hpp

enum class ArgType { kBool, kString, kNumber, kNullableBool, kNullableString, kAnyJson };

struct ArgSpec {
  std::string_view name;
  ArgType type;
  bool required;
};

enum class RunsOn { kMainThread, kTaskPool };

// Runs a checked call: its arguments are there and of their declared types.
using CommandHandler =
    std::function<Result<nlohmann::json>(HostServices& services, const nlohmann::json& args)>;

struct CommandSpec {
  std::string_view name;    // "secret_get", "plugin:store|get"
  std::string_view window;  // the window label granted this command; empty: never granted
  std::string_view allow;   // permission that allows it
  std::string_view deny;    // permission that denies it
  RunsOn runs_on;
  std::vector<ArgSpec> args;
  // Empty: known and permitted, arrives with later work.
  CommandHandler run = {};
  // The answer when the command's worker fails or is never run (the host is shutting down);
  // empty for the generic text.
  std::string_view no_answer = {};
};

// One grant: the window label it applies to and the permission identifiers it holds.
struct Grant {
  std::string_view window;
  std::vector<std::string_view> permissions;
};

// Every command of the host: the eight program commands and the service operations.
std::span<const CommandSpec> command_table();

// The one grant: the main window, and exactly the operations the table grants it.
const Grant& main_window_grant();

const CommandSpec* find_command(std::string_view name);

// Text that refuses a command that is known but not yet available in this host.
std::string not_yet_available_text(std::string_view command);

// The command's `no_answer`, or a generic text naming the command.
std::string no_answer_text(const CommandSpec& spec);

// Checks name, window, permission and arguments, in that order. On success the entry of the
// command to run; on failure the plain text to answer the page with.
Result<const CommandSpec*> check_call(std::string_view window, std::string_view command,
                                      const nlohmann::json& args);

// Same, against explicit tables (for tests).
Result<const CommandSpec*> check_call(std::span<const CommandSpec> table,
                                      std::span<const Grant> grants, std::string_view window,
                                      std::string_view command, const nlohmann::json& args);

}  // namespace jabberden
