// Shared pieces of the kit's tests: the test skin folder and a skinned window
// that records what reaches it.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "client/kit/draw_surface.h"
#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/kit/window_impl_base.h"

namespace lanterna::kittest {

// The resource zip is reset before the resource path is pointed at the test data folder, so every
// test starts from the same resource setup.
inline void UseTestSkins() {
  CPaintManagerUI::SetResourceZip({}, {});
  CPaintManagerUI::SetResourcePath(LANTERNA_KIT_TESTDATA);
}

// A custom-drawn control for the "Surface" element of Sample.xml.
class TestSurface : public CDrawSurfaceUI {
 public:
  // Each event is recorded before the base class handles it, so tests see every event delivered.
  void DoEvent(TEventUI& event) override {
    events.push_back(event);
    CDrawSurfaceUI::DoEvent(event);
  }
  void DoPaint(cairo_t* cr, const UiRect& rc) override;
  std::vector<TEventUI> events;
  int paints = 0;
};

// Counts paints and fills the whole surface blue, so a test can count repaints and look for the
// fill color.
inline void TestSurface::DoPaint(cairo_t* cr, const UiRect& /*rc*/) {
  ++paints;
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
}

struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

class TestWindow : public WindowImplBase {
 public:
  explicit TestWindow(std::string skin = "Sample.xml") : skin_(std::move(skin)) {}

  std::vector<Received> messages;   // WM_USER and above, WM_TIMER, WM_CLOSE, WM_MENUCLICK
  std::vector<std::string> clicks;  // "<virtual window>:<sender>"
  std::vector<std::string> notifications;
  bool finalMessage = false;
  bool* deletedFlag = nullptr;  // set when the window deletes itself
  bool deleteOnFinal = false;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;

  // Only the Surface element gets a control here; null for any other unknown name makes the
  // builder skip that element.
  CControlUI* CreateControl(std::string_view className) override {
    if (className == "Surface")
      return new TestSurface();
    return nullptr;
  }
  // Records the type and sender name, then still hands the notification to the base window.
  void Notify(TNotifyUI& msg) override {
    notifications.push_back(msg.sType + ":" + msg.SenderName());
    WindowImplBase::Notify(msg);
  }

 protected:
  std::string_view GetWindowClassName() const override { return "TestWindow"; }
  std::string GetSkinFile() override { return skin_; }
  // Records WM_USER and above plus a few system messages. A message counts as handled only when
  // onMessage is set and the message is WM_USER or above; the result is then onMessage's return
  // value.
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
    handled = false;
    if (msg >= WM_USER || msg == WM_TIMER || msg == WM_CLOSE || msg == WM_MENUCLICK) {
      messages.push_back({msg, wParam, lParam});
    }
    if (onMessage && msg >= WM_USER) {
      handled = true;
      return onMessage(msg, wParam, lParam);
    }
    return 0;
  }
  void OnClick(TNotifyUI& msg) override {
    clicks.push_back(msg.sVirtualWnd + ":" + msg.SenderName());
    // Lets a skin's close button close the window during tests.
    if (msg.IsSender("closebtn"))
      Close(0);
  }
  // deleteOnFinal lets a heap-allocated window free itself. The flag is written before the delete,
  // so a test can observe the deletion without touching the freed window.
  void OnFinalMessage(HWND) override {
    finalMessage = true;
    if (deletedFlag != nullptr)
      *deletedFlag = true;
    if (deleteOnFinal)
      delete this;
  }

 private:
  std::string skin_;
};

// Runs the main loop until the condition holds (or a generous bound passes).
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // done is checked after each pump, and the loop sleeps 1 ms only while the condition is unmet.
  // The deadline is tested only at the top of the loop, so false comes back only after the limit
  // has passed.
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    PumpPendingMessages();
    if (!done())
      g_usleep(1000);
  }
  return true;
}

}  // namespace lanterna::kittest
