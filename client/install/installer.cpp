#include "client/install/installer.h"

#include <cstdlib>
#include <system_error>

#include "client/install/install_messages.h"
#include "client/kit/paint_manager.h"
#include "client/platform/paths.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void EndProcess(int code) {
  std::exit(code);
}

// Same folder on disk, however the two paths are spelt.
bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && fs::equivalent(a, b, ec);
}

PayloadArchive& ProcessPayloadArchive() {
  // One per process, kept until it ends.
  static PayloadArchive archive(ExecutablePath());
  return archive;
}

// CheckFiles then RepairFiles, ending the process with 6 or 7 when they fail.
void CheckAndRepair(const PayloadArchive& archive, const fs::path& installDir) {
  RepairList repairList;
  const FileCheck check = CheckFiles(archive, installDir, repairList);
  if (check == FileCheck::kUnusable)
    EndProcess(kExitFileListBroken);
  if (check == FileCheck::kRepairNeeded && !RepairFiles(archive, repairList)) {
    EndProcess(kExitRepairFailed);
  }
}

}  // namespace

void OpenResourcePack(const fs::path& exeDir, const std::string& password) {
  const fs::path dataDir = exeDir / "Data" / "";
  std::error_code ec;
  if (!fs::is_regular_file(dataDir / "Resource.dat", ec)) {
    install_text::Show(install_text::kDataLoadFailed, install_text::kCaptionError);
    EndProcess(kExitInstalledBroken);
  }
  CPaintManagerUI::SetInstancePath(exeDir);
  CPaintManagerUI::SetResourcePath(dataDir);
  // An archive the password does not open would leave every window without its
  // skin: stop here with the same message instead.
  if (!CPaintManagerUI::SetResourceZip("Resource.dat", password)) {
    install_text::Show(install_text::kDataLoadFailed, install_text::kCaptionError);
    EndProcess(kExitInstalledBroken);
  }
}

void VerifyInstallation(const ClientInfo& client, const Settings& settings,
                        const RelaunchHook& beforeRelaunch) {
  PayloadArchive& archive = ProcessPayloadArchive();
  const fs::path installDir = InstallDir();
  const fs::path exeDir =
      client.exeDir.empty() ? archive.path().parent_path() : fs::path(client.exeDir);
  const bool installedRun = SameFolder(installDir, exeDir);

  const int64_t position = archive.FindMarker();
  if (position >= 0) {
    install_text::Show(install_text::kDataLoadFailed, install_text::kCaptionError);
    EndProcess(installedRun ? kExitInstalledBroken : kExitNoPayloadHere);
  }
  (void)archive.ReadTable(position);  // an unreadable table makes the file check fail
  CheckAndRepair(archive, installDir);
  if (!installedRun) {
    // It ends this process once the installed copy runs; it returns only after
    // the failure's message.
    (void)InstallAndRelaunch(installDir, beforeRelaunch);
    EndProcess(kExitInstallFailed);
  }
  OpenResourcePack(exeDir, settings.skinPassword);
}

}  // namespace lanterna
