/*
 * Pins down the proxy's rules one function at a time, with no network involved. A page request
 * goes through plan_request(), which yields either an upstream request or the first refusal.
 * Redirect targets and upstream header lines are then judged, and answer_head() turns the
 * collected upstream head into what the page receives. Most tests are tables of inputs with exact
 * expected results, so a changed rule shows up as a named case. The helpers near the top shorten
 * planning a request and reading its refusal.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "media_proxy/proxy_rules.hpp"

namespace jabberden::media_proxy {
namespace {

const Upstream kUpstream{"media.example", "Jabberden/0.6.0"};

// Plans a request against the fixed media host without an origin.
std::variant<UpstreamRequest, Refusal> plan(const std::string& method, const std::string& url,
                                            std::optional<std::string> range = std::nullopt) {
  return plan_request({method, url, std::move(range), std::nullopt}, kUpstream);
}

// Turns the variant into an optional, so a test can compare the reason directly and an accepted
// request shows up as empty.
std::optional<Refusal> refusal_of(const std::variant<UpstreamRequest, Refusal>& p) {
  if (const auto* r = std::get_if<Refusal>(&p)) return *r;
  return std::nullopt;
}

// One header and its expected plan. No header at all is a case of its own: nothing is forwarded,
// yet nothing is refused.
struct RangeCase {
  std::optional<std::string> header;
  std::optional<std::string> forwarded;  // nothing: refused (or nothing to forward, see `refused`)
  bool refused;
};

class RangeRule : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeRule, ForwardsOneBoundedByteRangeOrRefuses) {
  const auto& c = GetParam();
  const RangePlan p = plan_range(c.header);
  EXPECT_EQ(p.refused, c.refused) << c.header.value_or("(none)");
  EXPECT_EQ(p.forward, c.forwarded) << c.header.value_or("(none)");
}

// The end of an open range is start + 4194304 - 1, so bytes=5- becomes 5-4194308. A suffix is cut
// by its count instead: -99999999 becomes -4194304. The unit is matched without regard to case and
// outer blanks are trimmed, but signs, inner spaces, hex digits, lists and line breaks are
// refused. The value 18446744073709551616 is one more than 64 bits can hold and is refused, not
// clamped.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeRule,
    testing::Values(
        RangeCase{std::nullopt, std::nullopt, false},
        // Open and wide ranges are cut to 4 MiB; the largest range passes as it is.
        RangeCase{"bytes=0-", "bytes=0-4194303", false},
        RangeCase{"bytes=0-4194303", "bytes=0-4194303", false},
        RangeCase{"bytes=0-4194304", "bytes=0-4194303", false},
        RangeCase{"bytes=100-200", "bytes=100-200", false},
        RangeCase{"bytes=7-7", "bytes=7-7", false}, RangeCase{"Bytes=0-10", "bytes=0-10", false},
        RangeCase{"BYTES=5-", "bytes=5-4194308", false},
        RangeCase{" \tbytes=0-10\t ", "bytes=0-10", false},
        RangeCase{"bytes=-99999999", "bytes=-4194304", false},
        RangeCase{"bytes=-4194304", "bytes=-4194304", false},
        RangeCase{"bytes=-1", "bytes=-1", false},
        // Sums saturate instead of wrapping.
        RangeCase{"bytes=18446744073709551615-", "bytes=18446744073709551615-18446744073709551615",
                  false},
        RangeCase{"bytes=18446744073709551000-18446744073709551615",
                  "bytes=18446744073709551000-18446744073709551615", false},
        // Refused.
        RangeCase{"bytes=100-50", std::nullopt, true}, RangeCase{"bytes=-0", std::nullopt, true},
        RangeCase{"bytes=-", std::nullopt, true}, RangeCase{"bytes=0-10,20-30", std::nullopt, true},
        RangeCase{"bytes=0", std::nullopt, true}, RangeCase{"bytes=", std::nullopt, true},
        RangeCase{"", std::nullopt, true}, RangeCase{"items=0-10", std::nullopt, true},
        RangeCase{"bytes 0-10", std::nullopt, true}, RangeCase{"bytes=+1-10", std::nullopt, true},
        RangeCase{"bytes=0- 10", std::nullopt, true}, RangeCase{"bytes=0x10-", std::nullopt, true},
        RangeCase{"bytes=18446744073709551616-", std::nullopt, true},
        RangeCase{"bytes=0-18446744073709551616", std::nullopt, true},
        RangeCase{std::string("bytes=0-1\n"), std::nullopt, true},
        RangeCase{"bytes=0-1\xc3\xa9", std::nullopt, true}));

TEST(PathRule, TakesUnreservedSegmentsUpToTheLongestPath) {
  // Dots are fine inside a segment and three dots are an ordinary name. Just the exact segments
  // "." and ".." are refused, as the next test shows. The last path is one segment of 511
  // characters, so a segment has no shorter limit of its own.
  for (const std::string& path : std::vector<std::string>{
           "/a", "/mp4/abc_DEF-1.2~x/index.m3u8", "/a.b/c..d/...", "/" + std::string(511, 'x')}) {
    EXPECT_TRUE(path_allowed(path)) << path;
  }
  // Longest: 512 bytes passes, 513 does not.
  const std::string longest = "/" + std::string(255, 'a') + "/" + std::string(255, 'b');
  // Ties the hand-built length, 1 + 255 + 1 + 255 = 512, to the constant. If the limit changes,
  // the test stops here instead of checking the wrong boundary.
  ASSERT_EQ(longest.size(), kLongestPath);
  EXPECT_TRUE(path_allowed(longest));
  EXPECT_FALSE(path_allowed(longest + "c"));
}

TEST(PathRule, RefusesEscapesEmptyAndDotSegments) {
  // Percent escapes are refused, not decoded. The last entry passes its length explicitly: without
  // it the string would end at the NUL and become "/a", which is allowed.
  for (const std::string& path :
       std::vector<std::string>{"", "/", "a", "//a", "/a//b", "/a/", "/./a", "/a/./b", "/../a",
                                "/a/..", "/a%20b", "/a b", "/a+b", "/a:b", "/a@b", "/a#b", "/a\\b",
                                "/caf\xc3\xa9", std::string("/a\0b", 4)}) {
    EXPECT_FALSE(path_allowed(path)) << path;
  }
}

TEST(RequestPlan, BuildsTheUpstreamAddressFromBothAddressForms) {
  for (const std::string url : {"dumpert://localhost/v/a.mp4", "http://dumpert.localhost/v/a.mp4",
                                "DUMPERT://localhost/v/a.mp4"}) {
    auto p = plan("GET", url, "bytes=0-");
    // This must stop the test, because std::get on a refusal would throw.
    ASSERT_FALSE(refusal_of(p)) << url;
    const auto& r = std::get<UpstreamRequest>(p);
    EXPECT_EQ(r.url, "https://media.example/v/a.mp4");
    EXPECT_EQ(r.range, "bytes=0-4194303");
    EXPECT_FALSE(r.head);
  }
  // Without a range from the page, the plan adds none of its own, so the request goes out for the
  // whole resource.
  auto head = plan("HEAD", "dumpert://localhost/x");
  ASSERT_FALSE(refusal_of(head));
  EXPECT_TRUE(std::get<UpstreamRequest>(head).head);
  EXPECT_FALSE(std::get<UpstreamRequest>(head).range);
}

// A request and the one refusal it must produce, even when several of its parts are wrong.
struct RefusalCase {
  std::string method;
  std::string url;
  std::optional<std::string> range;
  Refusal expected;
};

class RequestRefusal : public testing::TestWithParam<RefusalCase> {};

// The checks run in the order method, address, query, path, range. OPTIONS with a foreign address
// and a bad range reports the method, and "/a?x=1" with a nonsense range reports the query.
TEST_P(RequestRefusal, TheFirstFailingCheckAnswers) {
  const auto& c = GetParam();
  EXPECT_EQ(refusal_of(plan(c.method, c.url, c.range)), c.expected) << c.method << " " << c.url;
}

// Methods are case-sensitive, so "get" fails although an upper-case scheme passes. Each scheme
// goes with its own host, and swapping them is an address error. A bare "?" already counts as a
// query, while "#" is left for the path check to refuse.
INSTANTIATE_TEST_SUITE_P(
    Checks, RequestRefusal,
    testing::Values(
        RefusalCase{"POST", "dumpert://localhost/a", std::nullopt, Refusal::kMethod},
        RefusalCase{"get", "dumpert://localhost/a", std::nullopt, Refusal::kMethod},
        RefusalCase{"OPTIONS", "ftp://x/?q", "items", Refusal::kMethod},
        RefusalCase{"GET", "https://media.example/a", std::nullopt, Refusal::kAddress},
        RefusalCase{"GET", "dumpert://localhost:80/a", std::nullopt, Refusal::kAddress},
        RefusalCase{"GET", "dumpert://user@localhost/a", std::nullopt, Refusal::kAddress},
        RefusalCase{"GET", "dumpert://dumpert.localhost/a", std::nullopt, Refusal::kAddress},
        RefusalCase{"GET", "http://localhost/a", std::nullopt, Refusal::kAddress},
        RefusalCase{"GET", "http://dumpert.localhost.evil/a", std::nullopt, Refusal::kAddress},
        RefusalCase{"GET", "dumpert:/a", std::nullopt, Refusal::kAddress},
        RefusalCase{"GET", "dumpert://localhost/a?", std::nullopt, Refusal::kQuery},
        RefusalCase{"GET", "dumpert://localhost/a?x=1", "nonsense", Refusal::kQuery},
        RefusalCase{"GET", "dumpert://localhost?x", std::nullopt, Refusal::kQuery},
        RefusalCase{"GET", "dumpert://localhost", std::nullopt, Refusal::kPath},
        RefusalCase{"GET", "dumpert://localhost/a/../b", std::nullopt, Refusal::kPath},
        RefusalCase{"GET", "dumpert://localhost/a%2e", std::nullopt, Refusal::kPath},
        RefusalCase{"GET", "dumpert://localhost/a#b", std::nullopt, Refusal::kPath},
        RefusalCase{"GET", "dumpert://localhost/a", "bytes=0-10,20-30", Refusal::kRange},
        RefusalCase{"HEAD", "dumpert://localhost/a", "bytes=-0", Refusal::kRange}));

TEST(UpstreamHeaders, CarryOnlyTheIdentificationAndTheRange) {
  UpstreamRequest r{false, "https://media.example/a", "bytes=0-10"};
  // The whole list is compared, so any extra header sent upstream would fail here.
  EXPECT_EQ(upstream_header_lines(r, kUpstream),
            (std::vector<std::string>{"User-Agent: Jabberden/0.6.0", "Range: bytes=0-10"}));
  r.range.reset();
  EXPECT_EQ(upstream_header_lines(r, kUpstream),
            (std::vector<std::string>{"User-Agent: Jabberden/0.6.0"}));
}

TEST(RedirectRule, FollowsOnlyHttpsOnTheMediaHostItself) {
  // Scheme and host are compared without regard to case. A query is allowed in a redirect, unlike
  // in a request from the page.
  for (const std::string target : {"https://media.example/b", "https://MEDIA.example/b/c.mp4",
                                   "https://media.example", "HTTPS://media.example/x?y"}) {
    EXPECT_TRUE(redirect_allowed(target, kUpstream)) << target;
  }
  for (const std::string target :
       {"http://media.example/b", "https://other.example/b", "https://media.example:443/b",
        "https://media.example:8443/b", "https://user@media.example/b",
        "https://user:pw@media.example/b", "https://media.example.evil/b",
        "https://evil/@media.example", "ftp://media.example/b", "/relative", ""}) {
    EXPECT_FALSE(redirect_allowed(target, kUpstream)) << target;
  }
  // A media host configured with a port (test builds) keeps exactly that port.
  const Upstream with_port{"127.0.0.1:8443", "x"};
  EXPECT_TRUE(redirect_allowed("https://127.0.0.1:8443/b", with_port));
  EXPECT_FALSE(redirect_allowed("https://127.0.0.1/b", with_port));
  EXPECT_FALSE(redirect_allowed("https://127.0.0.1:8444/b", with_port));
}

TEST(MediaType, KnownTypesPassWithoutParametersOthersBecomeOctetStream) {
  // The type is cut at the semicolon, trimmed and lower-cased, then looked up as a whole, so
  // "video/mp4x" does not pass as a longer form of "video/mp4". HTML and SVG, which can carry
  // script, fall back to octet-stream like any unknown type.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"video/MP4; codecs=avc1", "video/mp4"},
      {"  Application/VND.Apple.MPEGURL ", "application/vnd.apple.mpegurl"},
      {"application/x-mpegURL;charset=utf-8", "application/x-mpegurl"},
      {"video/mp2t", "video/mp2t"},
      {"image/jpeg", "image/jpeg"},
      {"image/png", "image/png"},
      {"image/webp", "image/webp"},
      {"text/html", "application/octet-stream"},
      {"image/svg+xml", "application/octet-stream"},
      {"video/mp4x", "application/octet-stream"},
      {"video/mp4\x01", "application/octet-stream"},
      {"vid\xc3\xa9o/mp4", "application/octet-stream"},
      {"", "application/octet-stream"},
      {std::nullopt, "application/octet-stream"},
  };
  for (const auto& [upstream, expected] : cases) {
    EXPECT_EQ(media_type_of(upstream), expected) << upstream.value_or("(none)");
  }
}

TEST(PlainDecimal, TakesDigitsThatFitInSixtyFourBits) {
  EXPECT_EQ(plain_decimal("0"), 0u);
  EXPECT_EQ(plain_decimal("18446744073709551615"), 18446744073709551615u);
  // One past the largest 64-bit value is refused, as are signs, blanks, exponents and hex.
  for (const char* bad : {"", "18446744073709551616", "-1", "+1", " 1", "1 ", "1e3", "0x1"}) {
    EXPECT_FALSE(plain_decimal(bad)) << bad;
  }
}

// Feeds the lines in order and keeps just the last return value, so the list must close with the
// blank line that ends a head.
UpstreamHead head_of(std::initializer_list<std::string_view> lines) {
  UpstreamHead h;
  bool ended = false;
  for (auto line : lines) ended = h.take_line(line);
  EXPECT_TRUE(ended);
  return h;
}

TEST(UpstreamAnswer, PassesTypeRangeAndLengthOn) {
  const UpstreamHead h =
      head_of({"HTTP/2 206\r\n", "content-type: video/MP4; codecs=avc1\r\n",
               "Content-Range: bytes 0-4194303/20000000\r\n", "Accept-Ranges: bytes\r\n",
               "Content-Length: 4194304\r\n", "Set-Cookie: a=b\r\n", "\r\n"});
  EXPECT_EQ(h.status, 206);
  const AnswerHead a = answer_head(h, false);
  EXPECT_FALSE(a.refusal);
  EXPECT_EQ(a.status, 206);
  EXPECT_EQ(a.content_type, "video/mp4");
  EXPECT_EQ(a.content_length, 4194304u);
  // The cookie is dropped and the type appears in its cleaned form. Comparing the full list
  // catches any upstream header that leaks through.
  EXPECT_EQ(a.headers, (Headers{{"Content-Type", "video/mp4"},
                                {"Content-Range", "bytes 0-4194303/20000000"},
                                {"Accept-Ranges", "bytes"},
                                {"Content-Length", "4194304"}}));
}

TEST(UpstreamAnswer, SaysWhereTheBodySitsInTheResource) {
  UpstreamHead h;
  h.status = 206;
  h.content_range = "bytes 5000000-5000099/20000000";
  AnswerHead a = answer_head(h, false);
  EXPECT_EQ(a.resource_offset, 5000000u);
  EXPECT_EQ(a.resource_size, 20000000u);
  // With an unknown total, the size is taken as the last byte plus one: 10-19 gives 20.
  h.content_range = "bytes 10-19/*";
  a = answer_head(h, false);
  EXPECT_EQ(a.resource_offset, 10u);
  EXPECT_EQ(a.resource_size, 20u);
  h.content_range = "bytes 10-19/19";  // a range past the end says nothing
  EXPECT_FALSE(answer_head(h, false).resource_size);
  h = UpstreamHead{};
  h.status = 200;
  // A full answer starts at offset 0, and its length is the size of the resource.
  h.content_length = "1000";
  a = answer_head(h, false);
  EXPECT_EQ(a.resource_offset, 0u);
  EXPECT_EQ(a.resource_size, 1000u);
  h.content_length.reset();
  EXPECT_FALSE(answer_head(h, false).resource_size);
}

TEST(FirstByteAsked, CountsSuffixesFromTheEnd) {
  EXPECT_EQ(first_byte_asked("bytes=500-", 1000), 500u);
  EXPECT_EQ(first_byte_asked("bytes=500-600", 1000), 500u);
  // A suffix counts back from the end: 1000 - 100 = 900. One longer than the resource starts at 0
  // instead of wrapping below zero.
  EXPECT_EQ(first_byte_asked("bytes=-100", 1000), 900u);
  EXPECT_EQ(first_byte_asked("bytes=-1000", 1000), 0u);
  // A suffix beyond the cap still counts from the page's own length.
  EXPECT_EQ(first_byte_asked("bytes=-99999999", 20000000), 0u);
  // The start is 20000000 - 4194305 = 15805695, although the range forwarded upstream would be cut
  // to 4194304 bytes.
  EXPECT_EQ(first_byte_asked("bytes=-4194305", 20000000), 20000000u - 4194305u);
  // No header and a refused range both give no first byte.
  EXPECT_FALSE(first_byte_asked(std::nullopt, 1000));
  EXPECT_FALSE(first_byte_asked("bytes=5-1", 1000));
}

TEST(ContentRangeValue, ReadsOneRangeWithItsTotal) {
  EXPECT_EQ(parse_content_range("bytes 0-4194303/20000000"), (ContentRange{0, 4194303, 20000000u}));
  EXPECT_EQ(parse_content_range("Bytes 7-7/*"), (ContentRange{7, 7, std::nullopt}));
  // Positions are inclusive and start at zero, so 0-9 needs a total of at least 10 and "0-9/9" is
  // refused. A range without a total, or a total without a range, is refused as well.
  for (const char* bad : {"", "bytes */100", "bytes 5-4/10", "bytes 0-9/9", "bytes 0-9",
                          "items 0-9/10", "bytes 0 - 9/10", "bytes -1-9/10"}) {
    EXPECT_FALSE(parse_content_range(bad)) << bad;
  }
}

