// Process-wide "the store is stopping" flag with an interruptible sleep, so that
// delayed and stalled answers do not hold up SIGTERM.
#pragma once

#include <chrono>

namespace lanterna::store {

class ShutdownFlag {
 public:
  static ShutdownFlag& Instance();
  void Raise();
  bool Raised() const;
  // Sleeps for `duration` or until the flag is raised; returns false when raised.
  bool SleepFor(std::chrono::milliseconds duration);
  // Blocks until the flag is raised.
  void Wait();

 private:
  ShutdownFlag() = default;
};

}  // namespace lanterna::store
