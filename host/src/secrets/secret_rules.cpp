/*
 * Decides which secret names and values are acceptable and words the credential store's failures
 * in Dutch. Names are checked byte by byte; values are decoded from UTF-8 just far enough to count
 * their UTF-16 units, and the decoded text is not kept. The failure texts take their verb from the
 * operation and fill in only the failure fields that their kind uses.
 */
#include "secrets/secret_rules.hpp"

#include <cstdint>

namespace jabberden::secrets {

bool is_valid_key(std::string_view key) {
  // The size is in bytes, which equals characters here because the accepted ones are all ASCII.
  if (key.empty() || key.size() > kMaxKeyLength) return false;
  for (char c : key) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::size_t> utf16_length(std::string_view s) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      len = 1;
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
    } else {
      return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused before its absent bytes would be read.
    if (i + len > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static constexpr std::uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by sequence length: C0 80 decodes to 0, below the 0x80 that two bytes
    // must reach, so it is refused.
    if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return std::nullopt;
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return units;
}

std::string_view verb(Operation op) {
  switch (op) {
    case Operation::kGet:
      return "lezen";
    case Operation::kSet:
      return "bewaren";
    case Operation::kDelete:
      return "wissen";
  }
  return "";
}

std::string failure_text(const Failure& f, std::string_view key_view, Operation op) {
  const std::string key(key_view);
  const std::string v(verb(op));
  switch (f.kind) {
    case FailureKind::kPlatformCall:
      return "De sleutelhanger kon " + key + " niet " + v + ": " + f.error;
    case FailureKind::kAccessDenied:
      return "De sleutelhanger gaf geen toegang om " + key + " te " + v + " (" + f.error +
             "). Staat hij op slot?";
    case FailureKind::kNoEntry:
      return "Er staat niets onder " + key + " in de sleutelhanger.";
    case FailureKind::kBadEncoding:
      return "Wat er onder " + key + " in de sleutelhanger staat, is geen tekst.";
    case FailureKind::kAttributeTooLong:
      return "Te lang voor de sleutelhanger: " + f.attribute + " mag hoogstens " + f.limit +
             " bytes zijn.";
    case FailureKind::kAttributeInvalid:
      return "De sleutelhanger weigerde " + v + ": " + f.attribute + " " + f.reason + ".";
    case FailureKind::kAmbiguous:
      return "Er staat meer dan één geheim onder " + key + " in de sleutelhanger.";
    case FailureKind::kNoStorage:
      return "Er is geen sleutelhanger op dit systeem. Mèh.";
    case FailureKind::kNotSupported:
      return "De sleutelhanger kan " + key + " niet " + v + ": " + f.operation + ".";
    case FailureKind::kNoAnswer:
      return kNoAnswerText;
    case FailureKind::kOther:
      // Shares the general text below, which carries no detail from the store.
      break;
  }
  return "De sleutelhanger kon " + key + " niet " + v + ".";
}

}  // namespace jabberden::secrets
