// The settings record and its file, Data/Option.json in the install folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "client/service/json_cursor.h"

namespace lanterna {

struct Options {
  uint32_t code = 0;      // 200 when the record is valid
  std::string SaveDir;    // download folder (ANSI code page)
  std::string OrderName;  // "ruri" is used when empty
  bool NoClose = false;   // the close button hides the main window
  bool Desktop = false;   // a desktop shortcut is wanted
  bool AutoRun = false;   // start with the session

  bool operator==(const Options&) const = default;
};

// Reads "code" and the members of "data" in place; returns whether any member
// was present. Raises JsonError for a member of the wrong type.
[[nodiscard]] bool Decode(const JsonCursor& cursor, Options& options);

// {"code":..,"data":{"SaveDir":..,"OrderName":..,"NoClose":..,"Desktop":..,"AutoRun":..}},
// compact, in exactly this order.
std::string OptionsJson(const Options& options);

// Replaces the file with the record. The folder must exist. The new text is
// written beside the file and moved over it, so a failed write never leaves a
// half-written settings file. False when the file cannot be written.
bool WriteOptionsFile(const std::filesystem::path& path, const Options& options);

// The whole content of a file; empty when it cannot be opened.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace lanterna
