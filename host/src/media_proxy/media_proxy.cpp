/*
 * Fetches media over HTTPS with libcurl and streams it to a sink. handle() posts fetch() to the
 * pool; fetch() has the request checked by the proxy rules, then performs one transfer per
 * redirect hop. During a transfer the callbacks fill a Transfer, which starts the sink once a
 * final head is accepted and passes on the body pieces. Afterwards fetch() reads the Transfer's
 * flags to finish the sink, refuse or follow the redirect. All requests share one Client with its
 * connection pool, its configuration and the stop flag.
 */
#include "media_proxy/media_proxy.hpp"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <iostream>
#include <mutex>
#include <utility>

#include "build_config.hpp"

namespace jabberden {

using media_proxy::AnswerHead;
using media_proxy::ProxyRequest;
using media_proxy::Refusal;
using media_proxy::UpstreamHead;

namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using Share = std::unique_ptr<CURLSH, ShareDeleter>;

// Addresses come from the page: keep control characters out of the error output.
std::string printable(std::string_view text) {
  std::string out;
  // Bytes above 0x7e fail this test whether char is signed or not, so UTF-8 text comes out as
  // question marks. The cut at 600 keeps one long address from flooding the log.
  for (char c : text.substr(0, 600)) out.push_back(c >= 0x20 && c <= 0x7e ? c : '?');
  return out;
}

// Gives a complete answer: the head already carries its body, so start() is followed directly by
// finish(true). It may only be used while the sink has not been started.
void refuse(Refusal refusal, const ProxyRequest& request, std::string_view page_origin,
            MediaSink& sink) {
  AnswerHead head = media_proxy::refusal_head(refusal);
  media_proxy::add_common_headers(head, request.origin, page_origin);
  std::cerr << "Jabberden: the Dumpert proxy answered " << head.status << " to "
            << printable(request.method) << " " << printable(request.url) << ": "
            << media_proxy::reason_of(refusal) << "\n";
  sink.start(head);
  sink.finish(true);
}

// One exchange with the media host, as the callbacks see it.
struct Transfer {
  Transfer(MediaSink& s, const ProxyRequest& r, std::string_view origin, bool is_head,
           const std::atomic<bool>& stop)
      : sink(s), request(r), page_origin(origin), head_request(is_head), stopping(stop) {}

  // Asked from both the body and the progress callback, so either the page or stop() can end a
  // transfer.
  bool wanted() const { return !stopping.load() && sink.wanted(); }

  MediaSink& sink;
  // References and a view, not copies: the request, the sink and the page origin must outlive the
  // transfer.
  const ProxyRequest& request;
  std::string_view page_origin;
  bool head_request = false;
  const std::atomic<bool>& stopping;
  UpstreamHead head;
  bool head_done = false;
  // Set once the sink has received the media host's head. From then on the answer can only be
  // finished, no longer turned into a refusal.
  bool started = false;
  bool refused_early = false;  // answered before the body (a body known to be too large)
  bool too_large = false;
  bool cancelled = false;
  std::uint64_t total = 0;

  // The head of the final answer is complete.
  bool on_head() {
    head_done = true;
    // Leaves `started` false, so that on_body drops the redirect's body and fetch() goes on to
    // look at the target.
    if (media_proxy::is_redirect(head.status)) return true;
    AnswerHead answer = media_proxy::answer_head(head, head_request);
    if (answer.refusal) {
      refused_early = true;
      refuse(*answer.refusal, request, page_origin, sink);
      // Makes on_header stop the transfer, so the oversized body is not downloaded.
      return false;
    }
    media_proxy::add_common_headers(answer, request.origin, page_origin);
    started = true;
    sink.start(answer);
    return true;
  }
};

// C callbacks: nothing may throw through libcurl.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  try {
    // Without this test a trailer after the body could change the head that was already passed on.
    if (t.head_done) return n;  // trailers
    // libcurl hands over one header line per call; take_line() gives true at the blank line that
    // ends a head.
    if (!t.head.take_line(std::string_view(data, n))) return n;
    if (t.head.status < 200) {  // an interim answer; the real one follows
      t.head = UpstreamHead{};
      return n;
    }
    // Returning another count than the one received makes libcurl abort the transfer with a write
    // error.
    return t.on_head() ? n : 0;
  } catch (...) {
    return 0;
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  try {
    if (!t.started) return n;  // a redirect's body
    if (!t.wanted()) {
      t.cancelled = true;
      return 0;
    }
    // Counts the bytes that really arrive, since the media host may send no Content-Length, and
    // then the check on the head had nothing to test.
    t.total += n;
    if (!media_proxy::body_fits(t.total)) {
      t.too_large = true;
      return 0;
    }
    t.sink.write(std::string_view(data, n));
    return n;
  } catch (...) {
    return 0;
  }
}

