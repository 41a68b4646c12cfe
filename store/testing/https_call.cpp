/*
 * Performs one HTTP request with libcurl and gathers the answer into an HttpsAnswer. CollectBody
 * appends body bytes and can hang up once a byte limit is reached; CollectHeader keeps only the
 * last header block, with lowercased names, and Header looks names up in it.
 */
#include "store/testing/https_call.h"

#include <curl/curl.h>

#include <algorithm>

namespace lanterna {
namespace {

// Handed to CollectBody; a negative limit means the transfer is never cut short.
struct BodySink {
  HttpsAnswer* answer;
  long long limit;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  sink->answer->body.append(data, size * count);
  // The chunk is appended before the check, so the body can pass the limit by part of one chunk.
  if (sink->limit >= 0 && static_cast<long long>(sink->answer->body.size()) >= sink->limit) {
    return 0;  // makes curl abort the transfer
  }
  return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<HttpsAnswer*>(user);
  std::string line(data, size * count);
  // Strips CR and LF; the blank line ending a block then has no colon and is skipped.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    answer->headers.clear();  // a new status line starts a new header block
  } else if (const auto colon = line.find(':'); colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string value = line.substr(colon + 1);
    // Only leading spaces are removed from the value.
    value.erase(0, value.find_first_not_of(' '));
    answer->headers.emplace_back(std::move(name), std::move(value));
  }
  return size * count;
}

}  // namespace

// Compares exactly: callers must pass the name lowercased, as CollectHeader stores it.
std::string HttpsAnswer::Header(const std::string& lowercaseName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowercaseName)
      return value;
  }
  return {};
}

HttpsAnswer HttpsCall::Run() const {
  HttpsAnswer answer;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    // Without a handle, status stays 0 and curlCode reports the failure.
    answer.curlCode = CURLE_FAILED_INIT;
    return answer;
  }
  curl_slist* list = nullptr;
  for (const auto& header : headers)
    list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (!caFile.empty())
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  BodySink sink{&answer, hangUpAfterBytes};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  answer.curlCode = curl_easy_perform(curl);
  // status stays 0 when the connection closed without any answer.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return answer;
}

}  // namespace lanterna
