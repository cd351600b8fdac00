// Many seeded random and hostile requests: the rules never crash, and nothing they let through
// leaves the media host or asks for more than the largest range.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>

#include "media_proxy/proxy_rules.hpp"

namespace jabberden::media_proxy {
namespace {

const Upstream kUpstream{"media.example", "Jabberden/0.6.0"};
// The closing slash matters: without it, a longer host such as media.example.evil would also match
// the prefix.
constexpr std::string_view kUpstreamPrefix = "https://media.example/";

// Fragments that carry meaning in addresses, ranges or header lines, mixed with harmless ones so
// that some combinations are accepted. The dash is listed twice and is drawn twice as often.
const std::vector<std::string> kHostile = {"/",
                                           "//",
                                           "/.",
                                           "/..",
                                           "%2e",
                                           "%2f",
                                           "%00",
                                           "\\",
                                           "@",
                                           ":",
                                           "?",
                                           "#",
                                           "\r\n",
                                           " ",
                                           "\t",
                                           "\x7f",
                                           "\xff",
                                           "\xc3\xa9",
                                           "evil.example",
                                           "localhost",
                                           "..;",
                                           "~",
                                           "-",
                                           "_",
                                           ".",
                                           "a",
                                           "Z",
                                           "9",
                                           "bytes=",
                                           "-",
                                           ",",
                                           "=",
                                           "+",
                                           "0"};

// Picks one of four kinds with equal chance: a listed fragment, 1 to 8 arbitrary bytes, a 64-bit
// number in decimal, or a run of 1 to 300 letters. Two long runs together can pass the 512-byte
// path limit.
std::string random_piece(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 3);
  switch (kind(rng)) {
    case 0:
      return kHostile[std::uniform_int_distribution<std::size_t>(0, kHostile.size() - 1)(rng)];
    case 1: {
      std::string s(std::uniform_int_distribution<int>(1, 8)(rng), 'x');
      // The full byte range includes NUL and bytes above 127. The string has an explicit length,
      // so a NUL does not cut it short.
      for (char& c : s) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
      return s;
    }
    case 2:
      return std::to_string(rng());
    default: {
      std::string s(std::uniform_int_distribution<int>(1, 300)(rng), 'a');
      return s;
    }
  }
}

std::string random_text(std::mt19937_64& rng, int pieces) {
  std::string s;
  for (int i = 0; i < pieces; ++i) s += random_piece(rng);
  return s;
}

// The span a forwarded range may cover, checked by reading the forwarded text back.
void expect_bounded(const std::string& forwarded) {
  // A failed ASSERT leaves only this helper. The calling test goes on with its next round.
  ASSERT_TRUE(forwarded.starts_with("bytes=")) << forwarded;
  const std::string spec = forwarded.substr(6);
  const auto dash = spec.find('-');
  ASSERT_NE(dash, std::string::npos) << forwarded;
  // Everything after the first dash must be one plain number, so a list such as 0-10,20-30 fails
  // here.
  const auto end = plain_decimal(spec.substr(dash + 1));
  ASSERT_TRUE(end) << forwarded;
  // A leading dash means a suffix range, where the number is itself the count of bytes.
  if (dash == 0) {
    EXPECT_GE(*end, 1u);
    EXPECT_LE(*end, kLargestRange) << forwarded;
    return;
  }
  const auto start = plain_decimal(spec.substr(0, dash));
  ASSERT_TRUE(start) << forwarded;
  // Order is checked first because the unsigned subtraction below would wrap if start were larger.
  EXPECT_LE(*start, *end);
  // Both ends are inclusive, so the span is end - start + 1 and the difference must stay strictly
  // below the limit. For 0-4194303 the difference is 4194303, which covers exactly 4194304 bytes.
  EXPECT_LT(*end - *start, kLargestRange) << forwarded;
}

TEST(ProxyFuzz, RandomAndHostileRequestsStayOnTheMediaHost) {
  // A fixed seed repeats the same requests on each run of the same build, so a failure can be
  // reproduced.
  std::mt19937_64 rng(20261231);
  // The first two are the accepted address forms without a path, so a random piece has to supply
  // the slash. The third already has it, and the last two lead mostly to refusals.
  const std::vector<std::string> prefixes = {"dumpert://localhost", "http://dumpert.localhost",
                                             "dumpert://localhost/", "https://media.example/", ""};
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string url =
        prefixes[std::uniform_int_distribution<std::size_t>(0, prefixes.size() - 1)(rng)] +
        random_text(rng, std::uniform_int_distribution<int>(0, 6)(rng));
    std::optional<std::string> range;
    // Half the requests carry no range. Of the others, half start with the right unit so that more
    // of them get past the first check.
    if (rng() % 2 == 0) {
      range = (rng() % 2 == 0 ? std::string("bytes=") : std::string()) +
              random_text(rng, std::uniform_int_distribution<int>(0, 4)(rng));
    }
    const auto planned =
        plan_request({rng() % 8 == 0 ? "POST" : "GET", url, range, std::nullopt}, kUpstream);
    const auto* request = std::get_if<UpstreamRequest>(&planned);
    if (request == nullptr) continue;
    ++accepted;
    ASSERT_TRUE(request->url.starts_with(kUpstreamPrefix)) << request->url;
    // What follows the media host is a path the rule allows: no way to another host or port.
    EXPECT_TRUE(path_allowed(request->url.substr(kUpstreamPrefix.size() - 1))) << request->url;
    // These characters would open a query, a fragment, user information or an escape, or act as a
    // second kind of slash.
    EXPECT_EQ(request->url.find_first_of("?#@\\%"), std::string::npos) << request->url;
    if (request->range) expect_bounded(*request->range);
  }
  // The generator reaches the accepting side too, or the checks above prove nothing.
  EXPECT_GT(accepted, 100);
}