// libcurl calls this regularly, also while no data comes in, so a stalled transfer still notices
// that nobody wants it. A non-zero return aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  try {
    if (t.wanted()) return 0;
  } catch (...) {
  }
  t.cancelled = true;
  return 1;
}

}  // namespace

struct DumpertProxy::Client {
  DumpertProxyConfig config;
  media_proxy::Upstream upstream;
  Share share;
  std::atomic<bool> stopping{false};
  // One mutex for each kind of shared data, indexed by libcurl's own number for that kind. Pool
  // threads can thus use the DNS cache and the TLS sessions at the same time.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) noexcept {
    static_cast<Client*>(user)->locks.at(static_cast<size_t>(data)).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) noexcept {
    static_cast<Client*>(user)->locks.at(static_cast<size_t>(data)).unlock();
  }
};

// Does everything that can fail before a proxy exists, so a DumpertProxy that was built has a
// working share handle and a checked authority.
Result<std::unique_ptr<DumpertProxy>> DumpertProxy::build(DumpertProxyConfig config) {
  auto authority = media_proxy::authority_of_origin(config.media_host);
  if (!authority) return fail("the media host is not an https origin: " + config.media_host);
  // A static initialiser runs once per process, even with several callers, and its result is kept
  // for later builds.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return fail(curl_easy_strerror(global));
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0) {
    return fail("libcurl was built without TLS");
  }
  auto client = std::make_unique<Client>();
  // Must precede the next line, which moves the config and with it the user agent.
  client->upstream = {*authority, config.user_agent};
  client->config = std::move(config);
  // Outside test builds a configured certificate file is dropped here, so fetch() leaves libcurl's
  // default certificates in place.
  if (!build_config::kTestBuild) client->config.extra_ca_file.reset();
  client->share.reset(curl_share_init());
  if (!client->share) return fail("no share handle");
  CURLSH* share = client->share.get();
  // The callbacks get the Client's heap address, which stays the same when its unique_ptr moves
  // into the proxy below.
  bool shared = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Client::lock) == CURLSHE_OK &&
                curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Client::unlock) == CURLSHE_OK &&
                curl_share_setopt(share, CURLSHOPT_USERDATA, client.get()) == CURLSHE_OK;
  // Easy handles live for one hop only; sharing these lets a later hop or request reuse a
  // connection, a looked-up name or a TLS session.
  for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    shared = shared && curl_share_setopt(share, CURLSHOPT_SHARE, data) == CURLSHE_OK;
  }
  if (!shared) return fail("the connection pool could not be shared");
  return std::unique_ptr<DumpertProxy>(new DumpertProxy(std::move(client)));
}

DumpertProxy::DumpertProxy(std::unique_ptr<Client> client) : client_(std::move(client)) {}
DumpertProxy::~DumpertProxy() = default;

void DumpertProxy::handle(const ProxyRequest& request, const std::shared_ptr<MediaSink>& sink,
                          TaskPool& pool) {
  // The task owns a copy of the request and a share in the sink, so both outlive the caller. The
  // proxy itself is held by plain pointer and must stay alive until the pool has run its tasks.
  const bool posted = pool.post([this, request, sink] { fetch(request, *sink); });
  // The pool is shutting down, so the refusal is given on the calling thread.
  if (!posted) refuse(Refusal::kOff, request, client_->config.page_origin, *sink);
}

void DumpertProxy::stop() { client_->stopping.store(true); }