TEST(UpstreamAnswer, AStatusLineStartsAFreshHead) {
  // The same head object sees both answers of a redirect. Location and type of the first must be
  // gone after the second status line, or they would be taken for part of the final answer.
  const UpstreamHead h =
      head_of({"HTTP/1.1 302 Found\r\n", "Location: https://media.example/b\r\n",
               "Content-Type: text/html\r\n", "HTTP/1.1 404 Not Found\r\n", "\r\n"});
  EXPECT_EQ(h.status, 404);
  EXPECT_FALSE(h.location);
  EXPECT_FALSE(h.content_type);
  EXPECT_TRUE(is_redirect(302));
  EXPECT_TRUE(is_redirect(399));
  EXPECT_FALSE(is_redirect(299));
  EXPECT_FALSE(is_redirect(400));
}

TEST(UpstreamAnswer, AGetBodyOverTheLimitIsRefusedAHeadIsNot) {
  auto with_length = [](const std::string& n) {
    UpstreamHead h;
    h.status = 200;
    h.content_length = n;
    return h;
  };
  // The limit is inclusive: exactly kLargestBody passes and one byte more is refused.
  EXPECT_FALSE(answer_head(with_length(std::to_string(kLargestBody)), false).refusal);
  EXPECT_EQ(answer_head(with_length(std::to_string(kLargestBody + 1)), false).refusal,
            Refusal::kTooLarge);
  // An answer to HEAD carries no body, so a large length is reported to the page instead of
  // refused.
  const AnswerHead head = answer_head(with_length("20000000"), true);
  EXPECT_FALSE(head.refusal);
  EXPECT_EQ(head.content_length, 20000000u);
  EXPECT_TRUE(body_fits(kLargestBody));
  EXPECT_FALSE(body_fits(kLargestBody + 1));
  // A length that is no plain number is not passed on.
  EXPECT_FALSE(answer_head(with_length("12, 12"), false).content_length);
  EXPECT_FALSE(answer_head(with_length("-1"), true).content_length);
}

