// Single instance over a Unix socket. A later start connects, writes its arguments as a JSON
// array, and waits for "ok" before it exits.
#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/main_thread.hpp"
#include "platform/single_instance.hpp"

namespace jabberden::platform {

namespace {

// Decides whether this process is the first instance or hands its arguments to the one already
// running. acquire_single_instance() tries to connect first; if that works, hand_over() sends the
// arguments and the result holds a null instance, otherwise the process binds the path and gets a
// UnixSingleInstance. That object serves nobody until listen() adds a watch on GLib's default main
// context. From then on_accept() records each client, read_from() collects its bytes until end of
// stream, and finish() parses them, replies and calls the handler. connections_ and by_fd_ change
// together, since a read finds its connection through both.
constexpr std::size_t kMaxMessage = 64 * 1024;
constexpr int kHandOverTimeoutMs = 5000;

// Owns one descriptor and closes it; -1 means none. Declaring the moves removes the copies, so two
// objects never close the same descriptor.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() { reset(); }
  Socket(Socket&& o) noexcept : fd_(o.release()) {}
  Socket& operator=(Socket&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

Result<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must hold the path and its terminating zero: of the 108 bytes Linux gives it, 107
  // characters fit and 108 are refused.
  if (path.size() >= sizeof(addr.sun_path)) return fail("socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process. A send may take only part of the data, so the loop goes on from done.
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Hands the arguments over; true once the running instance acknowledged them.
Result<bool> hand_over(int fd, const std::vector<std::string>& args) {
  const std::string message = nlohmann::json(args).dump();
  // The write side is shut right after this, because read_from() takes end of stream as the end of
  // the message; without it both sides would wait for each other.
  if (!write_all(fd, message)) return fail(std::string("hand-over failed: ") + strerror(errno));
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandOverTimeoutMs);
  char buf[16];
  for (;;) {
    // Worked out anew on each pass, so interrupted polls and split answers share one limit of 5000
    // ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return fail("the running instance did not answer");
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return fail("the running instance did not answer");
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // The running instance closes its end when finish() returns, after the reply and the handler,
    // so the wait covers the handler too.
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  return answer.rfind("ok", 0) == 0;
}

class UnixSingleInstance final : public SingleInstance {
 public:
  UnixSingleInstance(Socket listener, std::string path)
      : listener_(std::move(listener)), path_(std::move(path)) {}

  ~UnixSingleInstance() override {
    if (watch_ != 0) g_source_remove(watch_);
    // finish() has already taken ended connections out of the map.
    for (auto& [id, conn] : connections_) g_source_remove(id);
    ::unlink(path_.c_str());
  }

  void listen(ArgsHandler handler) override {
    handler_ = std::move(handler);
    watch_ = g_unix_fd_add(listener_.get(), G_IO_IN, &UnixSingleInstance::on_accept, this);
  }

 private:
  struct Connection {
    Socket socket;
    std::string data;
  };

  static gboolean on_accept(gint fd, GIOCondition, gpointer self_ptr) {
    auto* self = static_cast<UnixSingleInstance*>(self_ptr);
    guarded("accepting a later start", [&] {
      Socket client(::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (client.get() < 0) return;
      // Taken before the move below, which leaves client at -1.
      const int cfd = client.get();
      const guint id = g_unix_fd_add(cfd, G_IO_IN, &UnixSingleInstance::on_readable, self);
      self->connections_[id] = Connection{std::move(client), {}};
      self->by_fd_[cfd] = id;
    });
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_readable(gint fd, GIOCondition, gpointer self_ptr) {
    auto* self = static_cast<UnixSingleInstance*>(self_ptr);
    gboolean keep = G_SOURCE_REMOVE;
    guarded("reading a later start", [&] { keep = self->read_from(fd); });
    return keep;
  }

  gboolean read_from(int fd) {
    const guint id = by_fd_[fd];
    auto& conn = connections_[id];
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        conn.data.append(buf, static_cast<std::size_t>(n));
        // A message of exactly 65536 bytes still passes; one byte more ends the connection with
        // "bad".
        if (conn.data.size() > kMaxMessage) return finish(id, fd, false);
        continue;
      }
      if (n == 0) return finish(id, fd, true);
      if (errno == EINTR) continue;
      // Drained for now: the source stays, and the bytes so far wait in conn.data for the next
      // call.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return G_SOURCE_CONTINUE;
      return finish(id, fd, false);
    }
  }

  gboolean finish(guint id, int fd, bool complete) {
    // Moved out before the erase, so the socket stays open for the reply and closes when conn goes
    // out of scope.
    Connection conn = std::move(connections_[id]);
    connections_.erase(id);
    by_fd_.erase(fd);
    std::vector<std::string> args;
    bool ok = false;
    if (complete) {
      // With exceptions turned off, malformed text gives a discarded value, which is not an array.
      // "[]" is accepted and passes on no arguments; elements that are not strings are dropped.
      const auto j = nlohmann::json::parse(conn.data, nullptr, false);
      if (j.is_array()) {
        ok = true;
        for (const auto& a : j) {
          if (a.is_string()) args.push_back(a.get<std::string>());
        }
      }
    }
    write_all(conn.socket.get(), ok ? "ok\n" : "bad\n");
    if (ok && handler_) handler_(std::move(args));
    if (!ok) std::cerr << "Jabberden: ignored a malformed hand-over from a later start\n";
    return G_SOURCE_REMOVE;
  }

  Socket listener_;
  std::string path_;
  ArgsHandler handler_;
  guint watch_ = 0;
  std::map<guint, Connection> connections_;
  std::map<int, guint> by_fd_;
};

}  // namespace

Result<Acquired> acquire_single_instance(const std::string& socket_path,
                                         const std::vector<std::string>& args) {
  auto addr = address_of(socket_path);
  if (!addr) return addr.error();

  for (int attempt = 0; attempt < 3; ++attempt) {
    // Is an instance already answering?
    Socket client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) return fail(std::string("socket: ") + strerror(errno));
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&addr.value()),
                  sizeof(sockaddr_un)) == 0) {
      auto handed = hand_over(client.get(), args);
      if (!handed) return handed.error();
      if (!handed.value()) return fail("the running instance refused the hand-over");
      return Acquired{nullptr};
    }
    // ENOENT means no socket file and ECONNREFUSED a file nobody listens on; both leave the path
    // open to this process. After any other error it is not known to be free.
    if (errno != ECONNREFUSED && errno != ENOENT) {
      return fail("cannot reach " + socket_path + ": " + strerror(errno));
    }
    if (errno == ECONNREFUSED) ::unlink(socket_path.c_str());  // left behind by a crash

    Socket listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.get() < 0) return fail(std::string("socket: ") + strerror(errno));
    // bind() creates the socket file under the umask, so 077 leaves access to the owner alone. The
    // mask belongs to the whole process and is put back at once.
    const mode_t old_mask = ::umask(077);
    const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr.value()),
                             sizeof(sockaddr_un));
    ::umask(old_mask);
    if (bound == 0) {
      // From here the kernel queues later starts, even before the watch is added; they wait in
      // hand_over() meanwhile.
      if (::listen(listener.get(), 8) != 0) {
        return fail("cannot listen on " + socket_path + ": " + strerror(errno));
      }
      return Acquired{std::make_unique<UnixSingleInstance>(std::move(listener), socket_path)};
    }
    if (errno != EADDRINUSE) return fail("cannot bind " + socket_path + ": " + strerror(errno));
    // Another start won the race; try to hand over to it.
    g_usleep(50 * 1000);
  }
  return fail("could not become or reach the running instance at " + socket_path);
}

}  // namespace jabberden::platform
