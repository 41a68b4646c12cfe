// Exit codes of the install step (the process's other codes are the app's).
#pragma once

namespace lanterna {

inline constexpr int kExitRelaunched = 0;      // the installed copy was started
inline constexpr int kExitInstallFailed = 4;   // the installed copy cannot be copied or started
inline constexpr int kExitNoPayloadHere = 5;   // installing run, the executable carries no archive
inline constexpr int kExitFileListBroken = 6;  // "Files.json" missing, corrupt or unusable
inline constexpr int kExitRepairFailed = 7;  // "Setup.zip" missing or corrupt, a file not restored
inline constexpr int kExitInstalledBroken = 8;  // installed run without archive or skin archive

}  // namespace lanterna
