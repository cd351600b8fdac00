/*
 * Decides, without any network access, what the media proxy may ask and what it may answer.
 * plan_request() checks a page's request step by step and yields either the upstream request or a
 * Refusal. On the way back UpstreamHead::take_line() collects the header lines that matter, and
 * answer_head() turns them into the head for the page. A refusal on either side becomes a complete
 * answer through refusal_head(). The functions keep no state between calls.
 */
#include "media_proxy/proxy_rules.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace jabberden::media_proxy {

namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
constexpr std::string_view kOctetStream = "application/octet-stream";
// The types that are passed on, in the spelling the page gets. Anything else is sent as
// application/octet-stream.
constexpr std::array<std::string_view, 7> kMediaTypes = {"application/vnd.apple.mpegurl",
                                                         "application/x-mpegurl",
                                                         "video/mp2t",
                                                         "video/mp4",
                                                         "image/jpeg",
                                                         "image/png",
                                                         "image/webp"};

// ASCII only, so that comparisons do not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool visible(char c) { return c >= 0x21 && c <= 0x7e; }

// Header text: visible ASCII, spaces and tabs.
bool header_text(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return visible(c) || is_space(c); });
}

// The characters a path segment may hold. The percent sign is not among them, so an escaped slash
// or dot cannot slip past the segment rules.
bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Stops at the largest value instead of wrapping round to a small one.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  return a > most - b ? most : a + b;
}

const RangePlan kRefusedRange{true, std::nullopt};

// Views into the text that was split, so that text must outlive them.
struct Address {
  std::string_view scheme;
  std::string_view authority;
  std::string_view rest;  // from the path on
};

std::optional<Address> split_address(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  Address a;
  a.scheme = url.substr(0, colon);
  const std::string_view after = url.substr(colon + 3);
  const auto end = after.find_first_of("/?#");
  a.authority = after.substr(0, end);
  a.rest = end == std::string_view::npos ? std::string_view{} : after.substr(end);
  return a;
}

// The proxy's address has two forms: the custom scheme with host localhost, or plain http with
// host dumpert.localhost. The authority must match exactly, so a port or a user name makes it
// foreign.
bool own_address(const Address& a) {
  return (equals_ignoring_case(a.scheme, "dumpert") && a.authority == "localhost") ||
         (equals_ignoring_case(a.scheme, "http") && a.authority == "dumpert.localhost");
}

}  // namespace

int status_of(Refusal refusal) {
  switch (refusal) {
    case Refusal::kOff:
      return 503;
    case Refusal::kMethod:
      return 405;
    case Refusal::kAddress:
    case Refusal::kQuery:
    case Refusal::kPath:
      return 400;
    case Refusal::kRange:
      return 416;
    case Refusal::kTimeout:
      return 504;
    case Refusal::kUnreachable:
    case Refusal::kRedirect:
    case Refusal::kTooLarge:
      return 502;
  }
  // Only reached by a value outside the enum.
  return 500;
}

// Becomes the body the page receives, in the user's language.
std::string_view text_of(Refusal refusal) {
  switch (refusal) {
    case Refusal::kOff:
      return "De Dumpert-doorgang is niet beschikbaar.";
    case Refusal::kMethod:
      return "Alleen kijken, niet aankomen: GET en HEAD.";
    case Refusal::kAddress:
      return "Dit adres hoort niet bij de Dumpert-doorgang.";
    case Refusal::kQuery:
      return "Dumpert-media hebben geen zoekvraag in hun adres.";
    case Refusal::kPath:
      return "Dat is geen pad naar iets van Dumpert.";
    case Refusal::kRange:
      return "Alleen één bereik in bytes, graag.";
    case Refusal::kTimeout:
      return "Dumpert antwoordt niet op tijd.";
    case Refusal::kUnreachable:
      return "Dumpert is niet bereikbaar.";
    case Refusal::kRedirect:
      return "Dumpert stuurt door naar een adres waar deze weg niet heen gaat.";
    case Refusal::kTooLarge:
      return "Dat is te groot om in één keer door te geven; vraag een bereik.";
  }
  return "";
}

// The same cases in English, for the error output.
std::string_view reason_of(Refusal refusal) {
  switch (refusal) {
    case Refusal::kOff:
      return "the proxy is off";
    case Refusal::kMethod:
      return "a method other than GET or HEAD";
    case Refusal::kAddress:
      return "not a proxy address";
    case Refusal::kQuery:
      return "an address with a query";
    case Refusal::kPath:
      return "a path that breaks the path rule";
    case Refusal::kRange:
      return "not one byte range";
    case Refusal::kTimeout:
      return "the media host ran out of time";
    case Refusal::kUnreachable:
      return "the media host could not be reached or the transfer broke off";
    case Refusal::kRedirect:
      return "a redirect the proxy does not follow";
    case Refusal::kTooLarge:
      return "a body larger than 16 MiB";
  }
  return "";
}

