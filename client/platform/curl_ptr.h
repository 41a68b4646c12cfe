// Owning pointers for libcurl's handles: an easy handle, a multi handle, a header
// list, a parsed URL and a string curl allocated are released by their deleter,
// on every path. Header-only; whoever includes it links libcurl.
#pragma once

#include <curl/curl.h>

#include "client/platform/owned_ptr.h"

namespace lanterna {

using CurlEasyPtr = OwnedPtr<CURL, curl_easy_cleanup>;
using CurlMultiPtr = OwnedPtr<CURLM, curl_multi_cleanup>;
using CurlSlistPtr = OwnedPtr<curl_slist, curl_slist_free_all>;
using CurlUrlPtr = OwnedPtr<CURLU, curl_url_cleanup>;
using CurlStringPtr = OwnedPtr<char, curl_free>;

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
