// The kit's monotonic clock. Window and control timers run on it, and windows
// that measure time-outs read it through MonotonicNow(), so tests can install a
// ManualClock and move time forward without waiting.
#pragma once

#include <chrono>

namespace lanterna::kit {

// Nanoseconds of the monotonic clock (or of the installed ManualClock).
std::chrono::nanoseconds MonotonicNow();

// While an instance lives, MonotonicNow() reads it and timers set from then on
// fire only from Advance(), in deadline order, on the calling (UI) thread.
class ManualClock {
 public:
  ManualClock();
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  // Moves time forward, firing every due timer (periodic ones as often as due).
  void Advance(std::chrono::milliseconds step);
};

}  // namespace lanterna::kit
