// The machine string: processor, network adapters, disks and firmware tables
// of this computer, one section each, in that order. Its MD5 (with the
// version suffix, see device_id.h) is the device identifier, so every byte
// of it must come out the same from one run to the next.
#pragma once

#include <string>

#include "client/device/identity_sources.h"

namespace lanterna {

// Composes the string from the given sources. Never empty: a machine where
// every source finds nothing gives four line feeds.
std::string GetMachineString(IdentitySources& sources);

// The same over this machine's own sources (client/device/linux).
std::string GetMachineString();

}  // namespace lanterna
