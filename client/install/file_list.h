// "Files.json", the list of installed files carried in the payload:
// {"code":200,"data":[{"filename":"Data/Resource.dat","crc":..,"size":..},..]}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/service/json_cursor.h"

namespace lanterna {

class JsonWriter;

struct FileListEntry {
  std::string filename;  // relative to the install folder, "/" or "\" separated, UTF-8
  uint32_t crc = 0;      // CRC-32 of the file's content
  uint32_t size = 0;     // the file's length (informative)

  bool operator==(const FileListEntry&) const = default;
};

struct FileList {
  uint32_t code = 0;  // 200 when the list is valid
  std::vector<FileListEntry> data;
};

// Decode in place; return whether any member was present. Raise JsonError for a
// member of the wrong type.
[[nodiscard]] bool Decode(const JsonCursor& cursor, FileListEntry& entry);
[[nodiscard]] bool Decode(const JsonCursor& cursor, FileList& list);
void Write(JsonWriter& writer, const FileListEntry& entry);

// Parses the file's text; nullopt when it is not JSON or a member has the wrong type.
[[nodiscard]] std::optional<FileList> ParseFileList(std::string_view text);
// The compact text of a list.
std::string WriteFileList(const FileList& list);

}  // namespace lanterna
