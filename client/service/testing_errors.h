// Test helper: the message a JsonError carries, or "" when nothing is raised.
#pragma once

#include <string>

#include "client/service/json_error.h"

namespace lanterna::testing {

template <class F>
std::string ErrorOf(F&& action) {
  try {
    action();
  } catch (const JsonError& e) {
    return e.what();
  }
  return "";
}

}  // namespace lanterna::testing