// Returns what follows the scheme when it is a bare host with at most one port separator.
// "host:8443" passes; a trailing slash, a user name or a bracketed IPv6 address does not.
std::optional<std::string> authority_of_origin(std::string_view origin) {
  constexpr std::string_view kPrefix = "https://";
  if (!starts_with_ignoring_case(origin, kPrefix)) return std::nullopt;
  const std::string_view authority = origin.substr(kPrefix.size());
  if (authority.empty()) return std::nullopt;
  const bool plain = std::all_of(authority.begin(), authority.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':';
  });
  if (!plain || authority.front() == ':' || authority.back() == ':') return std::nullopt;
  if (std::count(authority.begin(), authority.end(), ':') > 1) return std::nullopt;
  return std::string(authority);
}

// Accepts "/a/b.mp4" and refuses "/a//b", "/a/", "/a/../b" and "/". Checking segment by segment
// leaves no path that a server could resolve to another place.
bool path_allowed(std::string_view path) {
  if (path.empty()) path = "/";
  if (path.size() > kLongestPath || path.front() != '/') return false;
  std::string_view rest = path.substr(1);
  // "/" alone has no segment.
  if (rest.empty()) return false;
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") return false;
    // Also refuses '?' and '#', so a query or fragment cannot travel along in the path.
    if (!std::all_of(segment.begin(), segment.end(), unreserved)) return false;
    if (slash == std::string_view::npos) return true;
    rest = rest.substr(slash + 1);
  }
}

