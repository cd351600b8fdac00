/*
 * Takes a page message through token, id and command checks, then runs the command's handler and
 * hands its result to the reply callback. Messages failing the first two checks are only logged;
 * later failures are answered with a text. Handlers run either directly in the caller's thread or
 * on the task pool, and both ways go through the same exception guard.
 */
#include "lib/host_commands.hpp"

#include <iostream>

namespace jabberden {

using nlohmann::json;

void CommandRouter::handle_message(const std::string& window_label, const std::string& text,
                                   const Reply& reply) {
  const auto msg = json::parse(text, nullptr, false);
  // Parsing without exceptions turns bad JSON into a discarded value, which is no object.
  // `contains` must come before `[]`, since reading a missing key of a const object is undefined.
  if (!msg.is_object() || !msg.contains("token") || msg["token"] != token_) {
    std::cerr << "Jabberden: dropped a host message that did not come from the bridge\n";
    return;
  }
  const auto id_it = msg.find("id");
  if (id_it == msg.end() || !id_it->is_number_integer() || id_it->get<long long>() <= 0) {
    std::cerr << "Jabberden: dropped a host message without a valid id\n";
    return;
  }
  const long long id = id_it->get<long long>();
  const auto cmd_it = msg.find("cmd");
  if (cmd_it == msg.end() || !cmd_it->is_string()) {
    reply(id, fail("invalid message: `cmd` must be a string"));
    return;
  }
  const json args = msg.contains("args") ? msg["args"] : json::object();
  auto checked = check_call(window_label, cmd_it->get<std::string>(), args);
  if (!checked) {
    reply(id, checked.error());
    return;
  }
  const CommandSpec& spec = *checked.value();
  if (!spec.run) {
    reply(id, fail(not_yet_available_text(spec.name)));
    return;
  }
  run(spec, args, id, reply);
}

void CommandRouter::run(const CommandSpec& spec, const json& args, long long id,
                        const Reply& reply) {
  if (spec.runs_on == RunsOn::kMainThread) {
    reply(id, run_answering(spec, args));
    return;
  }
  // The task can outlive this call, so `args` and `reply` are copied into it, while the spec is
  // held by pointer and must still exist when the task runs.
  const CommandSpec* sp = &spec;
  const bool queued =
      s_.pool.post([this, sp, args, id, reply] { reply(id, run_answering(*sp, args)); });
  if (!queued) reply(id, fail(no_answer_text(spec)));
}

Result<json> CommandRouter::run_answering(const CommandSpec& spec, const json& args) {
  // Every call is answered: a failing command gives its own text, never a silent hang.
  try {
    return spec.run(s_, args);
  } catch (const std::exception& e) {
    // The exception's text goes to the log only; the page gets the general text below.
    std::cerr << "Jabberden: " << spec.name << " failed: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "Jabberden: " << spec.name << " failed\n";
  }
  return fail(no_answer_text(spec));
}

}  // namespace jabberden
