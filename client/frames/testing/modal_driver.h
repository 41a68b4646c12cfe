// For tests of modal windows: the test cannot act while OpenWebDialog (or any
// modal run) blocks, so it lists its steps beforehand. Every 50 ms the driver
// checks the current step's condition and, once it holds, runs its action and
// moves on. The driver keeps running inside nested modal loops (an action may
// itself open a modal window). When a step is not reached within the bound the
// driver records the failure and tears every web frame and message dialog down,
// so a broken test ends instead of hanging.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/frames/web_frame.h"
#include "client/kit/window.h"
#include "client/ui/message_dlg.h"

namespace lanterna::frametest {

struct Step {
  std::string name;
  std::function<bool()> ready;  // null: at once
  std::function<void()> act;    // null: nothing (a wait)
};

class ModalDriver {
 public:
  explicit ModalDriver(std::vector<Step> steps,
                       std::chrono::milliseconds bound = std::chrono::seconds(40))
      : steps_(std::move(steps)), deadline_(std::chrono::steady_clock::now() + bound) {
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
      if (CWebFrame* top = CWebFrame::Topmost())
        failure_ += " (the topmost frame shows \"" + top->LoadedUrl() + "\")";
      TearDownEverything();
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

  static void TearDownEverything() {
    for (int i = 0; i < 20; ++i) {
      if (CMessage* message = CMessage::Topmost()) {
        message->DestroyWindow();
      } else if (CWebFrame* frame = CWebFrame::Topmost()) {
        frame->DestroyWindow();
      } else {
        break;
      }
    }
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  int running_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::string failure_;
  guint id_ = 0;
};

}  // namespace lanterna::frametest
