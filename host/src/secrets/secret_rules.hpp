// Rules for secret names and values, and the Dutch texts of the secret store's failures.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace jabberden::secrets {

inline constexpr std::size_t kMaxKeyLength = 64;
inline constexpr std::size_t kMaxValueUnits = 1280;

inline constexpr const char* kKeyRuleText =
    "Die sleutelnaam kan niet: 1 tot 64 tekens uit a-z, 0-9, punt, liggend streepje en "
    "koppelteken.";
inline constexpr const char* kValueTooLongText =
    "Dat geheim is te lang voor de sleutelhanger: hoogstens 1280 tekens.";
inline constexpr const char* kNoAnswerText = "De sleutelhanger gaf geen antwoord. Mèh.";

// 1 to 64 characters of a-z, 0-9, ".", "_", "-".
bool is_valid_key(std::string_view key);

// UTF-16 code units of a UTF-8 text (characters outside the BMP count twice). Empty when the
// text is not valid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view utf8);

enum class Operation { kGet, kSet, kDelete };

// "lezen", "bewaren", "wissen".
std::string_view verb(Operation op);

// Kinds of failure of the credential store; the platform backend maps its own errors to these.
enum class FailureKind {
  kPlatformCall,  // {error}
  kAccessDenied,  // {error}
  kNoEntry,
  kBadEncoding,
  kAttributeTooLong,  // {attribute}, {limit}
  kAttributeInvalid,  // {attribute}, {reason}
  kAmbiguous,
  kNoStorage,
  kNotSupported,  // {operation}
  kNoAnswer,      // timed out or cancelled
  kOther,
};

struct Failure {
  FailureKind kind = FailureKind::kOther;
  std::string error;      // the store's own error text
  std::string attribute;  // for the attribute failures
  std::string limit;
  std::string reason;
  std::string operation;
};

// The Dutch text for a failure of `op` on `key`.
std::string failure_text(const Failure& failure, std::string_view key, Operation op);

}  // namespace jabberden::secrets
