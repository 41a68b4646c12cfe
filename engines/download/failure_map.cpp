/*
 * Turns the libcurl result of one transfer attempt, and for HTTP errors the final status, into an
 * action and an engine failure code.
 */
#include "engines/download/failure_map.h"

#include "engines/download/include/xldl_api.h"

namespace lanterna::xldl {
namespace {

using Action = AttemptOutcome::Action;

// A 416 means the range asked for cannot be served, so the download starts over. A 408, a 429 or
// any 5xx may pass, so those retry. Every other status, such as 404, fails as a bad address.
AttemptOutcome ClassifyHttpStatus(long status) {
  if (status == 416)
    return {Action::kRestart, kEngineFailFileCheck};
  if (status == 407)
    return {Action::kFail, kEngineFailProxyAuth};
  if (status == 408 || status == 429)
    return {Action::kRetry, kEngineFailTimeout};
  if (status >= 500)
    return {Action::kRetry, kEngineFailNoAddress};
  return {Action::kFail, kEngineFailInvalidAddress};
}

}  // namespace

AttemptOutcome ClassifyAttempt(CURLcode result, long httpStatus) {
  switch (result) {
    case CURLE_OK:
      // Success carries kEngineFailNone with kFail, so no retry or restart follows.
      return {Action::kFail, kEngineFailNone};
    case CURLE_HTTP_RETURNED_ERROR:
      // ApplyRequestOptions sets CURLOPT_FAILONERROR, which turns 4xx and 5xx answers into this
      // result.
      return ClassifyHttpStatus(httpStatus);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
      // The address itself is wrong or cannot be trusted: retrying changes nothing.
      return {Action::kFail, kEngineFailInvalidAddress};
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {Action::kFail, kEngineFailProxyType};
    case CURLE_RANGE_ERROR:
    // Resuming from the saved offset failed, so these results get the same kRestart as status 416.
    case CURLE_BAD_DOWNLOAD_RESUME:
      return {Action::kRestart, kEngineFailFileCheck};
    case CURLE_OPERATION_TIMEDOUT:
      return {Action::kRetry, kEngineFailTimeout};
    case CURLE_WRITE_ERROR:
      return {Action::kFail, kEngineFailWriteFile};
    case CURLE_ABORTED_BY_CALLBACK:
      return {Action::kFail, kEngineFailCancelled};
    case CURLE_OUT_OF_MEMORY:
      return {Action::kFail, kEngineFailEngineCrashed};
    default:
      // Refused or dropped connections, unknown hosts, TLS hand-shake breaks,
      // truncated answers: the server may be back shortly.
      return {Action::kRetry, kEngineFailNoAddress};
  }
}

}  // namespace lanterna::xldl
