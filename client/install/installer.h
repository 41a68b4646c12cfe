// The start-up step that installs the client into its install folder and
// relaunches it from there, or, when it already runs from there, checks and
// repairs the installed files and hands the skin archive to the UI kit.
#pragma once

#include <filesystem>
#include <string>

#include "client/app/client_info.h"
#include "client/install/file_check.h"
#include "client/install/install_exit_codes.h"
#include "client/install/relaunch.h"
#include "client/platform/settings.h"

namespace lanterna {

// Returns when the client runs from the install folder with every listed file intact
// (repaired if need be) and the skin archive handed to the UI kit. Otherwise ends the
// process: 0 after starting the installed copy (beforeRelaunch runs first), or 4 to 8
// after a message box (install_exit_codes.h).
void VerifyInstallation(const ClientInfo& client, const Settings& settings,
                        const RelaunchHook& beforeRelaunch);

// Hands the UI kit the executable's folder, its "Data/" resource folder and the skin
// archive "Resource.dat" opened with the password. Ends the process with 8 after the
// message when the archive is missing or cannot be opened.
void OpenResourcePack(const std::filesystem::path& exeDir, const std::string& password);

}  // namespace lanterna
