/*
 * Checks the JavaScript text the host generates for the page: the start-up script with its facts
 * filled in, the reply and event calls, and the random token.
 */
#include "lib/bridge_script.hpp"

#include <gtest/gtest.h>

namespace jabberden {
namespace {

using nlohmann::json;

TEST(BridgeScript, FactsAreEmbeddedAsSafeStringLiterals) {
  const auto s = bridge_script({"other", "http://127.0.0.1:7580", "1.2.3-rc1", "abc</script>\"x",
                                "jabberden-app://localhost", "transport()"});
  EXPECT_NE(s.find("platform: \"other\""), std::string::npos);
  EXPECT_NE(s.find("serviceOrigin: \"http://127.0.0.1:7580\""), std::string::npos);
  EXPECT_NE(s.find("version: \"1.2.3-rc1\""), std::string::npos);
  // The quote inside the token comes out as \" so it cannot end the literal early.
  EXPECT_NE(s.find("const token = \"abc</script>\\\"x\";"), std::string::npos);
  EXPECT_NE(s.find("location.origin !== \"jabberden-app://localhost\""), std::string::npos);
  EXPECT_NE(s.find("const channel = transport();"), std::string::npos);
  EXPECT_EQ(s.find('@'), std::string::npos) << "a placeholder was left";
}

TEST(BridgeScript, RepliesAndEventsCarryJsonAsAString) {
  // The payload is written as JSON and then quoted again, so {"a":1} becomes "{\"a\":1}".
  EXPECT_EQ(reply_script(3, Result<json>(json({{"a", 1}}))),
            R"(window.__JABBERDEN_HOST__.__reply(3, true, "{\"a\":1}");)");
  // An error message is itself a JSON string first, hence its quotes are escaped twice and the
  // flag is false.
  EXPECT_EQ(reply_script(4, Result<json>(fail("Mèh \"x\""))),
            R"(window.__JABBERDEN_HOST__.__reply(4, false, "\"Mèh \\\"x\\\"\"");)");
  EXPECT_EQ(emit_script("jabberden://ptt", {{"pressed", true}}),
            R"(window.__JABBERDEN_HOST__.__emit("jabberden://ptt", "{\"pressed\":true}");)");
}

TEST(BridgeScript, TokensDiffer) {
  const auto a = random_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, random_token());
}

}  // namespace
}  // namespace jabberden
