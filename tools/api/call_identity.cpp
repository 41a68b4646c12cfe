#include "tools/api/call_identity.h"

#include "client/device/device_id.h"
#include "client/device/machine_string.h"

namespace lanterna::api_tool {

// Calls go out as this machine's client would send them: the same hardware
// text and device identifier, the default channel.
ClientInfo DefaultCallIdentity() {
  ClientInfo client;
  client.hardware = HardwareString(GetMachineString());
  client.hwid = DeviceIdFromHardware(client.hardware);
  return client;
}

}  // namespace lanterna::api_tool
