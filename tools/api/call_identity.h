// The identity lanterna-api frames its calls with when the command line does
// not give a value. Plain defaults for now; this is the one place to take the
// machine's own identity (channel, hwid, build stamp) from instead.
#pragma once

#include "client/app/client_info.h"

namespace lanterna::api_tool {

ClientInfo DefaultCallIdentity();

}  // namespace lanterna::api_tool
