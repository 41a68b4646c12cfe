// How the outcome of one transfer attempt turns into the engine's failure codes.
#pragma once

#include <curl/curl.h>

#include <cstdint>

namespace lanterna::xldl {

struct AttemptOutcome {
  enum class Action {
    kFail,     // the task fails now with code
    kRetry,    // try again after a pause; fail with code when no retries are left
    kRestart,  // the server refused to continue: start over from the first byte
  };
  Action action;
  int32_t code;
};

// result: libcurl's result of the attempt; httpStatus: the final response status (0 if none).
AttemptOutcome ClassifyAttempt(CURLcode result, long httpStatus);

}  // namespace lanterna::xldl
