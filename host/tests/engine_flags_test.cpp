/*
 * Checks the filter that removes remote debugging flags from a line of engine flags and keeps the
 * others in order.
 */
#include "lib/engine_flags.hpp"

#include <gtest/gtest.h>

namespace jabberden {
namespace {

// A value written as a separate word goes with its flag, so 9222 disappears too, but a next word
// that starts with a dash is kept. One leading dash counts as well, and repeated spaces shrink to
// one.
TEST(EngineFlags, DebuggingFlagsAreDroppedAndTheRestKept) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"--use-fake-device-for-media-stream", "--use-fake-device-for-media-stream"},
      {"--remote-debugging-port=9222", ""},
      {"--remote-debugging-port 9222 --disable-gpu", "--disable-gpu"},
      {"--disable-gpu -remote-debugging-pipe --enable-logging", "--disable-gpu --enable-logging"},
      {"--remote-debugging-address=0.0.0.0 --remote-debugging-port=1", ""},
      {"--remote-debugging-port --disable-gpu", "--disable-gpu"},
      {"  --a   --b=c  ", "--a --b=c"},
      // Only a flag of that name; a value that mentions it stays.
      {"--js-flags=--remote-debugging-port", "--js-flags=--remote-debugging-port"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_debugging_flags(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace jabberden
