/*
 * Runs the start-up settings step. LoadSettings reads Option.json through ReadOptions and keeps
 * its SaveDir only when code is 200 and the folder exists. Otherwise the run counts as a first
 * run: PickDefaultDownloadDir may choose the folder, and the init call's switches replace the
 * file's. Those switches decide whether a desktop shortcut and an autostart entry are written, and
 * the file is rewritten. Whenever LoadSettings returns true, the options are copied into
 * ClientInfo and the shell is given the download folder. SettingsPlaces holds every path and the
 * drive finder, so each caller can point them elsewhere.
 */
#include "client/app/load_settings.h"

#include <system_error>

#include "client/app/app_context.h"
#include "client/platform/log.h"
#include "client/platform/message_box.h"
#include "client/platform/paths.h"
#include "client/platform/shell.h"
#include "client/platform/shell_integration.h"
#include "client/service/json_document.h"
#include "client/service/json_error.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

bool Exists(const fs::path& p) {
  std::error_code ec;
  // An empty path counts as absent. The error_code overload reports filesystem errors as false
  // instead of throwing.
  return !p.empty() && fs::exists(p, ec);
}

bool IsUsableFolder(const WideString& dir) {
  return !dir.empty() && Exists(fs::path(WideToUtf8(dir)));
}

WideString LimitPath(WideString path) {
  // The path is cut to kMaxPathChars units, so a 300-unit path keeps its first 259.
  if (path.size() > kMaxPathChars)
    path.resize(kMaxPathChars);
  return path;
}

// Creates `candidate` when missing; true when it exists afterwards.
bool EnsureFolder(const fs::path& candidate) {
  std::error_code ec;
  // create_directory makes only one level, so a candidate whose parent does not exist is never
  // made.
  if (!fs::exists(candidate, ec))
    fs::create_directory(candidate, ec);
  return fs::exists(candidate, ec);
}

// Decodes the file, or leaves a fresh record when it is unusable. A fresh record
// (code 0) makes the caller start as for a new user and write the file anew; the
// log says why an existing file was not used.
Options ReadOptions(const fs::path& file) {
  Options options;
  const std::string text = ReadWholeFile(file);
  // Empty text returns the default record with code 0 and logs nothing, which LoadSettings then
  // treats as a first run.
  if (text.empty())
    return options;
  try {
    const JsonDocument doc = ParseJsonText(text);
    // A false Decode keeps whatever it filled. LoadSettings then decides from code and SaveDir
    // whether the record is used.
    if (!Decode(JsonCursor(&doc), options))
      LogWarning("the settings file " + file.string() + " holds no settings; defaults are used");
  } catch (const JsonError& e) {
    options = Options{};  // nothing half-read survives
    LogWarning("the settings file " + file.string() + " is unreadable (" + e.what() +
               "); defaults are used");
  }
  return options;
}

}  // namespace

SettingsPlaces SettingsPlaces::ForUser() {
  SettingsPlaces places;
  places.optionFile = InstallDir() / "Data" / "Option.json";
  places.desktopDir = DesktopDir();
  places.autostartDir = AutostartDir();
  places.installedExe = InstalledExePath();
  return places;
}

bool PickDefaultDownloadDir(AppContext& app) {
  return PickDefaultDownloadDir(app, SettingsPlaces::ForUser());
}

bool PickDefaultDownloadDir(AppContext& app, const SettingsPlaces& places) {
  WideString& dir = app.client->downloadDir;
  // The drive is tried only when the current folder is unusable and a finder is set. An empty
  // findDrive goes straight to the folder beside the executable.
  if (!IsUsableFolder(dir) && places.findDrive) {
    if (auto drive = places.findDrive()) {
      const fs::path candidate = drive->root / "Lanterna";
      if (EnsureFolder(candidate))
        dir = LimitPath(Utf8ToWide(candidate.string()));
    }
  }
  if (!IsUsableFolder(dir)) {
    // An empty exeDir is rejected before EnsureFolder. Otherwise the path would be the relative
    // "Lanterna" in the working directory.
    const fs::path candidate = fs::path(app.client->exeDir) / "Lanterna";
    if (!app.client->exeDir.empty() && EnsureFolder(candidate)) {
      dir = LimitPath(Utf8ToWide(candidate.string()));
    }
  }
  if (IsUsableFolder(dir))
    return true;
  // On failure the folder is cleared, so callers never keep an unusable path.
  dir.clear();
  return false;
}

bool LoadSettings(AppContext& app) {
  return LoadSettings(app, SettingsPlaces::ForUser());
}

bool LoadSettings(AppContext& app, const SettingsPlaces& places) {
  ClientInfo& client = *app.client;
  Options& options = app.options;
  options = ReadOptions(places.optionFile);

  // The file is used only with code 200, a non-empty SaveDir and an existing folder. A record
  // defaulted by ReadOptions has code 0, so it always takes the first-run branch.
  if (options.code == 200 && !options.SaveDir.empty() && Exists(fs::path(options.SaveDir))) {
    app.newUser = false;
    client.downloadDir = LimitPath(AnsiToWide(options.SaveDir));
  } else {
    app.newUser = true;
  }

  // A folder already present in ClientInfo is kept even on a first run. Only an empty one is
  // picked anew, and that always marks a first run.
  if (client.downloadDir.empty()) {
    app.newUser = true;
    if (!PickDefaultDownloadDir(app, places)) {
      ShowSystemMessageBox("无法创建下载目录，请检查是否具有写入权限！", "发生错误#1",
                           MessageBoxIcon::kStop);
      return false;
    }
  }

  // On a first run the init call's three switches override the file's values. The shortcut and the
  // autostart entry are written only for switches that are on, and a failed write is only logged.
  if (app.newUser) {
    options.NoClose = app.initConfig.noclose;
    options.Desktop = app.initConfig.desktop;
    options.AutoRun = app.initConfig.autorun;
    // A place that cannot be written leaves the option as the store set it; the
    // log says so.
    if (options.Desktop && !WriteDesktopShortcut(places.desktopDir, places.installedExe))
      LogWarning("the desktop shortcut could not be written");
    if (options.AutoRun && !WriteAutorunEntry(places.autostartDir, places.installedExe))
      LogWarning("the autostart entry could not be written");
  }

  // The shell may open items in the download folder from now on.
  SetShellDownloadDir(fs::path(WideToUtf8(client.downloadDir)));

  client.noClose = options.NoClose;
  client.desktop = options.Desktop;
  client.autoRun = options.AutoRun;
  // An empty OrderName overwrites any earlier ClientInfo value with "ruri".
  client.orderName = options.OrderName.empty() ? "ruri" : options.OrderName;
  // advice is replaced only when the init call gave one, so an empty answer keeps the current
  // value.
  if (!app.initConfig.advice.empty())
    client.advice = app.initConfig.advice;

  if (app.newUser) {
    // Writing code 200 and the chosen folder lets the next start take the kept-file branch, as
    // long as that folder still exists.
    options.code = 200;
    options.SaveDir = WideToAnsi(client.downloadDir);
    // A failed write ends start-up even though ClientInfo has already been filled.
    if (!WriteOptionsFile(places.optionFile, options)) {
      ShowSystemMessageBox("无法创建配置文件，请检查是否具有写入权限！", "发生错误",
                           MessageBoxIcon::kStop);
      return false;
    }
  }
  return true;
}

}  // namespace lanterna
