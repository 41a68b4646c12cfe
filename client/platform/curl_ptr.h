// Owning pointers for libcurl's handles: an easy handle, a multi handle, a header
// list, a parsed URL and a string curl allocated are released by their deleter,
// on every path. Header-only; whoever includes it links libcurl.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace lanterna {

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiCleanup {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlSlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMultiPtr = std::unique_ptr<CURLM, CurlMultiCleanup>;
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistFree>;
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlCleanup>;
using CurlStringPtr = std::unique_ptr<char, CurlFree>;

// Appends one line to list; false (list unchanged) when curl cannot allocate it.
[[nodiscard]] inline bool CurlSlistAppend(CurlSlistPtr& list, const char* line) {
  curl_slist* head = curl_slist_append(list.get(), line);
  if (head == nullptr)
    return false;
  (void)list.release();  // head now owns the old nodes
  list.reset(head);
  return true;
}

}  // namespace lanterna
