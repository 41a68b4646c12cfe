// The former names of the modal-window driver, kept for the download list
// benchmark's child until it includes client/frames/testing/modal_driver.h
// itself. Nothing is driven here: ModalSteps is ModalDriver whose extra
// tear-down runs once when a step is not reached.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "client/frames/testing/modal_driver.h"

namespace lanterna::dltest {

using frametest::AnswerMessage;
using frametest::Step;

class ModalSteps : public frametest::ModalDriver {
 public:
  ModalSteps(std::vector<Step> steps, std::function<void()> tearDown)
      : ModalDriver(std::move(steps), {Once(std::move(tearDown))}) {}

 private:
  static frametest::WindowKind Once(std::function<void()> tearDown) {
    return {[tearDown = std::move(tearDown), done = false]() mutable {
              if (done || !tearDown)
                return false;
              done = true;
              tearDown();
              return true;
            },
            nullptr};
  }
};

}  // namespace lanterna::dltest
