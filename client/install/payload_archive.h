// Reader of the archive appended to the client's executable (layout in
// payload_format.h): finds it, reads its directory and extracts one member.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client/install/payload_format.h"

namespace lanterna {

class PayloadArchive {
 public:
  explicit PayloadArchive(std::filesystem::path path, const PayloadKey& key = kPayloadKey);

  // Position of the marker's first byte relative to the end of the file (negative),
  // or 0 when there is none or the file cannot be read. Candidates run from 8 bytes
  // before the end back to W - 1 bytes before it, W = min(length / 2, 81,920); the
  // copy nearest the end wins.
  int64_t FindMarker() const;

  // Reads the header at `position` (relative to the end) and, when its CRC holds,
  // appends its directory entries, descrambled, to the table. True when the table
  // is not empty afterwards. A read that fails part-way keeps the entries read so far
  // and returns false.
  [[nodiscard]] bool ReadTable(int64_t position);

  // Finds every entry named `name` (ASCII case ignored) in table order and keeps the
  // descrambled data of the last one whose CRC holds in `out`. True when one did.
  // A member that cannot be read fails the whole lookup at once.
  [[nodiscard]] bool ExtractEntry(std::string_view name, std::string& out) const;

  const std::filesystem::path& path() const { return path_; }
  const std::vector<ArchiveEntry>& table() const { return table_; }

 private:
  std::filesystem::path path_;
  PayloadKey key_;
  std::vector<ArchiveEntry> table_;
};

}  // namespace lanterna
