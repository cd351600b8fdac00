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
  TaskPool(std::size_t workers, std::string name);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues `task`; false once the pool is shutting down.
  bool post(std::function<void()> task);
  // Lets queued tasks finish, then joins the workers.
  void shutdown();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Gives the calling thread a name that shows in debuggers and `ps -T` (at most 15 bytes).
void name_this_thread(const std::string& name);

}  // namespace jabberden
