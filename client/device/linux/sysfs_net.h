// Network adapters of this machine: the ones under root/sys/class/net whose
// device is a PCI function (directly, or through a virtio transport on PCI).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/device/net_adapter_info.h"

namespace lanterna {

struct InterfaceAddress {
  std::string name;
  HardwareAddress address;
};

// The system's address queries by interface name.
class NetAddressReader {
 public:
  virtual ~NetAddressReader() = default;
  // The burned-in address; nullopt when the driver does not answer.
  virtual std::optional<std::vector<uint8_t>> PermanentAddress(const std::string& name) = 0;
  // Current link-layer addresses of all interfaces, in the system's order.
  virtual std::vector<InterfaceAddress> CurrentAddresses() = 0;
};

// ETHTOOL_GPERMADDR and getifaddrs (AF_PACKET).
class SystemNetAddressReader : public NetAddressReader {
 public:
  std::optional<std::vector<uint8_t>> PermanentAddress(const std::string& name) override;
  std::vector<InterfaceAddress> CurrentAddresses() override;
};

// Whether interface `name` under root sits on the PCI bus.
bool IsPciAdapter(const std::string& root, const std::string& name);
// The PCI adapters in name order; nullopt when the interface folder cannot be read.
std::optional<std::vector<std::string>> ListPciAdapters(const std::string& root);

class SysfsNetAdapterBackend : public NetAdapterBackend {
 public:
  SysfsNetAdapterBackend(std::string root, std::unique_ptr<NetAddressReader> reader)
      : root_(std::move(root)), reader_(std::move(reader)) {}
  std::optional<std::vector<std::string>> PermanentMacs() override;
  std::optional<std::vector<HardwareAddress>> CurrentAddresses() override;

 private:
  std::string root_;
  std::unique_ptr<NetAddressReader> reader_;
};

}  // namespace lanterna
