// The start-up settings step: read Data/Option.json, settle the download
// folder, take the init call's defaults on a first run, copy the switches into
// ClientInfo and write the file back when needed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "client/platform/drives.h"

namespace lanterna {

class AppContext;

// Where the step reads and writes. ForUser() gives the user's real places;
// tests point them into a temporary folder.
struct SettingsPlaces {
  std::filesystem::path optionFile;    // InstallDir()/Data/Option.json
  std::filesystem::path desktopDir;    // the XDG desktop folder
  std::filesystem::path autostartDir;  // $XDG_CONFIG_HOME/autostart
  std::filesystem::path installedExe;  // InstallDir()/Lanterna3
  std::function<std::optional<RoomiestDrive>()> findDrive = FindRoomiestFixedDrive;

  static SettingsPlaces ForUser();
};

// Returns true to go on with start-up; false when no download folder can be
// made or the settings file cannot be written: the user has been told and the
// process is to end with exit code 0. A file that cannot be parsed, or whose
// members have the wrong types, is treated like a missing one (first run).
bool LoadSettings(AppContext& app);
bool LoadSettings(AppContext& app, const SettingsPlaces& places);

// Fills client.downloadDir with a usable folder when it has none: "Lanterna"
// on the roomiest writable drive, else beside the executable. False (and the
// folder cleared) when neither can be made.
bool PickDefaultDownloadDir(AppContext& app);
bool PickDefaultDownloadDir(AppContext& app, const SettingsPlaces& places);

}  // namespace lanterna
