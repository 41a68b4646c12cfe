// The identity lanterna-api frames its calls with when the command line does
// not give a value: this machine's hardware text and device identifier, the
// default channel and build stamp.
#pragma once

#include "client/app/client_info.h"

namespace lanterna::api_tool {

ClientInfo DefaultCallIdentity();

}  // namespace lanterna::api_tool
