// For tests of modal windows: the test cannot act while a modal run blocks, so
// it lists its steps beforehand. Every 20 ms the driver checks the current
// step's condition and, once it holds, runs its action and moves on; it keeps
// running inside nested modal loops. A step not reached within the bound is
// recorded and every message dialog is closed, so a broken test ends.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/message_dlg.h"

namespace lanterna::dltest {

struct Step {
  std::string name;
  std::function<bool()> ready;  // null: at once
  std::function<void()> act;    // null: nothing (a wait)
};

class ModalSteps {
 public:
  ModalSteps(std::vector<Step> steps, std::function<void()> tearDown,
             std::chrono::milliseconds bound = std::chrono::seconds(40))
      : steps_(std::move(steps)),
        tearDown_(std::move(tearDown)),
        deadline_(std::chrono::steady_clock::now() + bound) {
    GSource* source = g_timeout_source_new(20);
    g_source_set_can_recurse(source, TRUE);
    g_source_set_callback(source, &ModalSteps::Tick, this, nullptr);
    id_ = g_source_attach(source, nullptr);
    g_source_unref(source);
  }
  ~ModalSteps() {
    if (id_ != 0)
      g_source_remove(id_);
  }
  ModalSteps(const ModalSteps&) = delete;
  ModalSteps& operator=(const ModalSteps&) = delete;

  bool Done() const { return next_ == steps_.size(); }
  const std::string& Failure() const { return failure_; }

 private:
  static gboolean Tick(gpointer data) {
    static_cast<ModalSteps*>(data)->Advance();
    return G_SOURCE_CONTINUE;
  }
  void Advance() {
    if (!failure_.empty())
      return;
    if (std::chrono::steady_clock::now() > deadline_ && next_ < steps_.size()) {
      failure_ = "not reached: " + steps_[next_].name;
      for (int i = 0; i < 20 && CMessage::Topmost() != nullptr; ++i)
        CMessage::Topmost()->DestroyWindow();
      if (tearDown_)
        tearDown_();
      return;
    }
    while (next_ < steps_.size()) {
      Step& step = steps_[next_];
      if (step.ready && !step.ready())
        return;
      ++next_;  // before acting: the action may run a nested modal loop
      if (step.act)
        step.act();
    }
  }

  std::vector<Step> steps_;
  std::function<void()> tearDown_;
  size_t next_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::string failure_;
  guint id_ = 0;
};

// Answers the topmost message dialog and keeps its text.
inline Step AnswerMessage(std::string name, std::string* text) {
  return Step{std::move(name), [] { return CMessage::Topmost() != nullptr; },
              [text] {
                CMessage* message = CMessage::Topmost();
                if (text != nullptr)
                  *text = WideToUtf8(message->GetText());
                message->Close(kMessageConfirmed);
              }};
}

}  // namespace lanterna::dltest
