// States in code which thread may use an object: the owner binds the thread it
// runs on, and every owner-only member asserts it (in debug builds; release
// builds compile the check away). Unbound, any thread may call: tests and
// start-up use objects before their thread exists.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace lanterna {

class ThreadOwner {
 public:
  void BindToCurrentThread() { owner_.store(std::this_thread::get_id()); }
  void Unbind() { owner_.store(std::thread::id()); }

  // Debug builds end the process, naming what was called from the wrong thread.
  void AssertOwned([[maybe_unused]] const char* what) const {
#ifndef NDEBUG
    const std::thread::id owner = owner_.load();
    if (owner != std::thread::id() && owner != std::this_thread::get_id()) {
      std::fprintf(stderr, "lanterna: %s called off its owning thread\n", what);
      std::abort();
    }
#endif
  }

 private:
  std::atomic<std::thread::id> owner_{};
};

}  // namespace lanterna
