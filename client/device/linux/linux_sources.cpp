/*
 * Wires up the Linux identity sources. Each Make call builds a fresh source around a backend that
 * reads under root_, paired with a management provider whose queries give no rows, so the
 * management methods find nothing. The parameterless GetMachineString composes the string for the
 * running system's root.
 */
#include "client/device/linux/linux_sources.h"

#include "client/device/cpu_info.h"
#include "client/device/disk_info.h"
#include "client/device/linux/sysfs_disks.h"
#include "client/device/linux/sysfs_smbios.h"
#include "client/device/machine_string.h"
#include "client/device/net_adapter_info.h"
#include "client/device/smbios_info.h"

namespace lanterna {
namespace {

// This platform has no management service: its queries give no rows.
WmiProvider& NoWmi() {
  // One function-local static is shared by every source and lives for the rest of the program.
  static NoWmiProvider provider;
  return provider;
}

}  // namespace

LinuxIdentitySources::LinuxIdentitySources(
    std::string root, std::function<std::unique_ptr<NetAddressReader>()> makeReader)
    : root_(std::move(root)), makeReader_(std::move(makeReader)) {
  // An empty reader factory falls back to the system's address reader, so the default constructor
  // reads the real interfaces.
  if (!makeReader_) {
    makeReader_ = [] { return std::make_unique<SystemNetAddressReader>(); };
  }
}

std::unique_ptr<CpuSource> LinuxIdentitySources::MakeCpu() {
  return std::make_unique<CpuInfo>();
}

std::unique_ptr<NetAdapterSource> LinuxIdentitySources::MakeNetAdapter() {
  // Each network source gets its own address reader from the factory.
  return std::make_unique<NetAdapterInfo>(
      std::make_unique<SysfsNetAdapterBackend>(root_, makeReader_()), NoWmi());
}

std::unique_ptr<DiskSource> LinuxIdentitySources::MakeDisk() {
  return std::make_unique<DiskInfo>(std::make_unique<SysfsDiskBackend>(root_), NoWmi());
}

std::unique_ptr<SmbiosSource> LinuxIdentitySources::MakeSmbios() {
  return std::make_unique<SmbiosInfo>(std::make_unique<SysfsSmbiosBackend>(root_), NoWmi());
}

std::string GetMachineString() {
  LinuxIdentitySources sources;
  return GetMachineString(sources);
}

}  // namespace lanterna
