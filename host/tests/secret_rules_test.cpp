/*
 * Checks the rules for secret keys and values, and the Dutch texts a member gets when storing goes
 * wrong. SecretCommands tests the key and the length first and calls the backend only after that,
 * so a refused request leaves the store untouched. A backend failure is either read as "nothing
 * there" or turned into a sentence by failure_text. The fake backend keeps its items in memory and
 * can be told to fail through fail_with.
 */
#include "secrets/secret_rules.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "secrets/secret_commands.hpp"

namespace jabberden::secrets {
namespace {

using nlohmann::json;

// Repeats a whole string, which the std::string constructor cannot do: that one repeats a single
// char, and an emoji takes four bytes.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A key is 1 to 64 characters of lower-case letters, digits, dots, hyphens and underscores.
// Capitals, spaces, slashes and letters outside ASCII are refused, not converted.
TEST(SecretKeys, Rule) {
  EXPECT_TRUE(is_valid_key("session.token"));
  EXPECT_TRUE(is_valid_key("spotify.abc-def_1"));
  EXPECT_TRUE(is_valid_key(std::string(64, 'a')));
  for (const std::string& bad :
       {std::string("Session.Token"), std::string(""), std::string(65, 'a'), std::string("a b"),
        std::string("sleutel/pad"), std::string("é")}) {
    EXPECT_FALSE(is_valid_key(bad)) << bad;
  }
}

// Counts the units a JavaScript string would have, not bytes: "Mèh" is 4 bytes but 3 units. A
// character above U+FFFF needs a pair, so it counts as 2. Invalid UTF-8 gives nullopt, which keeps
// it apart from the empty string with length 0.
TEST(SecretValues, Utf16Length) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("Mèh"), 3u);
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80"), 2u);        // one emoji, two units
  EXPECT_EQ(utf16_length("\xE2\x82\xAC"), 1u);            // euro sign
  // C3 announces a two-byte character, but the second byte is absent.
  EXPECT_EQ(utf16_length("\xC3"), std::nullopt);          // truncated
  // These two bytes would spell "/", which has to be written as one byte in valid UTF-8.
  EXPECT_EQ(utf16_length("\xC0\xAF"), std::nullopt);      // overlong
  // Decodes to U+D800, half of a UTF-16 pair, which is not allowed in UTF-8 on its own.
  EXPECT_EQ(utf16_length("\xED\xA0\x80"), std::nullopt);  // surrogate
}

class Commands : public ::testing::Test {
 protected:
  testing_support::FakeSecrets backend;
  // Declared after backend because it is built with it.
  SecretCommands commands{backend, "dev.moorfink.pellow"};
};

// A value may hold 1280 UTF-16 units, and that limit is inclusive. 640 emoji are 640 x 2 = 1280
// units and pass although they take 2560 bytes, so a limit on bytes would wrongly refuse them; 700
// emoji make 1400 units and are refused.
TEST_F(Commands, KeyAndLengthRulesComeFirst) {
  struct Case {
    std::string key;
    std::string value;
    const char* error;  // nullptr: stored
  } cases[] = {
      {"Session.Token", "x", kKeyRuleText},
      {"", "x", kKeyRuleText},
      {std::string(65, 'a'), "x", kKeyRuleText},
      {"session.token", std::string(1280, 'x'), nullptr},
      {"session.token", std::string(1281, 'x'), kValueTooLongText},
      {"session.token", repeat("\xF0\x9F\x98\x80", 640), nullptr},            // 1,280 units
      {"session.token", repeat("\xF0\x9F\x98\x80", 700), kValueTooLongText},  // 1,400 units
  };
  for (const auto& c : cases) {
    // Emptied for each row, so that a size of 1 or 0 tells what this row stored and not an earlier
    // one.
    backend.items.clear();
    auto r = commands.set(c.key, c.value);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.key << " " << c.value.size();
      EXPECT_EQ(backend.items.size(), 1u);
    } else {
      ASSERT_FALSE(r.ok()) << c.key;
      EXPECT_EQ(r.error().message, c.error);
      EXPECT_TRUE(backend.items.empty());
    }
  }
  // Reading and removing apply the same key rule as storing, so a bad key gives the rule text and
  // not the null of a missing secret.
  for (const char* bad : {"Session.Token", ""}) {
    EXPECT_EQ(commands.get(bad).error().message, kKeyRuleText);
    EXPECT_EQ(commands.remove(bad).error().message, kKeyRuleText);
  }
}

