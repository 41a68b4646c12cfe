// The check of the installed files against the payload's "Files.json" and their
// repair from its "Setup.zip".
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "client/install/payload_archive.h"

namespace lanterna {

// Listed file name (as written in "Files.json") -> full target path; ordered by
// name byte by byte.
using RepairList = std::map<std::string, std::filesystem::path>;

enum class FileCheck { kUnusable = 0, kIntact = 1, kRepairNeeded = 2 };

// Compares every file of "Files.json" with the install folder and lists the missing
// or changed ones. An existing file whose name contains "Option.json" is the user's
// settings and is never compared. Hidden temporaries that an interrupted repair left
// beside listed files (".name.XXXXXX") are removed first. kUnusable after the
// message when the list cannot be read, its code is not 200, it is empty or a name
// leaves the install folder.
FileCheck CheckFiles(const PayloadArchive& archive, const std::filesystem::path& installDir,
                     RepairList& repairList);

// Restores the listed files from "Setup.zip" (each written beside its target and
// renamed over it once complete), creating folders. False after the message when
// the zip cannot be had or a listed file is missing or still differs from its
// listed CRC afterwards (e.g. its folder is not writable).
[[nodiscard]] bool RepairFiles(const PayloadArchive& archive, const RepairList& repairList);

}  // namespace lanterna
