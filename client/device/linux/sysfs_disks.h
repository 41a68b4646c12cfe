// Disks of this machine from sysfs, with udev's properties.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/device/disk_info.h"

namespace lanterna {

// Storage bus codes as the storage descriptor numbers them.
enum DiskBus : int {
  kDiskBusUnknown = 0,
  kDiskBusScsi = 1,
  kDiskBusAta = 3,
  kDiskBusFibre = 6,
  kDiskBusUsb = 7,
  kDiskBusRaid = 8,
  kDiskBusIscsi = 9,
  kDiskBusSas = 10,
  kDiskBusSata = 11,
  kDiskBusSd = 12,
  kDiskBusVirtual = 14,
  kDiskBusNvme = 17,
};

using DeviceProperties = std::map<std::string, std::string>;

// The bus of a whole disk from its kernel name, its resolved sysfs folder and
// its udev properties.
int ClassifyDiskBus(std::string_view name, const std::string& devicePath,
                    const DeviceProperties& properties);
// SCSI, ATA, RAID, SAS, SATA and NVMe are internal storage; the rest is not.
bool AcceptedDiskBus(int bus);

// udev's properties of a block device. For the real root ("/") through
// libudev; for any other root from root/run/udev/data/b<major>:<minor>, the
// "E:KEY=VALUE" lines of udev's own database.
DeviceProperties ReadBlockDeviceProperties(const std::string& root,
                                           const std::filesystem::path& sysPath,
                                           const std::string& devNumbers);

// Model, serial and firmware of one disk (udev first, then sysfs), each at
// most 259 bytes and cleaned. False when the disk reports no serial number.
bool ReadStorageDescriptor(const std::filesystem::path& blockFolder,
                           const DeviceProperties& properties, DiskRecord& record);

// Whole disks under root/sys/block in kernel-name order; the disks on an
// accepted bus are numbered 0, 1, 2... in that order.
class SysfsDiskBackend : public DiskBackend {
 public:
  explicit SysfsDiskBackend(std::string root) : root_(std::move(root)) {}
  std::optional<std::vector<DiskRecord>> ReadDisks() override;

 private:
  std::string root_;
};

}  // namespace lanterna
