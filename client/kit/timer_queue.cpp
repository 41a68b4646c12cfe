/*
 * Keeps the timers of the whole process in one map keyed by owner and id. On real time each timer
 * drives a repeating GLib time-out that finds its record by serial. While a ManualClock is
 * installed, timers carry deadlines that AdvanceManual fires in deadline order, and MonotonicNow
 * reads that same manual time, so stamps and timers agree. A timer repeats until it is killed, and
 * callbacks run only through Fire.
 */
#include "client/kit/timer_queue.h"

#include <glib.h>

#include "client/kit/clock.h"

namespace lanterna::kit {

// The instance is never deleted, so a time-out that arrives at any point still finds it.
TimerQueue& TimerQueue::Instance() {
  static auto* queue = new TimerQueue();
  return *queue;
}

// An existing timer with the same key is killed first, so Set also restarts it. An interval of
// zero becomes 1 ms. Serials only grow, so a late time-out of a killed timer cannot match a newer
// one.
void TimerQueue::Set(const void* owner, UINT id, UINT elapseMs, std::function<void()> callback) {
  Kill(owner, id);
  auto timer = std::make_unique<Timer>();
  timer->serial = nextSerial_++;
  timer->elapseMs = elapseMs == 0 ? 1 : elapseMs;
  timer->callback = std::move(callback);
  if (manual_) {
    timer->manual = true;
    timer->deadline = ManualNow() + std::chrono::milliseconds(timer->elapseMs);
  } else {
    // The serial, not the record, travels with the GLib source: a killed
    // timer's late time-out then finds nothing.
    timer->source =
        g_timeout_add(timer->elapseMs, reinterpret_cast<GSourceFunc>(&TimerQueue::OnTimeout),
                      reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(timer->serial)));
  }
  timers_[{owner, id}] = std::move(timer);
}

bool TimerQueue::Kill(const void* owner, UINT id) {
  auto it = timers_.find({owner, id});
  if (it == timers_.end())
    return false;
  if (it->second->source != 0)
    g_source_remove(it->second->source);
  timers_.erase(it);
  return true;
}

// Keys sort by owner first, and (owner, 0) is the smallest key of that owner, so the loop walks
// exactly that owner's timers.
void TimerQueue::KillAll(const void* owner) {
  for (auto it = timers_.lower_bound({owner, 0});
       it != timers_.end() && it->first.first == owner;) {
    if (it->second->source != 0)
      g_source_remove(it->second->source);
    it = timers_.erase(it);
  }
}

bool TimerQueue::Has(const void* owner, UINT id) const {
  return timers_.count({owner, id}) != 0;
}

// Searches every timer for the serial. A match fires it and keeps the GLib source repeating. No
// match means the timer is gone, so the source is dropped.
int TimerQueue::OnTimeout(void* data) {
  auto serial = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
  TimerQueue& queue = Instance();
  for (auto& [key, timer] : queue.timers_) {
    if (timer->serial == serial) {
      queue.Fire(serial);
      return G_SOURCE_CONTINUE;
    }
  }
  return G_SOURCE_REMOVE;
}

void TimerQueue::Fire(std::uint64_t serial) {
  for (auto& [key, timer] : timers_) {
    if (timer->serial == serial) {
      // A copy: the callback may kill or reset its own timer.
      std::function<void()> callback = timer->callback;
      callback();
      return;
    }
  }
}

// When manual time is switched off, manual timers are erased without a GLib source, so they never
// fire on real time.
void TimerQueue::SetManual(bool manual) {
  // Manual time starts at the real time, so start times taken before stay comparable.
  if (manual && !manual_)
    manualNow_ = g_get_monotonic_time() * 1000;
  manual_ = manual;
  if (!manual) {
    // Timers set on manual time stop with it.
    for (auto it = timers_.begin(); it != timers_.end();) {
      it = it->second->manual ? timers_.erase(it) : std::next(it);
    }
  }
}

// Repeatedly fires the earliest timer that falls due by the target. Before its callback runs, that
// timer's deadline moves on by its period. A 30 ms timer advanced by 100 ms fires at +30, +60 and
// +90, and the time then ends at +100. On equal deadlines the first in map order fires first.
void TimerQueue::AdvanceManual(std::chrono::milliseconds step) {
  const std::chrono::nanoseconds target = ManualNow() + step;
  for (;;) {
    Timer* due = nullptr;
    for (auto& [key, timer] : timers_) {
      if (timer->manual && timer->deadline <= target &&
          (due == nullptr || timer->deadline < due->deadline)) {
        due = timer.get();
      }
    }
    if (due == nullptr)
      break;
    manualNow_ = due->deadline.count();
    due->deadline += std::chrono::milliseconds(due->elapseMs);
    Fire(due->serial);
  }
  manualNow_ = target.count();
}

// g_get_monotonic_time gives microseconds, which are converted to nanoseconds.
std::chrono::nanoseconds MonotonicNow() {
  TimerQueue& queue = TimerQueue::Instance();
  if (queue.IsManual())
    return queue.ManualNow();
  return std::chrono::microseconds(g_get_monotonic_time());
}

ManualClock::ManualClock() {
  TimerQueue::Instance().SetManual(true);
}

ManualClock::~ManualClock() {
  TimerQueue::Instance().SetManual(false);
}

void ManualClock::Advance(std::chrono::milliseconds step) {
  TimerQueue::Instance().AdvanceManual(step);
}

}  // namespace lanterna::kit
