/*
 * Checks ClassifyAttempt against a table of libcurl results and HTTP statuses, each paired with
 * the action and failure code it must yield. A mismatch reports the libcurl message and the
 * status.
 */
#include "engines/download/failure_map.h"

#include <gtest/gtest.h>

#include "engines/download/include/xldl_api.h"

namespace lanterna::xldl {
namespace {

using Action = AttemptOutcome::Action;

TEST(FailureMapTest, MapsCausesToTheListedCodes) {
  // Status 0 marks results with no HTTP answer. 499 and 500 sit on either side of the line between
  // failing and retrying, and 403 with 404 show that other 4xx codes fail at once.
  const struct {
    CURLcode result;
    long status;
    Action action;
    int32_t code;
  } cases[] = {
      {CURLE_HTTP_RETURNED_ERROR, 404, Action::kFail, kEngineFailInvalidAddress},
      {CURLE_HTTP_RETURNED_ERROR, 403, Action::kFail, kEngineFailInvalidAddress},
      {CURLE_HTTP_RETURNED_ERROR, 407, Action::kFail, kEngineFailProxyAuth},
      {CURLE_HTTP_RETURNED_ERROR, 416, Action::kRestart, kEngineFailFileCheck},
      {CURLE_HTTP_RETURNED_ERROR, 408, Action::kRetry, kEngineFailTimeout},
      {CURLE_HTTP_RETURNED_ERROR, 429, Action::kRetry, kEngineFailTimeout},
      {CURLE_HTTP_RETURNED_ERROR, 499, Action::kFail, kEngineFailInvalidAddress},
      {CURLE_HTTP_RETURNED_ERROR, 500, Action::kRetry, kEngineFailNoAddress},
      {CURLE_HTTP_RETURNED_ERROR, 503, Action::kRetry, kEngineFailNoAddress},
      {CURLE_URL_MALFORMAT, 0, Action::kFail, kEngineFailInvalidAddress},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, Action::kFail, kEngineFailInvalidAddress},
      {CURLE_PEER_FAILED_VERIFICATION, 0, Action::kFail, kEngineFailInvalidAddress},
      {CURLE_COULDNT_CONNECT, 0, Action::kRetry, kEngineFailNoAddress},
      {CURLE_COULDNT_RESOLVE_HOST, 0, Action::kRetry, kEngineFailNoAddress},
      {CURLE_PARTIAL_FILE, 0, Action::kRetry, kEngineFailNoAddress},
      {CURLE_RECV_ERROR, 0, Action::kRetry, kEngineFailNoAddress},
      {CURLE_OPERATION_TIMEDOUT, 0, Action::kRetry, kEngineFailTimeout},
      {CURLE_WRITE_ERROR, 0, Action::kFail, kEngineFailWriteFile},
      {CURLE_ABORTED_BY_CALLBACK, 0, Action::kFail, kEngineFailCancelled},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, Action::kFail, kEngineFailProxyType},
  };
  // EXPECT keeps the loop going, so one wrong mapping does not hide the others.
  for (const auto& c : cases) {
    const AttemptOutcome outcome = ClassifyAttempt(c.result, c.status);
    // curl_easy_strerror gives the readable libcurl message for the result code.
    EXPECT_EQ(outcome.action, c.action) << curl_easy_strerror(c.result) << " " << c.status;
    EXPECT_EQ(outcome.code, c.code) << curl_easy_strerror(c.result) << " " << c.status;
  }
}

}  // namespace
}  // namespace lanterna::xldl
