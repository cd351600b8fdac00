#include "platform/linux/dumpert_scheme_qt.hpp"

#include <QIODevice>
#include <QMap>
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/main_thread.hpp"

namespace jabberden::platform {

namespace {

class MediaReply;

// What the pool thread hands over and the web view reads, under one lock.
struct Channel {
  std::mutex mutex;
  QByteArray pending;
  bool finished = false;
  bool complete = false;
  // Where the body sits in the whole resource, when the media host said so: the engine answers
  // the page's Range itself from the device's size and position.
  bool positioned = false;
  qint64 offset = 0;
  qint64 size = 0;
  qint64 consumed = 0;  // bytes of the body read or skipped so far
  qint64 skip = 0;      // bytes to drop before the position the engine asked for
  bool misplaced = false;
  std::optional<std::string> page_range;  // the Range the page sent, which the engine applies
  bool cors_request = false;              // the request carried an Origin
  std::atomic<bool> gone{false};          // the page dropped the request
  std::atomic<bool> notify_queued{false};
  // Main thread only.
  QPointer<QWebEngineUrlRequestJob> job;
  MediaReply* device = nullptr;

  // Drops what lies before the asked-for position (under the lock).
  void drop_skipped() {
    const qint64 n = std::min<qint64>(skip, pending.size());
    if (n > 0) {
      pending.remove(0, n);
      skip -= n;
      consumed += n;
    }
  }
};

// The body as a device that grows while the fetch runs; the engine reads it on its own thread,
// hence the lock. With a known place in the resource it is seekable, so that the engine's own
// range answer carries the resource's true size and offsets.
class MediaReply final : public QIODevice {
 public:
  MediaReply(std::shared_ptr<Channel> channel, QObject* parent)
      : QIODevice(parent), channel_(std::move(channel)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  ~MediaReply() override { channel_->device = nullptr; }

  bool isSequential() const override { return !channel_->positioned; }
  qint64 size() const override {
    if (!channel_->positioned) return QIODevice::size();
    return channel_->size;
  }
  bool seek(qint64 pos) override {
    if (!channel_->positioned || !QIODevice::seek(pos)) return false;
    std::lock_guard lock(channel_->mutex);
    const qint64 target = pos - channel_->offset;
    if (target < channel_->consumed) {
      // Before the part the media host sent: the range cannot be answered from this body.
      channel_->misplaced = true;
      return false;
    }
    channel_->skip = target - channel_->consumed;
    return true;
  }
  qint64 bytesAvailable() const override {
    std::lock_guard lock(channel_->mutex);
    return std::max<qint64>(0, channel_->pending.size() - channel_->skip) +
           QIODevice::bytesAvailable();
  }
  bool atEnd() const override {
    std::lock_guard lock(channel_->mutex);
    return channel_->finished && channel_->complete && !channel_->misplaced &&
           channel_->pending.size() <= channel_->skip && channel_->skip == 0;
  }

 protected:
  qint64 readData(char* data, qint64 most) override {
    std::lock_guard lock(channel_->mutex);
    if (channel_->misplaced) {
      setErrorString(QStringLiteral("the range lies outside the media host's answer"));
      return -1;
    }
    channel_->drop_skipped();
    if (channel_->pending.isEmpty()) {
      if (!channel_->finished) return 0;
      if (!channel_->complete) setErrorString(QStringLiteral("the transfer broke off"));
      return -1;
    }
    const qint64 n = std::min<qint64>(most, channel_->pending.size());
    std::memcpy(data, channel_->pending.constData(), static_cast<size_t>(n));
    channel_->pending.remove(0, n);
    channel_->consumed += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::shared_ptr<Channel> channel_;
};

// The engine's answers carry no status of their own: a refusal or an upstream failure fails the
// request with the nearest network error, everything else is answered with its media type.
QWebEngineUrlRequestJob::Error error_for(int status) {
  switch (status) {
    case 400:
    case 416:
      return QWebEngineUrlRequestJob::UrlInvalid;
    case 404:
    case 410:
      return QWebEngineUrlRequestJob::UrlNotFound;
    case 401:
    case 403:
    case 405:
      return QWebEngineUrlRequestJob::RequestDenied;
    default:
      return QWebEngineUrlRequestJob::RequestFailed;
  }
}

class QtMediaSink final : public MediaSink {
 public:
  explicit QtMediaSink(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

  void start(const media_proxy::AnswerHead& head) override {
    run_on_main([channel = channel_, head] {
      QWebEngineUrlRequestJob* job = channel->job.data();
      if (job == nullptr) return;
      if (head.refusal || head.status >= 400) {
        job->fail(error_for(head.status));
        return;
      }
      // The engine grants every Origin of a CORS-enabled scheme by itself: an answer that the
      // proxy would not open to the requesting page is not handed over at all.
      const bool opened = std::any_of(head.headers.begin(), head.headers.end(), [](const auto& h) {
        return h.name == "Access-Control-Allow-Origin";
      });
      if (channel->cors_request && !opened) {
        std::cerr << "Jabberden: the Dumpert proxy keeps an answer from another page's origin\n";
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
      }
      constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
      if (head.resource_offset && head.resource_size && *head.resource_size <= kMost) {
        // The engine labels the body from the page's range: one that starts elsewhere than
        // the media host's answer (a suffix beyond the largest range) would be mislabelled.
        const auto asked = media_proxy::first_byte_asked(channel->page_range, *head.resource_size);
        if (asked && *asked != *head.resource_offset) {
          std::cerr << "Jabberden: the Dumpert proxy cannot answer a range that starts at "
                    << *asked << " with the media host's part from " << *head.resource_offset
                    << "\n";
          job->fail(QWebEngineUrlRequestJob::RequestFailed);
          return;
        }
        channel->positioned = true;
        channel->offset = static_cast<qint64>(*head.resource_offset);
        channel->size = static_cast<qint64>(*head.resource_size);
      }
      auto* device = new MediaReply(channel, job);
      channel->device = device;
      job->reply(QByteArray::fromStdString(head.content_type), device);
    });
  }

  void write(std::string_view chunk) override {
    {
      std::lock_guard lock(channel_->mutex);
      channel_->pending.append(chunk.data(), static_cast<qsizetype>(chunk.size()));
    }
    notify();
  }

  void finish(bool complete) override {
    {
      std::lock_guard lock(channel_->mutex);
      channel_->finished = true;
      channel_->complete = complete;
    }
    run_on_main([channel = channel_] {
      if (channel->device == nullptr) return;
      emit channel->device->readyRead();
      emit channel->device->readChannelFinished();
    });
  }

  bool wanted() const override { return !channel_->gone.load(); }

 private:
  // One wake-up at a time: chunks that arrive meanwhile are read together.
  void notify() {
    if (channel_->notify_queued.exchange(true)) return;
    run_on_main([channel = channel_] {
      channel->notify_queued.store(false);
      if (channel->device != nullptr) emit channel->device->readyRead();
    });
  }

  std::shared_ptr<Channel> channel_;
};

std::optional<std::string> header_of(const QMap<QByteArray, QByteArray>& headers,
                                     const QByteArray& name) {
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value().toStdString();
  }
  return std::nullopt;
}

class DumpertSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  DumpertSchemeHandler(
      std::function<void(media_proxy::ProxyRequest, std::shared_ptr<MediaSink>)> fetch,
      QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), fetch_(std::move(fetch)) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    bool handed_over = false;
    guarded("a Dumpert request", [&] {
      auto channel = std::make_shared<Channel>();
      channel->job = job;
      QObject::connect(job, &QObject::destroyed, [channel] { channel->gone.store(true); });

      media_proxy::ProxyRequest request;
      request.method = job->requestMethod().toStdString();
      request.url = job->requestUrl().toEncoded().toStdString();
      const auto headers = job->requestHeaders();
      request.range = header_of(headers, "Range");
      channel->page_range = request.range;
      request.origin = header_of(headers, "Origin");
      channel->cors_request = request.origin.has_value();
      fetch_(std::move(request), std::make_shared<QtMediaSink>(channel));
      handed_over = true;
    });
    if (!handed_over) job->fail(QWebEngineUrlRequestJob::RequestFailed);
  }

 private:
  std::function<void(media_proxy::ProxyRequest, std::shared_ptr<MediaSink>)> fetch_;
};

}  // namespace

QWebEngineUrlSchemeHandler* make_dumpert_scheme_handler(
    std::function<void(media_proxy::ProxyRequest, std::shared_ptr<MediaSink>)> fetch,
    QObject* parent) {
  return new DumpertSchemeHandler(std::move(fetch), parent);
}

}  // namespace jabberden::platform
