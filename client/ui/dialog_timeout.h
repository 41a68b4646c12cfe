// The self-closing timer of the small dialogs: a window timer every 100 ms that
// closes its window once more than a number of whole seconds have passed since
// the timeout object was made (the kit's clock, so tests can move time).
#pragma once

#include <chrono>

#include "client/kit/window.h"

namespace lanterna {

class DialogTimeout {
 public:
  DialogTimeout(UINT timerId, int limitSeconds);

  void Start(CWindowWnd& window);
  void Stop(CWindowWnd& window);
  // For WM_TIMER: true when `id` is this timer. Once the whole seconds elapsed
  // exceed the limit, stops the timer and closes the window with `result`.
  bool OnTimer(CWindowWnd& window, WPARAM id, int result);
  // The dialog's share of a message: this timer's WM_TIMER is taken (true);
  // WM_CLOSE stops the timer and goes on as usual (false), as does everything else.
  bool HandleMessage(CWindowWnd& window, UINT msg, WPARAM wParam, int result);

 private:
  UINT id_;
  int limitSeconds_;
  std::chrono::nanoseconds start_;
  bool running_ = false;
};

}  // namespace lanterna