// Digits only: signs, spaces and an empty text give nothing, leading zeros are accepted.
std::optional<std::uint64_t> plain_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so that n cannot overflow. For n = 1844674407370955161 the digit 5
    // still fits and gives the largest 64-bit value; with 6 the bound drops to 1844674407370955160
    // and the number is refused.
    if (n > (kMost - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// Rewrites the page's range so that it never asks for more than kLargestRange bytes. If that were
// 100, "bytes=50-" and "bytes=50-500" would both become "bytes=50-149", and "bytes=-500" would
// become "bytes=-100". A list such as "bytes=0-1,5-6" is refused, because "1,5-6" is not a number.
RangePlan plan_range(const std::optional<std::string>& value) {
  if (!value) return {};
  if (!header_text(*value)) return kRefusedRange;
  const std::string_view v = trimmed(*value);
  constexpr std::string_view kUnit = "bytes=";
  if (!starts_with_ignoring_case(v, kUnit)) return kRefusedRange;
  const std::string_view spec = v.substr(kUnit.size());
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return kRefusedRange;
  const std::string_view start_text = spec.substr(0, dash);
  const std::string_view end_text = spec.substr(dash + 1);
  if (start_text.empty()) {
    const auto n = plain_decimal(end_text);
    // A suffix of zero bytes asks for nothing.
    if (!n || *n == 0) return kRefusedRange;
    return {false, "bytes=-" + std::to_string(std::min(*n, kLargestRange))};
  }
  const auto start = plain_decimal(start_text);
  if (!start) return kRefusedRange;
  // Range ends are inclusive, hence the minus one. A start near the 64-bit limit saturates instead
  // of ending up before itself.
  const std::uint64_t last_allowed = saturating_add(*start, kLargestRange - 1);
  if (end_text.empty()) {
    return {false, "bytes=" + std::to_string(*start) + "-" + std::to_string(last_allowed)};
  }
  const auto end = plain_decimal(end_text);
  if (!end || *end < *start) return kRefusedRange;
  return {false,
          "bytes=" + std::to_string(*start) + "-" + std::to_string(std::min(*end, last_allowed))};
}

// Works out where the page expects the answer to begin in a resource of `size` bytes. With size
// 1000, "bytes=-300" gives 700, "bytes=-5000" gives 0 and "bytes=200-" gives 200.
std::optional<std::uint64_t> first_byte_asked(const std::optional<std::string>& value,
                                              std::uint64_t size) {
  const RangePlan p = plan_range(value);
  if (p.refused || !p.forward) return std::nullopt;
  const std::string_view spec = std::string_view(*p.forward).substr(6);  // after "bytes="
  const auto dash = spec.find('-');
  if (dash == 0) {
    // The forwarded suffix is capped; the page's own is not.
    const std::string_view asked = trimmed(*value);
    // "bytes=" holds no dash, so the first one found is the dash of the suffix.
    const auto n = plain_decimal(asked.substr(asked.find('-') + 1));
    if (!n) return std::nullopt;
    return size > *n ? size - *n : 0;
  }
  return plain_decimal(spec.substr(0, dash));
}

// The order of the checks decides which refusal the page sees. The query is tested before the
// path, because the path rule would refuse a question mark too, but with a less fitting text.
// Methods are compared with case, so "get" is refused.
std::variant<UpstreamRequest, Refusal> plan_request(const ProxyRequest& request,
                                                    const Upstream& upstream) {
  const bool head = request.method == "HEAD";
  if (!head && request.method != "GET") return Refusal::kMethod;
  const auto address = split_address(request.url);
  if (!address || !own_address(*address)) return Refusal::kAddress;
  if (request.url.find('?') != std::string::npos) return Refusal::kQuery;
  if (!path_allowed(address->rest)) return Refusal::kPath;
  const RangePlan range = plan_range(request.range);
  if (range.refused) return Refusal::kRange;
  // The authority comes from the configuration and only the checked path from the page, so a page
  // cannot choose another host.
  return UpstreamRequest{head, "https://" + upstream.authority + std::string(address->rest),
                         range.forward};
}

// Of the page's own headers only the range goes upstream, and then in its rewritten form. Cookies,
// origin and the like have no way through here.
std::vector<std::string> upstream_header_lines(const UpstreamRequest& request,
                                               const Upstream& upstream) {
  std::vector<std::string> lines{"User-Agent: " + upstream.user_agent};
  if (request.range) lines.push_back("Range: " + *request.range);
  return lines;
}

bool redirect_allowed(std::string_view target, const Upstream& upstream) {
  const auto address = split_address(target);
  if (!address || !equals_ignoring_case(address->scheme, "https")) return false;
  // No user name or password, and no port unless the media host itself is configured with one.
  if (address->authority.find('@') != std::string_view::npos) return false;
  // Compared as text, so an explicit ":443" differs from an authority without a port.
  return equals_ignoring_case(address->authority, upstream.authority);
}

// Cuts off parameters and returns the table's spelling: "Image/PNG; x=1" becomes "image/png". A
// type that is absent, malformed or not in the table becomes application/octet-stream.
std::string media_type_of(const std::optional<std::string>& upstream_type) {
  if (!upstream_type) return std::string(kOctetStream);
  const std::string_view whole = *upstream_type;
  const std::string_view type = trimmed(whole.substr(0, whole.find(';')));
  if (type.empty() || !std::all_of(type.begin(), type.end(), visible)) {
    return std::string(kOctetStream);
  }
  for (auto known : kMediaTypes) {
    if (equals_ignoring_case(type, known)) return std::string(known);
  }
  return std::string(kOctetStream);
}

// Takes one header line, with or without its line end, and returns true only for the blank line
// that closes the head.
bool UpstreamHead::take_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) return true;
  // A new status line starts a new head, so fields from an earlier one are forgotten.
  if (line.starts_with("HTTP/")) {
    *this = UpstreamHead{};
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      // Takes the three characters after the first space: "HTTP/1.1 206 Partial Content" and
      // "HTTP/2 206" both give 206. An unusable code leaves the status at its reset value.
      const auto code = plain_decimal(line.substr(space + 1, 3));
      if (code && *code >= 100 && *code <= 999) status = static_cast<int>(*code);
    }
    return false;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = trimmed(line.substr(0, colon));
  const std::string value(trimmed(line.substr(colon + 1)));
  // A repeated header with the same value is harmless. Once a conflict has emptied the field, a
  // later value does not fill it again.
  auto keep = [&](std::optional<std::string>& field) {
    if (!field) {
      field = value;
    } else if (*field != value) {
      // Two different values for one header: trust neither.
      field = std::string();
    }
  };
  if (equals_ignoring_case(name, "Content-Type"))
    keep(content_type);
  else if (equals_ignoring_case(name, "Content-Range"))
    keep(content_range);
  else if (equals_ignoring_case(name, "Accept-Ranges"))
    keep(accept_ranges);
  else if (equals_ignoring_case(name, "Content-Length"))
    keep(content_length);
  else if (equals_ignoring_case(name, "Location"))
    keep(location);
  return false;
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
  value = trimmed(value);
  constexpr std::string_view kUnit = "bytes ";
  if (!starts_with_ignoring_case(value, kUnit)) return std::nullopt;
  value.remove_prefix(kUnit.size());
  const auto dash = value.find('-');
  const auto slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  const auto first = plain_decimal(value.substr(0, dash));
  const auto last = plain_decimal(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange r{*first, *last, std::nullopt};
  const std::string_view total = value.substr(slash + 1);
  if (total != "*") {
    r.total = plain_decimal(total);
    // Positions count from zero, so the last one must be below the total: 0-99 needs a total of at
    // least 100.
    if (!r.total || *r.total <= *last) return std::nullopt;
  }
  return r;
}

bool is_redirect(int status) { return status >= 300 && status <= 399; }

// Builds the page's head from chosen fields only; other upstream headers do not get through. A
// body that is announced as too large turns the whole answer into a refusal.
AnswerHead answer_head(const UpstreamHead& upstream, bool head_request) {
  AnswerHead a;
  a.status = upstream.status;
  a.content_type = media_type_of(upstream.content_type);
  // A length that is not a plain number is dropped, and then the page gets no Content-Length.
  if (upstream.content_length) a.content_length = plain_decimal(*upstream.content_length);
  // An answer to HEAD carries no body, so there the length may exceed the limit and the page can
  // still learn the real size.
  if (!head_request && a.content_length && !body_fits(*a.content_length)) {
    return refusal_head(Refusal::kTooLarge);
  }
  a.headers.push_back({"Content-Type", a.content_type});
  if (upstream.content_range && header_text(*upstream.content_range)) {
    a.headers.push_back({"Content-Range", *upstream.content_range});
  }
  if (upstream.accept_ranges && header_text(*upstream.accept_ranges)) {
    a.headers.push_back({"Accept-Ranges", *upstream.accept_ranges});
  }
  if (a.content_length) a.headers.push_back({"Content-Length", std::to_string(*a.content_length)});
  // Works out which part of the resource the body covers. "bytes 100-199/1000" gives offset 100
  // and size 1000; with "*" as the total the size is taken as 200, the end of what is known.
  if (a.status == 206) {
    if (const auto range =
            upstream.content_range ? parse_content_range(*upstream.content_range) : std::nullopt) {
      a.resource_offset = range->first;
      a.resource_size = range->total ? *range->total : range->last + 1;
    }
  } else if (a.status >= 200 && a.status <= 299 && a.content_length) {
    // A complete answer starts at the beginning, and its length is the size of the resource.
    a.resource_offset = 0;
    a.resource_size = a.content_length;
  }
  return a;
}

AnswerHead refusal_head(Refusal refusal) {
  AnswerHead a;
  a.status = status_of(refusal);
  a.content_type = std::string(kPlainText);
  a.refusal = refusal;
  a.body = std::string(text_of(refusal));
  // Counted in bytes, as HTTP wants: the "é" in some of the texts takes two in UTF-8.
  a.content_length = a.body.size();
  a.headers.push_back({"Content-Type", a.content_type});
  // HTTP requires a 405 answer to name the methods that do work.
  if (refusal == Refusal::kMethod) a.headers.push_back({"Allow", "GET, HEAD"});
  a.headers.push_back({"Content-Length", std::to_string(a.body.size())});
  return a;
}

// Added to refusals and passed-through answers alike, so the page can also read why something was
// refused.
void add_common_headers(AnswerHead& answer, const std::optional<std::string>& request_origin,
                        std::string_view page_origin) {
  // Keeps an answer that is opened as a document of its own from running scripts or loading
  // anything.
  answer.headers.push_back({"Content-Security-Policy", "sandbox; default-src 'none'"});
  // The browser must keep to the declared type; otherwise it could still guess another one for an
  // octet-stream.
  answer.headers.push_back({"X-Content-Type-Options", "nosniff"});
  // The headers below depend on the request's Origin, so a cache must not reuse an answer for
  // another origin.
  answer.headers.push_back({"Vary", "Origin"});
  // Only an exact match with the host's own page origin is echoed. Without the header the browser
  // keeps scripts of other origins from reading the answer.
  if (request_origin && !request_origin->empty() &&
      std::all_of(request_origin->begin(), request_origin->end(), visible) &&
      *request_origin == page_origin) {
    answer.headers.push_back({"Access-Control-Allow-Origin", *request_origin});
    // By default a cross-origin script cannot see Content-Range or Accept-Ranges, which it needs
    // to fetch a file in pieces.
    answer.headers.push_back(
        {"Access-Control-Expose-Headers", "Content-Length, Content-Range, Accept-Ranges"});
  }
}

}  // namespace jabberden::media_proxy
