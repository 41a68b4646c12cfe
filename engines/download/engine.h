// The engine: one thread drives every transfer on a libcurl multi handle.
// Callers' commands run on that thread, in order, through a locked queue; the
// caller waits for each one, so a command that returns has taken effect.
#pragma once

#include <curl/curl.h>

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "engines/download/task.h"

namespace lanterna::xldl {

class Engine {
 public:
  explicit Engine(EngineConfig config);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // Stops every transfer (partial data stays), releases every task and joins the thread.
  ~Engine();

  // False when the multi handle or the thread cannot be made.
  bool Start();

  EngineTaskHandle CreateTask(TaskSpec spec);
  bool DeleteTask(EngineTaskHandle handle);
  bool StartTask(EngineTaskHandle handle);
  bool StopTask(EngineTaskHandle handle);
  // Removes the partial data of folder/name, stopping a task that writes it first.
  bool DelTempFile(const std::string& folder, const std::string& name);
  bool SetExpectedSize(EngineTaskHandle handle, int64_t size);
  bool AddHeader(EngineTaskHandle handle, std::string header);
  void SetSpeedLimit(int64_t bytesPerSecond);
  void SetProxy(std::string proxy);
  void SetUserAgent(std::string userAgent);

 private:
  // Runs fn on the engine thread and returns its result.
  template <typename F>
  auto Call(F fn) -> std::invoke_result_t<F> {
    std::packaged_task<std::invoke_result_t<F>()> job(std::move(fn));
    auto result = job.get_future();
    {
      std::lock_guard lock(queueMutex_);
      queue_.emplace_back([&job] { job(); });
    }
    curl_multi_wakeup(env_.multi);
    return result.get();
  }
  Task* Find(EngineTaskHandle handle);
  void Run();
  void RunCommands();
  void FinishTransfers();
  long TickTasks();

  CurlMultiPtr multi_;  // env_.multi borrows it; released after every task and the thread
  TransferEnv env_;
  std::thread thread_;
  std::mutex queueMutex_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;                                        // engine thread only
  std::map<EngineTaskHandle, std::unique_ptr<Task>> tasks_;  // engine thread only
};

}  // namespace lanterna::xldl
