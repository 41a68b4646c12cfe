/*
 * Closes a window by itself: Start arms a 100 ms window timer, and each tick of that timer
 * compares the whole seconds since construction, not since Start, with the limit, then stops the
 * timer and closes the window once they exceed it.
 */
#include "client/ui/dialog_timeout.h"

#include "client/kit/clock.h"

namespace lanterna {

DialogTimeout::DialogTimeout(UINT timerId, int limitSeconds)
    : id_(timerId), limitSeconds_(limitSeconds), start_(kit::MonotonicNow()) {}

void DialogTimeout::Start(CWindowWnd& window) {
  running_ = window.SetTimer(id_, 100);
}

void DialogTimeout::Stop(CWindowWnd& window) {
  if (!running_)
    return;
  window.KillTimer(id_);
  running_ = false;
}

bool DialogTimeout::OnTimer(CWindowWnd& window, WPARAM id, int result) {
  if (id != id_)
    return false;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(kit::MonotonicNow() - start_);
  // The seconds are truncated, so with a limit of 5 the close comes on the first tick at or after
  // 6.0 s. A timer that failed to start leaves running_ false, and the window then never closes.
  if (running_ && elapsed.count() > limitSeconds_) {
    Stop(window);
    window.Close(result);
  }
  return true;
}

bool DialogTimeout::HandleMessage(CWindowWnd& window, UINT msg, WPARAM wParam, int result) {
  if (msg == WM_TIMER)
    return OnTimer(window, wParam, result);
  if (msg == WM_CLOSE)
    Stop(window);
  return false;
}

}  // namespace lanterna
