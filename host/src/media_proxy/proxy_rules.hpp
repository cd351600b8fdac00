// The Dumpert proxy's rules, free of any HTTP client or toolkit: what a request may ask for, what
// goes upstream, which redirects are followed and how an upstream answer is handed back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jabberden::media_proxy {

// The scheme the page fetches through (`dumpert://localhost{path}`).
inline constexpr std::string_view kScheme = "dumpert";

inline constexpr std::uint64_t kLargestRange = 4'194'304;
inline constexpr std::uint64_t kLargestBody = 16'777'216;
inline constexpr std::size_t kLongestPath = 512;
inline constexpr int kMostRedirects = 2;
inline constexpr std::chrono::seconds kConnectLimit{8};
inline constexpr std::chrono::seconds kWholeRequestLimit{30};

// Why the proxy answers itself instead of passing the media host's answer on.
enum class Refusal {
  kOff,
  kMethod,
  kAddress,
  kQuery,
  kPath,
  kRange,
  kTimeout,
  kUnreachable,
  kRedirect,
  kTooLarge,
};

int status_of(Refusal refusal);
// The Dutch text the page receives as the answer's body.
std::string_view text_of(Refusal refusal);
// A short English description for the host's error output.
std::string_view reason_of(Refusal refusal);

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// What the page asked for, as the web view hands it over.
struct ProxyRequest {
  std::string method;
  std::string url;  // as sent, percent-escapes untouched
  std::optional<std::string> range;
  std::optional<std::string> origin;
};

// What goes to the media host.
struct UpstreamRequest {
  bool head = false;
  std::string url;
  std::optional<std::string> range;  // the whole header value, "bytes=…"
};

// Where the proxy sends requests: the media host's authority ("media.example", or with a port in
// test builds) and how it identifies itself.
struct Upstream {
  std::string authority;
  std::string user_agent;
};

// The authority of "https://host[:port]" with nothing after it; nothing for anything else.
std::optional<std::string> authority_of_origin(std::string_view origin);

// The path rule: "/" then one or more segments of unreserved characters, no "." or "..".
bool path_allowed(std::string_view path);

// The Range header as forwarded: nothing without one, a refusal for anything but one byte range.
struct RangePlan {
  bool refused = false;
  std::optional<std::string> forward;
};
RangePlan plan_range(const std::optional<std::string>& value);

// The first byte the page's range asks for in a resource of `size` bytes (a suffix counts from
// the end); nothing without a valid range. An engine that answers ranges itself labels the
// body from this offset.
std::optional<std::uint64_t> first_byte_asked(const std::optional<std::string>& value,
                                              std::uint64_t size);

// Checks a request in order (method, address, query, path, range) and says what to fetch.
std::variant<UpstreamRequest, Refusal> plan_request(const ProxyRequest& request,
                                                    const Upstream& upstream);

// The request headers sent upstream: identification and the range, nothing of the page's.
std::vector<std::string> upstream_header_lines(const UpstreamRequest& request,
                                               const Upstream& upstream);

// Whether an absolute redirect target is followed: https on the media host itself, no user
// name or password, no other port than the configured one.
bool redirect_allowed(std::string_view target, const Upstream& upstream);

// The media type passed on for the upstream's Content-Type (or its absence).
std::string media_type_of(const std::optional<std::string>& upstream_type);

// A plain decimal number of at most 64 bits: digits only, nothing else.
std::optional<std::uint64_t> plain_decimal(std::string_view text);

// The upstream's status line and the headers the proxy cares about, fed one raw line at a time.
struct UpstreamHead {
  int status = 0;
  std::optional<std::string> content_type;
  std::optional<std::string> content_range;
  std::optional<std::string> accept_ranges;
  std::optional<std::string> content_length;
  std::optional<std::string> location;

  // Takes one header line as received ("Name: value\r\n"). A status line starts a new head
  // (after an interim answer or a redirect). True when the line ends the head.
  bool take_line(std::string_view line);
};

// A Content-Range value "bytes {first}-{last}/{total}", the total possibly "*".
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> total;
  bool operator==(const ContentRange&) const = default;
};
std::optional<ContentRange> parse_content_range(std::string_view value);

// The answer's start: status, media type, headers and, for a refusal, its body text.
struct AnswerHead {
  int status = 0;
  std::string content_type;
  Headers headers;
  std::optional<std::uint64_t> content_length;
  // Where the body sits in the whole resource, when the upstream says: its first byte's offset
  // and the resource's size (a 206 with a readable Content-Range, or a 2xx with a length).
  std::optional<std::uint64_t> resource_offset;
  std::optional<std::uint64_t> resource_size;
  std::optional<Refusal> refusal;
  std::string body;  // a refusal's text; passed-through bodies follow separately
};

// Whether the upstream answered with a redirect (which the fetch follows or refuses).
bool is_redirect(int status);
// The head of a passed-through answer, or the refusal of a GET body known to be too large.
AnswerHead answer_head(const UpstreamHead& upstream, bool head_request);
// The head of the proxy's own answer.
AnswerHead refusal_head(Refusal refusal);
// Adds the headers every answer carries; the CORS pair only for the host's own page.
void add_common_headers(AnswerHead& answer, const std::optional<std::string>& request_origin,
                        std::string_view page_origin);

// Whether a GET body of `total` bytes may still be passed on.
inline bool body_fits(std::uint64_t total) { return total <= kLargestBody; }

}  // namespace jabberden::media_proxy