TEST(UpstreamAnswer, TwoDifferentLengthsAreTrustedNeither) {
  const UpstreamHead h = head_of(
      {"HTTP/1.1 200 OK\r\n", "Content-Length: 10\r\n", "Content-Length: 99999999\r\n", "\r\n"});
  // With 10 and 99999999 both claimed, neither is passed on, so the page gets no length.
  EXPECT_FALSE(answer_head(h, false).content_length);
}

TEST(RefusalAnswer, IsPlainTextWithAllowOnlyForTheMethod) {
  const AnswerHead method = refusal_head(Refusal::kMethod);
  EXPECT_EQ(method.status, 405);
  EXPECT_EQ(method.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(method.body, "Alleen kijken, niet aankomen: GET en HEAD.");
  EXPECT_NE(std::find(method.headers.begin(), method.headers.end(), Header{"Allow", "GET, HEAD"}),
            method.headers.end());
  const AnswerHead range = refusal_head(Refusal::kRange);
  EXPECT_EQ(range.status, 416);
  // The length counts bytes, not characters, which matters for texts with accented letters.
  EXPECT_EQ(range.content_length, range.body.size());
  for (const auto& h : range.headers) EXPECT_NE(h.name, "Allow");
}

// Returns the first header whose name matches exactly, or nothing, which lets a test check for
// absence as well.
std::optional<std::string> header(const AnswerHead& a, std::string_view name) {
  for (const auto& h : a.headers) {
    if (h.name == name) return h.value;
  }
  return std::nullopt;
}

TEST(CommonHeaders, CorsOnlyForTheHostsOwnPage) {
  const std::string page = "jabberden-app://localhost";
  struct Case {
    std::optional<std::string> origin;
    bool cors;
  };
  // The origin is compared as an exact string: a port, other case, a trailing space, "null" or no
  // origin at all gets no CORS headers.
  for (const auto& c : std::vector<Case>{{page, true},
                                         {"jabberden-app://localhost:1", false},
                                         {"https://evil.example", false},
                                         {"JABBERDEN-APP://localhost", false},
                                         {page + " ", false},
                                         {"null", false},
                                         {std::nullopt, false}}) {
    AnswerHead a = refusal_head(Refusal::kPath);
    add_common_headers(a, c.origin, page);
    EXPECT_EQ(header(a, "Content-Security-Policy"), "sandbox; default-src 'none'");
    EXPECT_EQ(header(a, "X-Content-Type-Options"), "nosniff");
    // Vary is set even when CORS is withheld, because the answer depends on Origin and a cache
    // must not reuse it for another page.
    EXPECT_EQ(header(a, "Vary"), "Origin");
    EXPECT_EQ(header(a, "Access-Control-Allow-Origin"),
              c.cors ? c.origin : std::optional<std::string>());
    EXPECT_EQ(header(a, "Access-Control-Expose-Headers").has_value(), c.cors);
  }
}

TEST(MediaHostSetting, TakesAnHttpsOriginOnly) {
  EXPECT_EQ(authority_of_origin("https://media.example"), "media.example");
  EXPECT_EQ(authority_of_origin("https://127.0.0.1:8443"), "127.0.0.1:8443");
  // Anything after the authority is refused, even a lone slash, and so are user information, an
  // empty host, an empty port and a second colon.
  for (const char* bad :
       {"http://media.example", "https://", "https://media.example/", "https://u@media.example",
        "https://a:1:2", "https://media.example:", "media.example"}) {
    EXPECT_FALSE(authority_of_origin(bad)) << bad;
  }
}

}  // namespace
}  // namespace jabberden::media_proxy
