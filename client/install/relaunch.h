// Installing the running executable into the install folder and handing over to
// the installed copy.
#pragma once

#include <filesystem>
#include <functional>

namespace lanterna {

// Called right before the installed copy is started, so the running copy can let
// go of what the new one must own (the single-instance socket).
using RelaunchHook = std::function<void()>;

// The installed executable: <install folder>/Lanterna3.
std::filesystem::path InstalledExecutablePath(const std::filesystem::path& installDir);

// Copies the running executable to the install folder unless an identical copy is
// there (kept executable, replaced only once complete), then starts the installed
// copy with "/fix" in that folder and ends this process with 0. Returns false after
// the message when the copy or the start fails.
[[nodiscard]] bool InstallAndRelaunch(const std::filesystem::path& installDir,
                                      const RelaunchHook& beforeRelaunch);

}  // namespace lanterna