void DumpertProxy::fetch(const ProxyRequest& request, MediaSink& sink) {
  const std::string& page_origin = client_->config.page_origin;
  // Catches requests that were still queued when stop() was called.
  if (client_->stopping.load()) {
    refuse(Refusal::kOff, request, page_origin, sink);
    return;
  }
  auto planned = media_proxy::plan_request(request, client_->upstream);
  if (auto* refusal = std::get_if<Refusal>(&planned)) {
    refuse(*refusal, request, page_origin, sink);
    return;
  }
  const auto& upstream_request = std::get<media_proxy::UpstreamRequest>(planned);

  HeaderList headers;
  for (const auto& line : media_proxy::upstream_header_lines(upstream_request, client_->upstream)) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    // On failure the list built so far is untouched, and `headers` still frees it.
    if (grown == nullptr) {
      refuse(Refusal::kUnreachable, request, page_origin, sink);
      return;
    }
    // Appending to a non-empty list returns the same first node, so a reset without this release
    // would free the list that was just extended.
    static_cast<void>(headers.release());
    headers.reset(grown);
  }

  using Clock = std::chrono::steady_clock;
  // One deadline covers all hops. Each hop gets what is left of it, so a chain of redirects cannot
  // stretch the limit.
  const auto deadline = Clock::now() + media_proxy::kWholeRequestLimit;
  std::string url = upstream_request.url;
  for (int redirects = 0;; ++redirects) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // libcurl takes a timeout of 0 as no timeout at all, so an expired deadline must not reach it.
    if (left <= 0) {
      refuse(Refusal::kTimeout, request, page_origin, sink);
      return;
    }
    Easy easy(curl_easy_init());
    if (!easy) {
      refuse(Refusal::kUnreachable, request, page_origin, sink);
      return;
    }
    // New for each hop, so that headers and flags of a redirect do not carry over to the next
    // answer.
    Transfer t(sink, request, page_origin, upstream_request.head, client_->stopping);
    CURL* e = easy.get();
    // Only https, no redirects of its own (the rule below decides), no cookies, no Referer.
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which does not work with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SHARE, client_->share.get());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(
        e, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::chrono::milliseconds(media_proxy::kConnectLimit).count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    // Makes libcurl send HEAD and expect no body, even when the answer states a length.
    if (upstream_request.head) curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    if (client_->config.extra_ca_file) {
      curl_easy_setopt(e, CURLOPT_CAINFO, client_->config.extra_ca_file->c_str());
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    // Despite its name this switches the progress callback on; by default libcurl does not call
    // it.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    const CURLcode rc = curl_easy_perform(e);
    // The order of these tests matters: an early refusal also ends with a curl error, but its
    // answer has already been finished.
    if (t.refused_early) return;
    if (t.cancelled) {
      sink.finish(false);
      return;
    }
    if (t.started) {
      // The head has gone out, so the failure can only be logged and passed on as an incomplete
      // answer.
      if (rc != CURLE_OK) {
        std::cerr << "Jabberden: the Dumpert proxy broke off " << printable(request.url) << ": "
                  << (t.too_large ? "a body larger than 16 MiB" : curl_easy_strerror(rc)) << "\n";
      }
      sink.finish(rc == CURLE_OK);
      return;
    }
    // Nothing has been sent yet, so the page can still get a proper 504 or 502.
    if (rc != CURLE_OK || !t.head_done) {
      std::cerr << "Jabberden: the Dumpert proxy could not fetch " << printable(url) << ": "
                << curl_easy_strerror(rc) << "\n";
      refuse(rc == CURLE_OPERATION_TIMEDOUT ? Refusal::kTimeout : Refusal::kUnreachable, request,
             page_origin, sink);
      return;
    }
    // A redirect: followed only on the media host itself, and not too often.
    char* target = nullptr;
    // libcurl gives the absolute address it would have gone to, with a relative Location resolved.
    // It stays null for a 3xx answer without a Location.
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &target);
    if (target == nullptr || redirects >= media_proxy::kMostRedirects ||
        !media_proxy::redirect_allowed(target, client_->upstream)) {
      refuse(Refusal::kRedirect, request, page_origin, sink);
      return;
    }
    // Copies the text before the easy handle, which owns it, is cleaned up at the end of this
    // round.
    url = target;
  }
}

void answer_proxy_off(const ProxyRequest& request, std::string_view page_origin, MediaSink& sink) {
  refuse(Refusal::kOff, request, page_origin, sink);
}

}  // namespace jabberden
