// The Dumpert media proxy behind the `dumpert` scheme: checks a page's request, fetches it from
// the media host over HTTPS on the task pool and streams the answer to a sink as it arrives.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "lib/task_pool.hpp"
#include "media_proxy/proxy_rules.hpp"

namespace jabberden {

struct DumpertProxyConfig {
  std::string media_host;   // the media host's origin, "https://host"
  std::string user_agent;   // "Jabberden/{version}"
  std::string page_origin;  // the host's own page origin, for the CORS decision
  // Test builds only: the certificate file the HTTP client trusts instead of the system's.
  std::optional<std::string> extra_ca_file;
};

// Where one answer goes. Called from a pool thread; implementations hand over to their toolkit.
class MediaSink {
 public:
  virtual ~MediaSink() = default;
  // The answer's start, once: a refusal (with its body) or the media host's answer.
  virtual void start(const media_proxy::AnswerHead& head) = 0;
  // The next piece of a passed-through body.
  virtual void write(std::string_view chunk) = 0;
  // The end of the answer; `complete` is false when the transfer broke off after start().
  virtual void finish(bool complete) = 0;
  // False once the page no longer wants the answer: the fetch stops.
  virtual bool wanted() const = 0;
};

class DumpertProxy {
 public:
  // The HTTP client, built once; fails when it cannot be built (the proxy is then off).
  static Result<std::unique_ptr<DumpertProxy>> build(DumpertProxyConfig config);
  ~DumpertProxy();
  DumpertProxy(const DumpertProxy&) = delete;
  DumpertProxy& operator=(const DumpertProxy&) = delete;

  // Answers one request on `pool`, every call independent of the others.
  void handle(const media_proxy::ProxyRequest& request, const std::shared_ptr<MediaSink>& sink,
              TaskPool& pool);

  // The whole exchange on the calling thread (what handle() runs on the pool).
  void fetch(const media_proxy::ProxyRequest& request, MediaSink& sink);

  // Ends running transfers and refuses new ones, so that the pool can wind down at exit.
  void stop();

  struct Client;

 private:
  explicit DumpertProxy(std::unique_ptr<Client> client);
  std::unique_ptr<Client> client_;
};

// Answers a request while the proxy is off (its HTTP client could not be built): 503.
void answer_proxy_off(const media_proxy::ProxyRequest& request, std::string_view page_origin,
                      MediaSink& sink);

}  // namespace jabberden
