/*
 * Resolves the executable's path and the per-user home, data and config folders. Each XDG variable
 * is taken only when it is absolute; otherwise the folder falls back to a place below the home
 * folder.
 */
#include "client/platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace lanterna {
namespace {

// Empty when the variable is unset, empty or relative, and callers treat empty as "use the
// fallback".
std::filesystem::path FromEnv(const char* name) {
  const char* value = std::getenv(name);
  // XDG says relative values are invalid and must be ignored.
  if (value && *value == '/')
    return value;
  return {};
}

}  // namespace

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : p;
}

std::filesystem::path HomeDir() {
  if (auto home = FromEnv("HOME"); !home.empty())
    return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
    return pw->pw_dir;
  return "/";
}

std::filesystem::path UserDataHome() {
  if (auto p = FromEnv("XDG_DATA_HOME"); !p.empty())
    return p;
  return HomeDir() / ".local" / "share";
}

std::filesystem::path UserConfigHome() {
  if (auto p = FromEnv("XDG_CONFIG_HOME"); !p.empty())
    return p;
  return HomeDir() / ".config";
}

std::filesystem::path InstallDir() {
  return UserDataHome() / "Lanterna3";
}

}  // namespace lanterna