// A missing secret is no error: get answers null and remove succeeds. Callers can therefore delete
// without first looking whether something is there.
TEST_F(Commands, MissingSecretsReadAsNullAndDeleteFine) {
  EXPECT_EQ(commands.get("never.set").value(), json(nullptr));
  EXPECT_TRUE(commands.remove("never.set").ok());
  // A store that reports "no such item" for reads and deletes behaves the same.
  backend.fail_with = Failure{FailureKind::kNoEntry, "gone", {}, {}, {}, {}};
  EXPECT_EQ(commands.get("session.token").value(), json(nullptr));
  EXPECT_TRUE(commands.remove("session.token").ok());
}

// The text may carry the key and the store's own words, but never the secret itself, since error
// texts can end up on screen or in a log.
TEST_F(Commands, StoreFailuresBecomeDutchTextsWithoutTheValue) {
  backend.fail_with = Failure{FailureKind::kAccessDenied, "Cannot unlock", {}, {}, {}, {}};
  auto r = commands.set("session.token", "geheim-123");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message,
            "De sleutelhanger gaf geen toegang om session.token te bewaren (Cannot unlock). Staat "
            "hij op slot?");
  EXPECT_EQ(r.error().message.find("geheim-123"), std::string::npos);
  // fail_with stays in force until it is replaced, so this changes the failure for the read that
  // follows.
  backend.fail_with = Failure{FailureKind::kNoAnswer, {}, {}, {}, {}, {}};
  EXPECT_EQ(commands.get("session.token").error().message,
            "De sleutelhanger gaf geen antwoord. Mèh.");
}

// The fields of Failure are filled by position: the kind, the store's words, the attribute name,
// its limit, the reason and the name of the call. Each kind uses just the fields its sentence
// needs. Where a verb appears it follows the operation: lezen for kGet, bewaren for kSet, wissen
// for kDelete.
TEST(FailureTexts, EveryKindWithItsPlaceholders) {
  struct Case {
    Failure f;
    Operation op;
    const char* text;
  } cases[] = {
      {{FailureKind::kPlatformCall, "D-Bus zegt nee", {}, {}, {}, {}},
       Operation::kGet,
       "De sleutelhanger kon session.token niet lezen: D-Bus zegt nee"},
      {{FailureKind::kAccessDenied, "locked", {}, {}, {}, {}},
       Operation::kDelete,
       "De sleutelhanger gaf geen toegang om session.token te wissen (locked). Staat hij op slot?"},
      {{FailureKind::kNoEntry, {}, {}, {}, {}, {}},
       Operation::kSet,
       "Er staat niets onder session.token in de sleutelhanger."},
      {{FailureKind::kBadEncoding, {}, {}, {}, {}, {}},
       Operation::kGet,
       "Wat er onder session.token in de sleutelhanger staat, is geen tekst."},
      {{FailureKind::kAttributeTooLong, {}, "account", "64", {}, {}},
       Operation::kSet,
       "Te lang voor de sleutelhanger: account mag hoogstens 64 bytes zijn."},
      {{FailureKind::kAttributeInvalid, {}, "account", {}, "is leeg", {}},
       Operation::kSet,
       "De sleutelhanger weigerde bewaren: account is leeg."},
      {{FailureKind::kAmbiguous, {}, {}, {}, {}, {}},
       Operation::kGet,
       "Er staat meer dan één geheim onder session.token in de sleutelhanger."},
      {{FailureKind::kNoStorage, {}, {}, {}, {}, {}},
       Operation::kGet,
       "Er is geen sleutelhanger op dit systeem. Mèh."},
      {{FailureKind::kNotSupported, {}, {}, {}, {}, "secret_password_clear"},
       Operation::kDelete,
       "De sleutelhanger kan session.token niet wissen: secret_password_clear."},
      {{FailureKind::kNoAnswer, {}, {}, {}, {}, {}},
       Operation::kSet,
       "De sleutelhanger gaf geen antwoord. Mèh."},
      {{FailureKind::kOther, {}, {}, {}, {}, {}},
       Operation::kSet,
       "De sleutelhanger kon session.token niet bewaren."},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_text(c.f, "session.token", c.op), c.text);
}

}  // namespace
}  // namespace jabberden::secrets
