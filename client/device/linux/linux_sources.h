// This machine's identity sources: libcpuid, sysfs and udev, the ethtool and
// getifaddrs address queries, and the kernel's copy of the SMBIOS table.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/device/identity_sources.h"
#include "client/device/linux/sysfs_net.h"

namespace lanterna {

class LinuxIdentitySources : public IdentitySources {
 public:
  // root "/" is the running system; tests pass a fake tree and an address
  // reader of their own (nullptr: the system's).
  explicit LinuxIdentitySources(std::string root = "/",
                                std::function<std::unique_ptr<NetAddressReader>()> makeReader = {});

  std::unique_ptr<CpuSource> MakeCpu() override;
  std::unique_ptr<NetAdapterSource> MakeNetAdapter() override;
  std::unique_ptr<DiskSource> MakeDisk() override;
  std::unique_ptr<SmbiosSource> MakeSmbios() override;

 private:
  std::string root_;
  std::function<std::unique_ptr<NetAddressReader>()> makeReader_;
};

}  // namespace lanterna
