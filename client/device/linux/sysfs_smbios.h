// The SMBIOS table as the kernel publishes it under root/sys/firmware/dmi/tables.
#pragma once

#include <string>

#include "client/device/smbios_info.h"

namespace lanterna {

class SysfsSmbiosBackend : public SmbiosTableBackend {
 public:
  explicit SysfsSmbiosBackend(std::string root) : root_(std::move(root)) {}
  // The entry point gives the version, DMI the structures; nullopt when
  // either cannot be read (often readable by root only).
  std::optional<std::vector<uint8_t>> FirmwareTable() override;

 private:
  std::string root_;
};

}  // namespace lanterna
