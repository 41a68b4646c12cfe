// Internal: the timers of windows and controls, keyed by (owner, id), on GLib
// time-outs or, while a ManualClock is installed, on manual time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "client/kit/ui_types.h"

namespace lanterna::kit {

class TimerQueue {
 public:
  static TimerQueue& Instance();

  // Starts or restarts the timer (owner, id); the callback runs on the UI thread.
  void Set(const void* owner, UINT id, UINT elapseMs, std::function<void()> callback);
  bool Kill(const void* owner, UINT id);
  void KillAll(const void* owner);
  bool Has(const void* owner, UINT id) const;

  // Manual time (ManualClock).
  void SetManual(bool manual);
  // These two may be read from any thread (MonotonicNow).
  bool IsManual() const { return manual_.load(); }
  std::chrono::nanoseconds ManualNow() const { return std::chrono::nanoseconds(manualNow_.load()); }
  void AdvanceManual(std::chrono::milliseconds step);

 private:
  struct Timer {
    std::uint64_t serial = 0;
    UINT elapseMs = 0;
    std::function<void()> callback;
    unsigned int source = 0;               // GLib source id (real time)
    std::chrono::nanoseconds deadline{0};  // manual time
    bool manual = false;
  };
  static int OnTimeout(void* data);
  void Fire(std::uint64_t serial);

  std::map<std::pair<const void*, UINT>, std::unique_ptr<Timer>> timers_;
  std::uint64_t nextSerial_ = 1;
  std::atomic<bool> manual_{false};
  std::atomic<std::int64_t> manualNow_{0};  // nanoseconds
};

}  // namespace lanterna::kit
