// A small pool of named worker threads for asynchronous host commands and blocking calls.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jabberden {

class TaskPool {
 public:
  // Starts `workers` threads. When every thread is busy, a new task gets a thread of its own,
  // up to `max_workers` in all (at least `workers`): a keyring call that waits on a prompt must
  // not hold up the calls queued behind it.
  TaskPool(std::size_t workers, std::string name, std::size_t max_workers = 0);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues `task`; false once the pool is shutting down.
  bool post(std::function<void()> task);
  // Lets queued tasks finish, then joins the workers.
  void shutdown();

  // Threads started so far.
  std::size_t thread_count();

 private:
  void add_worker_locked();
  void work();

  std::string name_;
  std::size_t max_workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Gives the calling thread a name that shows in debuggers and `ps -T` (at most 15 bytes).
void name_this_thread(const std::string& name);

}  // namespace jabberden
