// Renders the identifying fields of an SMBIOS table into the machine string's
// SMBIOS section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/device/smbios_parser.h"

namespace lanterna {

// Walks every structure of an accepted table and appends the lines of the
// BIOS (0), system (1), baseboard (2), processor (4) and memory-device (17)
// structures, in table order. Returns false (appending nothing) when the
// table is not accepted.
[[nodiscard]] bool RenderSmbios(SmbiosParser& parser, std::string& report);
[[nodiscard]] bool RenderSmbios(const uint8_t* raw, size_t size, std::string& report);

}  // namespace lanterna
