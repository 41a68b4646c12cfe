// One download: its transfer on the engine's multi handle and its data on disk.
// Lives on the engine thread; publishes its progress through its TaskStatus.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/platform/curl_ptr.h"
#include "engines/download/engine_config.h"
#include "engines/download/part_file.h"
#include "engines/download/task_slots.h"

namespace lanterna::xldl {

using Clock = std::chrono::steady_clock;

struct TaskSpec {
  std::string url;
  std::string referrer;
  std::string fileName;  // checked before anything touches the disk
  std::string saveFolder;
  int retries = 5;
  bool resume = true;  // false: partial data of an earlier run is dropped
  int64_t expectedSize = -1;
  std::vector<std::string> headers;
};

// What every transfer shares: the multi handle and the engine-wide settings.
struct TransferEnv {
  CURLM* multi = nullptr;
  EngineConfig config;
  std::string proxy;
  int64_t speedLimit = 0;  // bytes per second over all tasks; 0 = none
  int activeTransfers = 0;
};

class Task {
 public:
  Task(EngineTaskHandle handle, TaskStatus* status, TaskSpec spec);
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();

  EngineTaskHandle handle() const { return handle_; }
  TaskSpec& spec() { return spec_; }
  int32_t state() const { return status_->state.load(std::memory_order_relaxed); }
  bool IsActive() const { return easy_ != nullptr || retryPending_; }

  // False for a completed task; a running one stays running.
  bool Start(TransferEnv& env);
  // Removes the transfer and closes the file; the data stays for a resume.
  void Stop(TransferEnv& env);
  // The transfer of this task ended with result.
  void OnDone(TransferEnv& env, CURLcode result);
  // Starts a due retry and samples the speed.
  void OnTick(TransferEnv& env, Clock::time_point now);
  std::optional<Clock::time_point> NextWake() const;

 private:
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  size_t OnHeaderLine(std::string_view line);
  size_t OnData(const char* data, size_t size);
  bool OnResponseStart(long httpStatus);

  void BeginAttempt(TransferEnv& env);
  bool ConfigureEasy(TransferEnv& env, int64_t offset);
  void EndTransfer(TransferEnv& env);
  void Fail(TransferEnv& env, int32_t code);
  void Restart(TransferEnv& env, int32_t codeIfExhausted);
  void ScheduleRetry(int32_t codeIfExhausted, TransferEnv& env);

  EngineTaskHandle handle_;
  TaskStatus* status_;
  TaskSpec spec_;
  PartFile part_;

  CurlEasyPtr easy_;
  CurlSlistPtr headerList_;

  // The attempt in flight.
  int64_t requestedOffset_ = 0;
  int64_t total_ = -1;
  int64_t bytesThisAttempt_ = 0;
  bool responseStarted_ = false;
  bool restartRequested_ = false;
  int32_t pendingFail_ = 0;
  std::string etag_, lastModified_, contentRange_;
  int64_t contentLength_ = -1;

  // Retries of the current run.
  int attempts_ = 0;
  int restarts_ = 0;
  int retriesMade_ = 0;
  bool retryPending_ = false;
  Clock::time_point retryAt_;

  // Stall watch: when the data last grew.
  Clock::time_point lastProgress_;
  int64_t lastProgressBytes_ = 0;

  // Speed: a moving average of samples taken every kSampleInterval.
  Clock::time_point lastSample_;
  int64_t lastSampleBytes_ = 0;
  double speed_ = 0;
};

}  // namespace lanterna::xldl
