/*
 * Finds the machine's PCI network adapters in a sysfs tree and reads their addresses through a
 * NetAddressReader. ListPciAdapters filters the sorted names under root/sys/class/net by the
 * subsystem of each interface's device folder. PermanentMacs asks the reader for each adapter's
 * burned-in address and hex-encodes it. CurrentAddresses keeps only the reader's link-layer
 * entries whose name is in the PCI set. The root and the reader are passed separately, so a test
 * tree can be paired with any reader.
 */
#include "client/device/linux/sysfs_net.h"

#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>

#include "client/device/linux/sysfs_files.h"

namespace lanterna {
namespace {

constexpr size_t kMaxAddressLength = 32;  // MAX_ADDR_LEN

// struct ethtool_perm_addr (command, size, data[]) with room for the data.
struct PermanentAddressRequest {
  uint32_t cmd;
  // Goes in as the buffer's capacity and comes back from the kernel as the address length.
  uint32_t size;
  uint8_t data[kMaxAddressLength];
};
// Guarantees data sits where the kernel structure puts its address bytes, so the ioctl writes into
// data.
static_assert(offsetof(PermanentAddressRequest, data) == offsetof(ethtool_perm_addr, data));

class Socket {
 public:
  // SOCK_CLOEXEC keeps the descriptor out of child processes; a failed socket leaves fd_ negative,
  // which callers check before use.
  Socket() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  // Copying is deleted so only one object ever closes a descriptor.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::vector<uint8_t>> SystemNetAddressReader::PermanentAddress(
    const std::string& name) {
  // ifr_name holds IFNAMSIZ bytes including the terminator, so names that long are refused; the
  // zeroed ifr supplies the terminator after memcpy.
  if (name.size() >= IFNAMSIZ) {
    return std::nullopt;
  }
  Socket sock;
  if (sock.fd() < 0) {
    return std::nullopt;
  }
  PermanentAddressRequest request{};
  request.cmd = ETHTOOL_GPERMADDR;
  request.size = kMaxAddressLength;
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, name.c_str(), name.size());
  ifr.ifr_data = reinterpret_cast<char*>(&request);
  if (ioctl(sock.fd(), SIOCETHTOOL, &ifr) != 0) {
    return std::nullopt;
  }
  // The kernel-reported length is capped at the buffer size before copying.
  const size_t size = std::min<size_t>(request.size, kMaxAddressLength);
  return std::vector<uint8_t>(request.data, request.data + size);
}

std::vector<InterfaceAddress> SystemNetAddressReader::CurrentAddresses() {
  std::vector<InterfaceAddress> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return addresses;
  }
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    // Only AF_PACKET entries carry link-layer addresses; the IPv4 and IPv6 entries of the same
    // interface are skipped.
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET ||
        it->ifa_name == nullptr) {
      continue;
    }
    const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    InterfaceAddress entry;
    entry.name = it->ifa_name;
    entry.address.length = link->sll_halen;
    // The copy takes the smaller of the two buffers whatever sll_halen says, while length records
    // sll_halen itself.
    std::memcpy(entry.address.bytes.data(), link->sll_addr,
                std::min<size_t>(sizeof link->sll_addr, entry.address.bytes.size()));
    addresses.push_back(std::move(entry));
  }
  // Freed only after every name has been copied into its entry.
  freeifaddrs(list);
  return addresses;
}

bool IsPciAdapter(const std::string& root, const std::string& name) {
  std::error_code error;
  const std::filesystem::path device =
      std::filesystem::canonical(UnderRoot(root, "sys/class/net") / name / "device", error);
  if (error) {
    return false;  // virtual interfaces have no device
  }
  const std::string subsystem = SubsystemOf(device);
  if (subsystem == "pci") {
    return true;
  }
  // A virtio adapter is a PCI function seen through the virtio transport.
  return subsystem == "virtio" && SubsystemOf(device.parent_path()) == "pci";
}

std::optional<std::vector<std::string>> ListPciAdapters(const std::string& root) {
  std::optional<std::vector<std::string>> names = SortedEntries(UnderRoot(root, "sys/class/net"));
  if (names) {
    // Filters in place, so the sorted order is kept.
    std::erase_if(*names, [&](const std::string& name) { return !IsPciAdapter(root, name); });
  }
  return names;
}

std::optional<std::vector<std::string>> SysfsNetAdapterBackend::PermanentMacs() {
  std::optional<std::vector<std::string>> adapters = ListPciAdapters(root_);
  if (!adapters) {
    return std::nullopt;
  }
  std::vector<std::string> macs;
  for (const std::string& name : *adapters) {
    // Adapters whose driver does not answer are skipped, not reported as empty.
    if (std::optional<std::vector<uint8_t>> address = reader_->PermanentAddress(name)) {
      macs.push_back(HexBytes(address->data(), address->size()));
    }
  }
  return macs;
}

std::optional<std::vector<HardwareAddress>> SysfsNetAdapterBackend::CurrentAddresses() {
  std::optional<std::vector<std::string>> adapters = ListPciAdapters(root_);
  // An empty PCI list counts as failure here, while PermanentMacs returns an empty list for it.
  if (!adapters || adapters->empty()) {
    return std::nullopt;
  }
  // The set only answers name lookups; output follows the reader's order, not the sorted adapter
  // order.
  const std::set<std::string> pci(adapters->begin(), adapters->end());
  std::vector<HardwareAddress> addresses;
  for (InterfaceAddress& entry : reader_->CurrentAddresses()) {
    if (pci.contains(entry.name)) {
      addresses.push_back(entry.address);
    }
  }
  return addresses;
}

}  // namespace lanterna
