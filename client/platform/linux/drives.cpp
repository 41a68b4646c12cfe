/*
 * Finds the local file systems this user can write downloads to, then picks the one with the most
 * whole GiB free. ListWritableDrives tries the XDG download folder first. It then reads
 * /proc/self/mounts and takes each /dev/ block device mount that is not a loop image. It keeps a
 * root only when WritableSpace finds it writable, and ChooseRoomiest reduces the resulting list.
 */
#include "client/platform/drives.h"

#include <glib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace lanterna {
namespace fs = std::filesystem;
namespace {

// /proc/self/mounts writes space, tab, newline and backslash as \ooo.
std::string DecodeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three octal digits is decoded, turning "My\040Disk" into "My
    // Disk"; anything else is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::optional<DriveSpace> WritableSpace(const fs::path& root) {
  struct statvfs vfs {};
  if (statvfs(root.c_str(), &vfs) != 0)
    return std::nullopt;
  if (vfs.f_flag & ST_RDONLY)
    return std::nullopt;
  if (access(root.c_str(), W_OK) != 0)
    return std::nullopt;
  // f_bavail counts the blocks free to unprivileged users, leaving out reserved ones, in units of
  // f_frsize.
  return DriveSpace{root, static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize};
}

}  // namespace

std::optional<RoomiestDrive> ChooseRoomiest(const std::vector<DriveSpace>& drives) {
  std::optional<RoomiestDrive> best;
  for (const DriveSpace& drive : drives) {
    // Whole GiB by truncation: 120 GiB plus 900 MiB counts as 120, so it ties with a drive of
    // exactly 120.
    const uint64_t gib = drive.freeBytes >> 30;
    if (gib == 0)
      continue;
    if (!best || gib > best->freeGiB)
      best = RoomiestDrive{drive.root, gib};
  }
  return best;
}

std::vector<DriveSpace> ListWritableDrives() {
  std::vector<DriveSpace> drives;
  // GLib caches the special folders; reloading them picks up an edited user-dirs file.
  g_reload_user_special_dirs_cache();
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    if (auto space = WritableSpace(downloads))
      drives.push_back(*space);
  }
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string source, target;
    if (!(fields >> source >> target))
      continue;
    // Local block devices only: no network, memory or pseudo file systems.
    if (source.rfind("/dev/", 0) != 0)
      continue;
    if (source.rfind("/dev/loop", 0) == 0)
      continue;  // images (snaps and the like)
    if (auto space = WritableSpace(DecodeMountField(target)))
      drives.push_back(*space);
  }
  return drives;
}

std::optional<RoomiestDrive> FindRoomiestFixedDrive() {
  return ChooseRoomiest(ListWritableDrives());
}

}  // namespace lanterna
