// For tests of modal windows: the test cannot act while OpenWebDialog (or any
// modal run) blocks, so it lists its steps beforehand. Every 50 ms the driver
// checks the current step's condition and, once it holds, runs its action and
// moves on. The driver keeps running inside nested modal loops (an action may
// itself open a modal window). When a step is not reached within the bound the
// driver records the failure and tears the test's windows down (message
// dialogs, and the kinds of window it was given: web frames unless told
// otherwise, the order files chooser), so a broken test ends instead of hanging.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/download/order_files.h"
#include "client/frames/web_frame.h"
#include "client/kit/window.h"
#include "client/ui/message_dlg.h"

namespace lanterna::frametest {

struct Step {
  std::string name;
  std::function<bool()> ready;  // null: at once
  std::function<void()> act;    // null: nothing (a wait)
};

// One kind of window the driver closes when a step is not reached.
struct WindowKind {
  std::function<bool()> closeTopmost;     // closes one; false when none is open
  std::function<std::string()> describe;  // what the topmost shows, for the failure (may be null)
};

// The web frames (the web dialog, the login, pay and net-disk frames).
inline WindowKind WebFrames() {
  return {[] {
            CWebFrame* frame = CWebFrame::Topmost();
            if (frame == nullptr)
              return false;
            frame->DestroyWindow();
            return true;
          },
          [] {
            CWebFrame* top = CWebFrame::Topmost();
            return top != nullptr ? "the topmost frame shows \"" + top->LoadedUrl() + "\""
                                  : std::string();
          }};
}

// The order files chooser (it lives until its modal run returns: only its
// window is closed).
inline WindowKind OrderFilesChooser() {
  return {[] {
            COrderFiles* chooser = COrderFiles::Current();
            if (chooser == nullptr || !IsWindow(chooser->GetHWND()))
              return false;
            chooser->DestroyWindow();
            return true;
          },
          nullptr};
}

// No window besides the message dialogs.
inline std::vector<WindowKind> MessageDialogsOnly() {
  return {};
}

class ModalDriver {
 public:
  // Tears down message dialogs and web frames when a step is not reached.
  explicit ModalDriver(std::vector<Step> steps,
                       std::chrono::milliseconds bound = std::chrono::seconds(40))
      : ModalDriver(std::move(steps), {WebFrames()}, bound) {}
  // Tears down message dialogs and the windows of these kinds.
  ModalDriver(std::vector<Step> steps, std::vector<WindowKind> kinds,
              std::chrono::milliseconds bound = std::chrono::seconds(40))
      : steps_(std::move(steps)),
        kinds_(std::move(kinds)),
        deadline_(std::chrono::steady_clock::now() + bound) {
    GSource* source = g_timeout_source_new(50);
    g_source_set_can_recurse(source, TRUE);
    g_source_set_callback(source, &ModalDriver::Tick, this, nullptr);
    id_ = g_source_attach(source, nullptr);
    g_source_unref(source);
  }
  ~ModalDriver() {
    if (id_ != 0)
      g_source_remove(id_);
  }
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  bool Done() const { return next_ == steps_.size() && running_ == 0; }
  // The step that was not reached, or "".
  const std::string& Failure() const { return failure_; }

 private:
  static gboolean Tick(gpointer data) {
    auto* self = static_cast<ModalDriver*>(data);
    self->Advance();
    return G_SOURCE_CONTINUE;
  }

  void Advance() {
    if (!failure_.empty())
      return;
    if (std::chrono::steady_clock::now() > deadline_ && next_ < steps_.size()) {
      failure_ = "not reached: " + steps_[next_].name;
      for (const WindowKind& kind : kinds_) {
        const std::string shows = kind.describe ? kind.describe() : std::string();
        if (!shows.empty())
          failure_ += " (" + shows + ")";
      }
      TearDown();
      return;
    }
    while (next_ < steps_.size()) {
      Step& step = steps_[next_];
      if (step.ready && !step.ready())
        return;
      ++next_;  // before acting: the action may run a nested modal loop that ticks again
      if (step.act) {
        ++running_;
        step.act();
        --running_;
      }
    }
  }

  // Topmost first: a message dialog before the window it came from.
  void TearDown() {
    for (int i = 0; i < 20; ++i) {
      if (CMessage* message = CMessage::Topmost()) {
        message->DestroyWindow();
        continue;
      }
      bool closed = false;
      for (const WindowKind& kind : kinds_) {
        if (kind.closeTopmost && kind.closeTopmost()) {
          closed = true;
          break;
        }
      }
      if (!closed)
        break;
    }
  }

  std::vector<Step> steps_;
  std::vector<WindowKind> kinds_;
  size_t next_ = 0;
  int running_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::string failure_;
  guint id_ = 0;
};

// A step that answers the topmost message dialog (confirmed) and keeps its text.
inline Step AnswerMessage(std::string name, std::string* text) {
  return Step{std::move(name), [] { return CMessage::Topmost() != nullptr; },
              [text] {
                CMessage* message = CMessage::Topmost();
                if (text != nullptr)
                  *text = WideToUtf8(message->GetText());
                message->Close(kMessageConfirmed);
              }};
}

}  // namespace lanterna::frametest
