// Builds the raw SMBIOS table layout (8-byte header + structure table) from
// what the firmware publishes: an entry point that names the version, and the
// structure table itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lanterna {

// Entry point with anchor "_SM3_", "_SM_" or "_DMI_" and the structure table
// it describes (read separately, as the kernel publishes them). nullopt when
// the entry point is not recognised or too short.
[[nodiscard]] std::optional<std::vector<uint8_t>> RawTableFromEntryPoint(
    std::span<const uint8_t> entryPoint, std::span<const uint8_t> table);

// A whole dump file: an entry point followed by the table at the address the
// entry point gives (the binary dump format of dmidecode), told apart by the
// anchor; any other content is taken to be in the raw layout already.
[[nodiscard]] std::optional<std::vector<uint8_t>> RawTableFromFile(std::span<const uint8_t> file);

}  // namespace lanterna
