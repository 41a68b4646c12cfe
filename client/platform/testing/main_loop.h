// Test helper: runs the default GLib main context until a condition holds or a
// generous bound passes, so tests wait on events instead of fixed sleeps.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace lanterna::testing {

inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(200);
  }
  return true;
}

}  // namespace lanterna::testing
