/*
 * Checks which start-up arguments and later arrivals count as deep links, what current() then
 * answers and what listeners hear.
 */
#include "lib/deep_links.hpp"

#include <gtest/gtest.h>

namespace jabberden {
namespace {

TEST(DeepLinks, OnlyOurSchemesCountAndArrivalsReachListeners) {
  DeepLinks links;
  links.start_with({"--flag", "jabberden://invite/abc", "/tmp/file", "PELLOW://open"});
  // The scheme matches in any case, and the link keeps its own spelling.
  EXPECT_EQ(links.current(), nlohmann::json({"jabberden://invite/abc", "PELLOW://open"}));

  std::vector<std::vector<std::string>> heard;
  links.subscribe([&](const std::vector<std::string>& urls) { heard.push_back(urls); });
  // Without a link in the arrival, listeners are not called at all, not even with an empty list.
  links.arrive({"no-link"});
  EXPECT_TRUE(heard.empty());
  links.arrive({"jabberden://reset/xyz"});
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::vector<std::string>{"jabberden://reset/xyz"});
  // An arrival replaces the earlier links instead of adding to them.
  EXPECT_EQ(links.current(), nlohmann::json({"jabberden://reset/xyz"}));

  DeepLinks none;
  none.start_with({});
  EXPECT_TRUE(none.current().is_null());
}

}  // namespace
}  // namespace jabberden
