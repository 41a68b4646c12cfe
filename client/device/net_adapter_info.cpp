/*
 * Collects network adapter MAC addresses through several alternative methods and formats them as
 * the adapter section of the machine string. Each Collect method resets the state, gathers raw MAC
 * text from the backend or a WMI query, and calls Finish. Finish drops empty entries, lowercases
 * each MAC, numbers it by its CRC and sorts by that number before writing the report. A method
 * returns true only when at least one record remains.
 */
#include "client/device/net_adapter_info.h"

#include <algorithm>

#include "client/device/crc.h"
#include "client/device/text_clean.h"

namespace lanterna {

NetAdapterInfo::NetAdapterInfo(std::unique_ptr<NetAdapterBackend> backend, WmiProvider& wmi)
    : backend_(std::move(backend)), wmi_(wmi) {}

void NetAdapterInfo::Reset() {
  records_.clear();
  report_.clear();
}

bool NetAdapterInfo::CollectBySetupApi() {
  Reset();
  std::optional<std::vector<std::string>> macs = backend_->PermanentMacs();
  if (!macs) {
    return false;
  }
  for (std::string& mac : *macs) {
    AddRecord(std::move(mac));
  }
  Finish();
  return !records_.empty();
}

bool NetAdapterInfo::CollectByWmi() {
  Reset();
  // Adapters connected (2) or with media disconnected (7).
  const std::vector<WmiRow> rows =
      WmiQuery(wmi_, {u"Index", u"Name", u"MACAddress", u"NetConnectionStatus", u"PNPDeviceID"},
               u"WIN32_NETWORKADAPTER",
               u"MACAddress IS NOT NULL AND (NetConnectionStatus=2 OR NetConnectionStatus=7)",
               u"ROOT\\CIMV2");
  for (const WmiRow& row : rows) {
    // Only adapters whose PnP device identifier starts with "PCI", in any case, are kept.
    if (!StartsWithNoCase(WideToAnsi(RowText(row, u"PNPDeviceID")), "PCI")) {
      continue;
    }
    std::string mac = WideToUtf8(RowText(row, u"MACAddress"));
    // Colons are stripped, so "00:11:22:33:44:55" becomes the same plain hex that HexBytes
    // produces.
    std::erase(mac, ':');
    AddRecord(std::move(mac));
  }
  Finish();
  return !records_.empty();
}

bool NetAdapterInfo::CollectByClassKey() {
  // Always fails after clearing, so the chain moves on to the next method.
  Reset();
  return false;
}

bool NetAdapterInfo::CollectByAdaptersInfo() {
  return CollectCurrent(true);
}

bool NetAdapterInfo::CollectByAdaptersAddresses() {
  return CollectCurrent(false);
}

bool NetAdapterInfo::CollectCurrent(bool exactlySix) {
  Reset();
  std::optional<std::vector<HardwareAddress>> addresses = backend_->CurrentAddresses();
  if (!addresses) {
    // Finish on no records leaves the report empty.
    Finish();
    return false;
  }
  for (const HardwareAddress& address : *addresses) {
    // The adapters-info variant skips addresses that are not exactly six bytes long; both variants
    // encode only the first six bytes.
    if (exactlySix && address.length != 6) {
      continue;
    }
    AddRecord(HexBytes(address.bytes.data(), 6));
  }
  Finish();
  return !records_.empty();
}

void NetAdapterInfo::Finish() {
  std::erase_if(records_, [](const NetAdapterRecord& r) { return r.mac.empty(); });
  for (NetAdapterRecord& r : records_) {
    std::transform(r.mac.begin(), r.mac.end(), r.mac.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    r.number = MacChecksum(r.mac);
  }
  // stable_sort keeps backend order among equal checksums, such as duplicate MACs.
  std::stable_sort(
      records_.begin(), records_.end(),
      [](const NetAdapterRecord& a, const NetAdapterRecord& b) { return a.number < b.number; });
  for (size_t i = 0; i < records_.size(); ++i) {
    // Indices count from 0 after sorting, so #0 is the adapter with the smallest checksum.
    report_ += "NetAdapter Info for type #" + std::to_string(i) + "\n";
    report_ += "  Number: " + std::to_string(records_[i].number) + "\n";
    report_ += "  MAC Address: " + records_[i].mac + "\n";
  }
}

uint32_t MacChecksum(std::string_view mac) {
  // zlib's crc32 inverts on entry and on exit; starting from all ones and
  // inverting its result gives the plain register run from 0.
  return ~ZlibCrc32(0xFFFFFFFFu, mac);
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
  // Lowercase digits give the same form Finish produces, so the checksums agree.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace lanterna
