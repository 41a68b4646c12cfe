#include "client/app/worker_pool.h"

#include <thread>
#include <utility>

#include <asio/post.hpp>

namespace lanterna {
namespace {

size_t DefaultThreadCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace

WorkerPool::WorkerPool() : WorkerPool(DefaultThreadCount()) {}

WorkerPool::WorkerPool(size_t threads) : pool_(threads) {}

// asio's own destructor stops first and drops queued tasks; joining first waits for them.
WorkerPool::~WorkerPool() {
  pool_.join();
}

void WorkerPool::Submit(std::function<void()> task) {
  asio::post(pool_, std::move(task));
}

void WorkerPool::Join() {
  pool_.join();
}

WorkerPool& GetWorkerPool() {
  static WorkerPool pool;
  return pool;
}

}  // namespace lanterna
