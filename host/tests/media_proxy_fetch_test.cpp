/*
 * Runs DumpertProxy as a whole, from building it to the answer that reaches a sink, without a real
 * media host. Refusals and the switched-off answer are read straight after the call, while the
 * pool test waits for finish() from a worker thread. Upstream failure is provoked with a closed
 * loopback port. RecordingSink gathers the head, body and end of an answer behind one mutex, so a
 * test can inspect them once the answer is complete.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "media_proxy/media_proxy.hpp"

namespace jabberden {
namespace {

using media_proxy::AnswerHead;

constexpr const char* kPage = "jabberden-app://localhost";

// Records what the proxy hands over, and lets a test wait for the end from another thread.
class RecordingSink final : public MediaSink {
 public:
  void start(const AnswerHead& head) override {
    std::lock_guard lock(m_);
    ++starts_;
    head_ = head;
  }
  void write(std::string_view chunk) override {
    std::lock_guard lock(m_);
    body_ += chunk;
  }
  void finish(bool complete) override {
    std::lock_guard lock(m_);
    finished_ = true;
    complete_ = complete;
    cv_.notify_all();
  }
  bool wanted() const override { return true; }

  // Gives up after 20 seconds and returns false, so an answer that never ends fails the test
  // instead of hanging it. The predicate also covers a finish() that came before the wait.
  bool wait_finished() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return finished_; });
  }
  // Reads head_ without the lock, so call it only once the answer has ended. Names are compared
  // with exact case.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& h : head_.headers) {
      if (h.name == name) return h.value;
    }
    return std::nullopt;
  }

  std::mutex m_;
  std::condition_variable cv_;
  int starts_ = 0;
  AnswerHead head_;
  std::string body_;
  bool finished_ = false;
  bool complete_ = false;
};

// A failed build is reported here without stopping the test, so callers must check for null before
// using the proxy.
std::unique_ptr<DumpertProxy> proxy_for(const std::string& media_host) {
  auto built = DumpertProxy::build({media_host, "Jabberden/0.6.0", kPage, std::nullopt});
  EXPECT_TRUE(built) << (built ? "" : built.error().message);
  return built ? std::move(built).value() : nullptr;
}

TEST(DumpertProxyFetch, AMediaHostThatIsNoHttpsOriginLeavesTheProxyOff) {
  for (const char* host : {"http://media.example", "https://media.example/path", ""}) {
    auto built = DumpertProxy::build({host, "Jabberden/0.6.0", kPage, std::nullopt});
    EXPECT_FALSE(built) << host;
  }
}

TEST(DumpertProxyFetch, TheProxyOffAnswers503WithTheCommonHeaders) {
  RecordingSink sink;
  // The method and address would both be refused by a running proxy, yet 503 must win.
  answer_proxy_off({"POST", "ftp://x/?", std::nullopt, kPage}, kPage, sink);
  EXPECT_EQ(sink.starts_, 1);
  EXPECT_EQ(sink.head_.status, 503);
  EXPECT_EQ(sink.head_.body, "De Dumpert-doorgang is niet beschikbaar.");
  EXPECT_EQ(sink.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(sink.header("Access-Control-Allow-Origin"), kPage);
  EXPECT_TRUE(sink.finished_);
}

TEST(DumpertProxyFetch, RefusalsAnswerBeforeAnythingGoesOut) {
  // Port 1 on loopback is closed: a request that got out would come back as 502.
  auto proxy = proxy_for("https://127.0.0.1:1");
  ASSERT_TRUE(proxy);
  RecordingSink post;
  proxy->fetch({"POST", "dumpert://localhost/a.mp4", std::nullopt, "https://evil.example"}, post);
  EXPECT_EQ(post.head_.status, 405);
  EXPECT_EQ(post.header("Allow"), "GET, HEAD");
  EXPECT_EQ(post.header("Content-Security-Policy"), "sandbox; default-src 'none'");
  EXPECT_FALSE(post.header("Access-Control-Allow-Origin"));
  EXPECT_EQ(post.header("Vary"), "Origin");

  RecordingSink range;
  // The start lies past the end, so the range is refused. The text sits in the head's own body
  // field and write() is not used.
  proxy->fetch({"GET", "dumpert://localhost/a.mp4", "bytes=100-50", kPage}, range);
  EXPECT_EQ(range.head_.status, 416);
  EXPECT_EQ(range.head_.body, "Alleen één bereik in bytes, graag.");
  EXPECT_TRUE(range.body_.empty());
}

TEST(DumpertProxyFetch, AnUnreachableMediaHostAnswers502OnThePool) {
  auto proxy = proxy_for("https://127.0.0.1:1");
  ASSERT_TRUE(proxy);
  TaskPool pool(2, "test-proxy");
  // Shared ownership keeps the sink alive for the worker thread that answers it.
  auto sink = std::make_shared<RecordingSink>();
  proxy->handle({"GET", "dumpert://localhost/a.mp4", "bytes=0-", kPage}, sink, pool);
  ASSERT_TRUE(sink->wait_finished());
  EXPECT_EQ(sink->starts_, 1);
  EXPECT_EQ(sink->head_.status, 502);
  EXPECT_EQ(sink->head_.body, "Dumpert is niet bereikbaar.");
  EXPECT_TRUE(sink->body_.empty());
  pool.shutdown();
}

TEST(DumpertProxyFetch, AfterThePoolStoppedTheProxyIsOff) {
  auto proxy = proxy_for("https://127.0.0.1:1");
  ASSERT_TRUE(proxy);
  TaskPool pool(1, "test-proxy");
  pool.shutdown();
  auto sink = std::make_shared<RecordingSink>();
  // There is no wait here: a stopped pool runs no task, so the answer has to arrive before
  // handle() returns.
  proxy->handle({"GET", "dumpert://localhost/a.mp4", std::nullopt, kPage}, sink, pool);
  EXPECT_EQ(sink->head_.status, 503);
}

}  // namespace
}  // namespace jabberden
