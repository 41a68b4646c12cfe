// Where downloads fit: the user-writable local file systems and their free space.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace lanterna {

struct DriveSpace {
  std::filesystem::path root;
  uint64_t freeBytes = 0;  // space available to this user
};

struct RoomiestDrive {
  std::filesystem::path root;
  uint64_t freeGiB = 0;
};

// Keeps the candidate with strictly more whole GiB than every earlier one (ties
// keep the earlier); fewer than 1 GiB never qualifies.
[[nodiscard]] std::optional<RoomiestDrive> ChooseRoomiest(const std::vector<DriveSpace>& drives);

// The user's XDG download folder first, then the mount points of local block
// devices that are mounted read-write and writable by this user, in mount order.
std::vector<DriveSpace> ListWritableDrives();

// ChooseRoomiest(ListWritableDrives()).
[[nodiscard]] std::optional<RoomiestDrive> FindRoomiestFixedDrive();

}  // namespace lanterna
