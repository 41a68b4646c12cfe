/*
 * One boolean guarded by a mutex, plus a condition variable. Raise sets it and wakes every waiter,
 * SleepFor and Wait block on that same condition, and nothing ever lowers the flag.
 */
#include "store/shutdown_flag.h"

#include <condition_variable>
#include <mutex>

namespace lanterna::store {
namespace {
std::mutex gMutex;
std::condition_variable gCondition;
bool gRaised = false;
}  // namespace

ShutdownFlag& ShutdownFlag::Instance() {
  static ShutdownFlag flag;
  return flag;
}

void ShutdownFlag::Raise() {
  {
    std::lock_guard lock(gMutex);
    gRaised = true;
  }
  gCondition.notify_all();
}

bool ShutdownFlag::Raised() const {
  std::lock_guard lock(gMutex);
  return gRaised;
}

bool ShutdownFlag::SleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(gMutex);
  // wait_for returns the predicate's final value, so a raised flag gives true, which becomes false
  // here.
  return !gCondition.wait_for(lock, duration, [] { return gRaised; });
}

void ShutdownFlag::Wait() {
  std::unique_lock lock(gMutex);
  gCondition.wait(lock, [] { return gRaised; });
}

}  // namespace lanterna::store
