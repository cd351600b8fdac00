/*
 * Puts the rules for key names and values in front of the credential store, and turns the store's
 * outcome into JSON or a Dutch error text. Each command checks its input first, so a refused key
 * or value never reaches the backend. The outcome then goes through outcome_to_result, which
 * decides when an absent entry is an error.
 */
#include "secrets/secret_commands.hpp"

namespace jabberden::secrets {

using nlohmann::json;

namespace {

Result<json> outcome_to_result(const platform::SecretOutcome& outcome, const std::string& key,
                               Operation op) {
  if (outcome.failure) {
    // Missing credentials are not failures for a read or a delete.
    if (outcome.failure->kind == FailureKind::kNoEntry && op != Operation::kSet) {
      return json(nullptr);
    }
    return fail(failure_text(*outcome.failure, key, op));
  }
  // A finished store or delete, and a read that came back without a value, all answer null.
  if (op == Operation::kGet && outcome.value) return json(*outcome.value);
  return json(nullptr);
}

}  // namespace

Result<json> SecretCommands::get(const std::string& key) {
  if (!is_valid_key(key)) return fail(kKeyRuleText);
  return outcome_to_result(backend_.lookup(service_, key), key, Operation::kGet);
}

Result<json> SecretCommands::set(const std::string& key, const std::string& value) {
  if (!is_valid_key(key)) return fail(kKeyRuleText);
  const auto units = utf16_length(value);
  if (!units)
    return fail(
        failure_text({FailureKind::kBadEncoding, {}, {}, {}, {}, {}}, key, Operation::kSet));
  if (*units > kMaxValueUnits) return fail(kValueTooLongText);
  return outcome_to_result(backend_.store(service_, key, value), key, Operation::kSet);
}

Result<json> SecretCommands::remove(const std::string& key) {
  if (!is_valid_key(key)) return fail(kKeyRuleText);
  return outcome_to_result(backend_.clear(service_, key), key, Operation::kDelete);
}

}  // namespace jabberden::secrets
