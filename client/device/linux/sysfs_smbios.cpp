/*
 * Reads the SMBIOS entry point and structure table that the kernel publishes under the root, and
 * passes both to RawTableFromEntryPoint to build the returned table.
 */
#include "client/device/linux/sysfs_smbios.h"

#include "client/device/linux/sysfs_files.h"
#include "client/device/smbios_entry_point.h"

namespace lanterna {

std::optional<std::vector<uint8_t>> SysfsSmbiosBackend::FirmwareTable() {
  std::optional<std::vector<uint8_t>> entryPoint =
      ReadFileBytes(UnderRoot(root_, "sys/firmware/dmi/tables/smbios_entry_point"));
  std::optional<std::vector<uint8_t>> table =
      ReadFileBytes(UnderRoot(root_, "sys/firmware/dmi/tables/DMI"));
  // Either file missing fails the whole table.
  if (!entryPoint || !table) {
    return std::nullopt;
  }
  return RawTableFromEntryPoint(*entryPoint, *table);
}

}  // namespace lanterna
