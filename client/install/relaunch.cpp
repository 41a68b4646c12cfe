/*
 * Installs the running executable under a fixed name in the install folder and hands control to
 * that copy. The two files are compared by CRC. The copy is made only when the target is missing
 * or differs, and it goes through a ReplacementFile so the target is never left torn. A second CRC
 * check confirms the result. The hook runs just before the detached start, and then this process
 * exits.
 */
#include "client/install/relaunch.h"

#include <cstdlib>
#include <optional>
#include <system_error>

#include "client/install/file_crc.h"
#include "client/install/install_exit_codes.h"
#include "client/install/install_messages.h"
#include "client/install/process_start.h"
#include "client/install/replacement_file.h"
#include "client/install/unique_fd.h"
#include "client/platform/paths.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

// Streams a file into a replacement of `target`; false leaves the target as it was.
bool CopyFileReplacing(const fs::path& source, const fs::path& target, mode_t mode) {
  const UniqueFd in = UniqueFd::OpenForReading(source);
  if (!in.valid())
    return false;
  std::optional<ReplacementFile> out = ReplacementFile::Create(target, mode);
  if (!out)
    return false;
  return out->WriteFrom([&](char* data, size_t size) { return in.ReadSome(data, size); }) &&
         out->Commit();
}

}  // namespace

fs::path InstalledExecutablePath(const fs::path& installDir) {
  return installDir / "Lanterna3";
}

bool InstallAndRelaunch(const fs::path& installDir, const RelaunchHook& beforeRelaunch) {
  const fs::path target = InstalledExecutablePath(installDir);
  const fs::path source = ExecutablePath();
  const auto identical = [&] {
    const uint32_t targetCrc = FileCrc32(target);
    // A target CRC of 0 is never taken as a match.
    return targetCrc != 0 && targetCrc == FileCrc32(source);
  };
  std::error_code ec;
  if (!fs::exists(target, ec) || !identical()) {
    // Errors here are ignored; a missing folder shows up as ReplacementFile::Create failing inside
    // the copy.
    fs::create_directories(installDir, ec);
    if (!CopyFileReplacing(source, target, 0755) || !identical()) {
      install_text::Show(install_text::kUpgradeFailed, install_text::kCaptionError);
      return false;
    }
  }
  if (beforeRelaunch)
    beforeRelaunch();
  if (!StartDetachedProcess(target, {"/fix"}, installDir)) {
    install_text::Show(install_text::kStartFailed, install_text::kCaptionError);
    return false;
  }
  // std::exit does not return, so success never reaches a return statement.
  std::exit(kExitRelaunched);
}

}  // namespace lanterna
