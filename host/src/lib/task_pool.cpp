#include "lib/task_pool.hpp"

#include <pthread.h>

#include <exception>
#include <iostream>

namespace jabberden {

void name_this_thread(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

TaskPool::TaskPool(std::size_t workers, std::string name) {
  for (std::size_t i = 0; i < workers; ++i) {
    threads_.emplace_back([this, n = name + "-" + std::to_string(i)] {
      name_this_thread(n);
      work();
    });
  }
}

TaskPool::~TaskPool() { shutdown(); }

bool TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void TaskPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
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