TEST(ProxyFuzz, RandomRangesAreRefusedOrBounded) {
  std::mt19937_64 rng(4194304);
  int forwarded = 0;
  for (int i = 0; i < 50000; ++i) {
    // The random shift of 0 to 63 bits spreads the numbers over all magnitudes. Unshifted values
    // would nearly all be huge, and small starts or short spans would hardly occur.
    auto number = [&] { return std::to_string(rng() >> (rng() % 64)); };
    std::string value = "bytes=";
    // One case in four is free text. The others are well-formed open, closed and suffix ranges,
    // though a closed one may still run backwards.
    switch (rng() % 4) {
      case 0:
        value = random_text(rng, 3);
        break;
      case 1:
        value.append(number()).append("-");
        break;
      case 2:
        value.append(number()).append("-").append(number());
        break;
      default:
        value.append("-").append(number());
        break;
    }
    const RangePlan p = plan_range(value);
    // A refusal must not leave a range to forward. Since a header is present in each round, the
    // opposite holds too: not refused means something is forwarded.
    if (p.refused) {
      EXPECT_FALSE(p.forward);
      continue;
    }
    ASSERT_TRUE(p.forward) << value;
    ++forwarded;
    expect_bounded(*p.forward);
  }
  EXPECT_GT(forwarded, 1000);
}

TEST(ProxyFuzz, FollowedRedirectsNeverLeaveTheMediaHost) {
  std::mt19937_64 rng(302);
  // Near misses of the right origin: no host, plain http, a trailing dot, and the media host
  // placed where user information goes.
  const std::vector<std::string> prefixes = {"https://media.example",  "https://",
                                             "http://media.example",   "https://media.example.",
                                             "https://media.example@", ""};
  for (int i = 0; i < 20000; ++i) {
    const std::string target =
        prefixes[std::uniform_int_distribution<std::size_t>(0, prefixes.size() - 1)(rng)] +
        random_text(rng, std::uniform_int_distribution<int>(0, 4)(rng));
    if (!redirect_allowed(target, kUpstream)) continue;
    const std::string lowered = [&] {
      // A target shorter than the origin yields a shorter string, which then fails the comparison.
      std::string s = target.substr(0, std::string("https://media.example").size());
      // The cast is needed because tolower() is undefined for negative values, and bytes above 127
      // are negative where char is signed.
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    }();
    ASSERT_EQ(lowered, "https://media.example") << target;
    const std::string after = target.substr(lowered.size());
    // The host name must end right here. A dot, colon or @ at this point would change the host,
    // port or user part.
    EXPECT_TRUE(after.empty() || after[0] == '/' || after[0] == '?' || after[0] == '#') << target;
  }
}

TEST(ProxyFuzz, RandomUpstreamHeadsNeverCrashAndTypesStayKnown) {
  std::mt19937_64 rng(206);
  for (int i = 0; i < 20000; ++i) {
    UpstreamHead h;
    // The status runs from 0 to 999, so numbers with fewer than three digits are tried as well.
    h.take_line("HTTP/1.1 " + std::to_string(rng() % 1000) + " X\r\n");
    for (int n = 0; n < 4; ++n) {
      const char* names[] = {"Content-Type: ", "Content-Length: ", "Content-Range: ", "X: ", ""};
      // The random part may itself contain line breaks or NUL, and an empty name leaves a line
      // with no known header at all.
      h.take_line(std::string(names[rng() % 5]) + random_text(rng, 2) + "\r\n");
    }
    const AnswerHead a = answer_head(h, rng() % 2 == 0);
    if (a.refusal) {
      EXPECT_EQ(*a.refusal, Refusal::kTooLarge);
      continue;
    }
    EXPECT_TRUE(a.content_type == "application/octet-stream" ||
                a.content_type.find('/') != std::string::npos);
    // A space, semicolon or line break would mean that a parameter or a further header line had
    // slipped into the type.
    EXPECT_EQ(a.content_type.find_first_of(" ;\r\n"), std::string::npos) << a.content_type;
  }
}

}  // namespace
}  // namespace jabberden::media_proxy
