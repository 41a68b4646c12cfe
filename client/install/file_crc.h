// CRC-32 of a file's content, for the check of installed files.
#pragma once

#include <cstdint>
#include <filesystem>

namespace lanterna {

// The CRC-32 of the file's content; 0 when it cannot be opened. A read error part-way
// gives the CRC of what was read, which no longer matches and so asks for a repair.
uint32_t FileCrc32(const std::filesystem::path& path);

}  // namespace lanterna
