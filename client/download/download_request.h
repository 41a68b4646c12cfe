// What the order files chooser hands to the download list for one file: the
// AddDownload message carries one in wParam, and ownership passes with it.
#pragma once

#include <cstdint>
#include <string>

#include "client/platform/text.h"

namespace lanterna {

struct DownloadRequest {
  int32_t orderId = 0;
  WideString displayName;  // the order file's "name"
  WideString fileName;     // its "file": the name it is saved under
  WideString url;          // its "url"
  std::string orderText;   // the order's JSON as the chooser received it
};

}  // namespace lanterna
