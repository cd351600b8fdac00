/*
 * Checks that the pool gives blocking tasks enough threads within its limit, and that a pool built
 * without a limit finishes its queue on shutdown. The tasks update counters under a mutex, and the
 * tests read them once the work is done.
 */
#include "lib/task_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace jabberden {
namespace {

// Tasks that each block until all of them run at once: they only finish when every one got a
// thread of its own.
struct Gathering {
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  int finished = 0;

  // Waiting releases the mutex, so the others can arrive. After five seconds without them it
  // returns false, so a pool with too few threads fails the test instead of hanging it.
  bool meet(int all) {
    std::unique_lock lock(m);
    ++arrived;
    cv.notify_all();
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return arrived >= all; });
  }
};

TEST(TaskPool, BlockingTasksGetThreadsOfTheirOwnUpToTheLimit) {
  constexpr int kTasks = 6;
  TaskPool pool(2, "test-pool", 8);
  Gathering g;
  int met = 0;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(pool.post([&] {
      const bool all_there = g.meet(kTasks);
      std::lock_guard lock(g.m);
      if (all_there) ++met;
      ++g.finished;
      g.cv.notify_all();
    }));
  }
  {
    std::unique_lock lock(g.m);
    ASSERT_TRUE(
        g.cv.wait_for(lock, std::chrono::seconds(10), [&] { return g.finished == kTasks; }));
  }
  EXPECT_EQ(met, kTasks);
  EXPECT_LE(pool.thread_count(), 8u);
}

TEST(TaskPool, AFixedPoolQueuesAndRunsEverythingOnceShutDown) {
  TaskPool pool(1, "test-pool");
  std::mutex m;
  int ran = 0;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(pool.post([&] {
      std::lock_guard lock(m);
      ++ran;
    }));
  }
  // All twenty tasks have run when this returns, so ran can be read without the lock.
  pool.shutdown();
  EXPECT_EQ(ran, 20);
  EXPECT_EQ(pool.thread_count(), 0u);
  EXPECT_FALSE(pool.post([] {}));
}

}  // namespace
}  // namespace jabberden
