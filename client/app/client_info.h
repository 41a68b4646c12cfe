// The client's identity and the switches of this run that pages and windows read.
// One instance, owned by AppContext.
#pragma once

#include <cstdint>
#include <string>

#include "client/platform/text.h"

namespace lanterna {

// Paths live in buffers of 260 characters: at most 259 plus the terminator.
inline constexpr size_t kMaxPathChars = 259;

struct ClientInfo {
  bool autoRun = false;
  bool desktop = true;
  bool noClose = false;
  bool aliPay = true;
  bool wechatPay = true;
  int32_t payment = 1;
  std::string advice;
  WideString downloadDir;  // at most kMaxPathChars units
  uint64_t buildStamp = 0;
  std::string orderName = "ruri";
  std::string channel = "main";
  std::string hardware;  // machine string + "_VER_3.0"
  std::string hwid;      // MD5 of hardware, 32 lowercase hex digits
  std::string openid;    // empty: nobody is signed in
  std::string exeDir;    // folder of the running executable, no trailing separator
  std::string exeName;   // file name of the running executable
};

}  // namespace lanterna
