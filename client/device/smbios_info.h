// The SMBIOS section of the machine string.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/device/identity_sources.h"
#include "client/device/wmi.h"

namespace lanterna {

// Where the raw table (8-byte header + structures) can be read from.
class SmbiosTableBackend {
 public:
  virtual ~SmbiosTableBackend() = default;
  // The table as the firmware publishes it; nullopt when unreadable.
  [[nodiscard]] virtual std::optional<std::vector<uint8_t>> FirmwareTable() = 0;
  // A stored copy kept by the system; none by default.
  virtual std::optional<std::vector<uint8_t>> StoredTable() { return std::nullopt; }
};

class SmbiosInfo : public SmbiosSource {
 public:
  SmbiosInfo(std::unique_ptr<SmbiosTableBackend> backend, WmiProvider& wmi);

  void Reset() override { report_.clear(); }
  // Firmware table, then the management service, then the stored copy: the
  // first accepted table is rendered.
  void Collect() override;
  const std::string& Report() const override { return report_; }

  [[nodiscard]] bool FromFirmwareTable();
  [[nodiscard]] bool FromWmi();
  [[nodiscard]] bool FromRegistry();

 private:
  [[nodiscard]] bool Render(const std::optional<std::vector<uint8_t>>& raw);

  std::unique_ptr<SmbiosTableBackend> backend_;
  WmiProvider& wmi_;
  std::string report_;
};

}  // namespace lanterna
