/*
 * Checks that ending a one-thread pool runs all twenty queued tasks, in the order they were
 * submitted, before the destructor returns.
 */
#include "client/app/worker_pool.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace lanterna {
namespace {

TEST(WorkerPoolTest, EndingThePoolRunsEveryQueuedTaskFirst) {
  std::atomic<int> done{0};
  std::vector<int> order;
  {
    // One thread lets `order` be filled without a lock; the sleep keeps task 0 running while the
    // other 19 queue behind it.
    WorkerPool pool(1);
    pool.Submit([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      order.push_back(0);
      ++done;
    });
    for (int i = 1; i < 20; ++i) {
      pool.Submit([&, i] {
        order.push_back(i);
        ++done;
      });
    }
  }
  EXPECT_EQ(done.load(), 20);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(order[i], i) << "first in, first out";
}

}  // namespace
}  // namespace lanterna
