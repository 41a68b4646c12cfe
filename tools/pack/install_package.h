// Turns a staged install tree and the client's executable into the one-file
// distributable: a copy of the executable with the archive appended, holding
// "Files.json" (every installed file with its CRC-32 and size) and "Setup.zip"
// (those files under the same names).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/install/file_list.h"

namespace lanterna {

struct TreeFile {
  std::string name;            // relative to the tree, "/" separated
  std::filesystem::path path;  // where it is read from
  mode_t mode = 0644;          // permission bits
};

// Every regular file below `tree` except `executable` itself (the client installs
// its own executable by copying it), ordered by name byte by byte.
std::vector<TreeFile> ListInstallTree(const std::filesystem::path& tree,
                                      const std::filesystem::path& executable);

// Code 200 and one entry (name, CRC-32, size) per file.
FileList BuildFileList(const std::vector<TreeFile>& files);

// A zip archive of the files under their names, deflated, with their permission
// bits and a fixed time stamp (the same tree gives the same bytes).
std::string BuildSetupZip(const std::vector<TreeFile>& files);

struct PackSummary {
  size_t fileCount = 0;
  uint64_t outputSize = 0;
};

// Writes `output` (replacing it once complete; executable) and reads it back with
// the client's reader to prove both members come out intact. Throws
// std::runtime_error on any failure.
PackSummary WritePackage(const std::filesystem::path& executable, const std::filesystem::path& tree,
                         const std::filesystem::path& output);

}  // namespace lanterna
