// The network section of the machine string: physical adapters on the PCI
// bus, identified by MAC address and sorted by a checksum of it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/device/identity_sources.h"
#include "client/device/wmi.h"

namespace lanterna {

struct NetAdapterRecord {
  uint32_t number = 0;  // checksum of mac, set by Finish
  std::string mac;      // hexadecimal digits without separators
};

// A current station address as the system reports it (up to 8 bytes held).
struct HardwareAddress {
  std::array<uint8_t, 8> bytes{};
  size_t length = 0;
};

// The platform's adapter queries, limited to physical PCI adapters.
class NetAdapterBackend {
 public:
  virtual ~NetAdapterBackend() = default;
  // Permanent (burned-in) addresses as hex text; nullopt when the adapters
  // cannot be enumerated at all.
  virtual std::optional<std::vector<std::string>> PermanentMacs() = 0;
  // Current addresses in the system's order; nullopt when no PCI adapter is
  // known (nothing to match the addresses against).
  [[nodiscard]] virtual std::optional<std::vector<HardwareAddress>> CurrentAddresses() = 0;
};

class NetAdapterInfo : public NetAdapterSource {
 public:
  NetAdapterInfo(std::unique_ptr<NetAdapterBackend> backend, WmiProvider& wmi);

  void Reset() override;
  [[nodiscard]] bool CollectBySetupApi() override;
  [[nodiscard]] bool CollectByWmi() override;
  // The adapter class key has no source on this platform: always false.
  [[nodiscard]] bool CollectByClassKey() override;
  // Current addresses exactly 6 bytes long.
  [[nodiscard]] bool CollectByAdaptersInfo() override;
  // The first six bytes of every current address, whatever its length.
  [[nodiscard]] bool CollectByAdaptersAddresses() override;
  const std::string& Report() const override { return report_; }

  void AddRecord(std::string mac) { records_.push_back({0, std::move(mac)}); }
  // Drops empty MACs, lower-cases, numbers, sorts (stable) and renders.
  void Finish();

 private:
  [[nodiscard]] bool CollectCurrent(bool exactlySix);

  std::unique_ptr<NetAdapterBackend> backend_;
  WmiProvider& wmi_;
  std::vector<NetAdapterRecord> records_;
  std::string report_;
};

// The adapter checksum: the reflected table-driven CRC with polynomial
// 0xEDB88320, starting from 0 and without the final inversion ("abc" gives
// 3395655888). Not the usual CRC-32.
uint32_t MacChecksum(std::string_view mac);

// Bytes as two lowercase hexadecimal digits each, no separators.
std::string HexBytes(const uint8_t* bytes, size_t count);

}  // namespace lanterna
