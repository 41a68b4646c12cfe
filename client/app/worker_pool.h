// The process-wide pool of worker threads. Tasks run first in, first out; when
// the pool ends (at process end for the shared one) it waits until every queued
// task has run. Its tasks are the loading dialog's calls, which are cancelled
// when their dialog goes, so that wait is short: the process never waits for
// an answer nobody will use.
#pragma once

#include <cstddef>
#include <functional>

#include <asio/thread_pool.hpp>

namespace lanterna {

class WorkerPool {
 public:
  // One thread per hardware thread (one when the system reports none).
  WorkerPool();
  explicit WorkerPool(size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Submit(std::function<void()> task);

  // Blocks until the queue is empty and no task runs; the pool cannot take
  // tasks afterwards.
  void Join();

 private:
  asio::thread_pool pool_;
};

// The shared pool.
WorkerPool& GetWorkerPool();

}  // namespace lanterna
