/*
 * Runs queued functions on worker threads and adds workers as the load grows. post() queues a task
 * under the mutex and wakes a worker; work() takes tasks in order and runs them outside the lock.
 * After shutdown() sets the stop flag, new tasks are refused and workers leave once the queue is
 * empty.
 */
#include "lib/task_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <iostream>

namespace jabberden {

void name_this_thread(const std::string& name) {
  // Linux refuses a longer name outright instead of cutting it: the limit is 16 bytes with the
  // closing null.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

TaskPool::TaskPool(std::size_t workers, std::string name, std::size_t max_workers)
    : name_(std::move(name)), max_workers_(std::max(workers, max_workers)) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < workers; ++i) add_worker_locked();
}

TaskPool::~TaskPool() { shutdown(); }

void TaskPool::add_worker_locked() {
  threads_.emplace_back([this, n = name_ + "-" + std::to_string(threads_.size())] {
    name_this_thread(n);
    work();
  });
}

bool TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
    // More waiting tasks than idle workers means one would have to wait: with two queued and one
    // idle, a thread is added.
    if (queue_.size() > idle_ && threads_.size() < max_workers_) add_worker_locked();
  }
  wake_.notify_one();
  return true;
}

std::size_t TaskPool::thread_count() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void TaskPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Joining happens without the mutex, because the workers need it to drain the queue. A second
    // call finds an empty list.
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      // Waking with an empty queue can only mean stopping; queued tasks still run first.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // An exception that left the thread function would end the whole process.
    try {
      task();
    } catch (const std::exception& e) {
      std::cerr << "Jabberden: a background task failed: " << e.what() << "\n";
    } catch (...) {
      std::cerr << "Jabberden: a background task failed\n";
    }
  }
}

}  // namespace jabberden
