/*
 * Builds the start-up context through its large-stack entry point and checks both outcomes: with
 * an index entry it holds the expected window values, policy and grant, and without one it fails
 * with a fixed message.
 */
#include "lib/app_context.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include "lib/csp.hpp"

namespace jabberden {
namespace {

// C++ has no zero-length arrays, so one byte stands behind entries whose last field is 0.
const unsigned char kNothing[] = {0};

EnvLookup no_env() {
  return [](const char*) { return std::optional<std::string>(); };
}

TEST(AppContext, IsBuiltOnItsOwnThreadWithTheWindowDefaultsAndPolicy) {
  const ResourceEntry entries[] = {{"/index.html", kNothing, 0}};
  auto ctx = build_app_context_on_large_stack(no_env(), {entries, 1});
  ASSERT_TRUE(ctx.ok()) << ctx.error().message;
  EXPECT_EQ(ctx.value().window.title, "Jabberden");
  EXPECT_EQ(ctx.value().window.width, 1280);
  EXPECT_EQ(ctx.value().window.height, 800);
  EXPECT_EQ(ctx.value().window.min_width, 960);
  EXPECT_EQ(ctx.value().window.min_height, 600);
  EXPECT_EQ(ctx.value().window.background_rgb, 0x0B0B0Bu);
  EXPECT_EQ(ctx.value().csp, build_csp(ctx.value().settings));
  // Stops the test on null, as the next line reads through the pointer.
  ASSERT_NE(ctx.value().grant, nullptr);
  EXPECT_EQ(ctx.value().grant->window, "main");
}

TEST(AppContext, FailsWithoutAnEmbeddedIndex) {
  const ResourceEntry entries[] = {{"/assets/app.js", kNothing, 0}};
  auto ctx = build_app_context_on_large_stack(no_env(), {entries, 1});
  ASSERT_FALSE(ctx.ok());
  EXPECT_EQ(ctx.error().message, "the embedded client has no /index.html");
}

}  // namespace
}  // namespace jabberden
