/*
 * Builds the list of internal disks from a sysfs tree. ReadDisks walks root/sys/block in sorted
 * name order and skips optical drives. For each remaining disk it fetches udev properties, from
 * libudev or from a udev database file under the root, and classifies the bus from the kernel
 * name, the resolved device path and those properties. Only disks on an accepted bus get a number,
 * and only those that also yield a serial become records, with model and firmware taken from the
 * first non-empty udev or sysfs source.
 */
#include "client/device/linux/sysfs_disks.h"

#include <libudev.h>

#include <fstream>
#include <memory>

#include "client/device/linux/sysfs_files.h"
#include "client/device/text_clean.h"

namespace lanterna {
namespace {

// Cap in bytes that Descriptor applies before cleaning, to every serial, model and firmware
// string.
constexpr size_t kMaxDescriptorText = 259;

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A missing key reads as an empty string, so callers cannot tell an absent property from an empty
// one, and Descriptor skips both alike.
std::string Property(const DeviceProperties& properties, const std::string& key) {
  auto it = properties.find(key);
  return it == properties.end() ? std::string() : it->second;
}

// udev's "_ENC" values keep white space and odd bytes as \xHH escapes.
std::string DecodeUdevEscapes(const std::string& encoded) {
  std::string out;
  for (size_t i = 0; i < encoded.size(); ++i) {
    // A full escape needs four characters, so i + 3 must still be inside the string. A trailing
    // "\x4", or a backslash without two hex digits after it, is copied through unchanged;
    // "Disk\x20One" decodes to "Disk One".
    if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(encoded[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(encoded[i + 3]))) {
      out += static_cast<char>(std::stoi(encoded.substr(i + 2, 2), nullptr, 16));
      // Skips the 'x' and both digits; the loop's ++i then moves past the last digit, four
      // characters in all.
      i += 3;
    } else {
      out += encoded[i];
    }
  }
  return out;
}

// The unit serial number page: a 4-byte header whose last byte is the length.
std::string SerialFromVpdPage(const std::filesystem::path& file) {
  // A missing or unreadable file, one shorter than the header, or one whose byte 1 is not 0x80
  // gives an empty serial, so Descriptor falls through to nothing.
  std::optional<std::vector<uint8_t>> page = ReadFileBytes(file);
  if (!page || page->size() < 4 || (*page)[1] != 0x80) {
    return {};
  }
  // The length in byte 3 is trusted only up to the bytes actually read: a header claiming 20 with
  // only 10 bytes after it yields those 10.
  const size_t length = std::min<size_t>((*page)[3], page->size() - 4);
  return std::string(page->begin() + 4, page->begin() + 4 + static_cast<ptrdiff_t>(length));
}

// The first non-empty of the candidates, cut to the descriptor's limit and cleaned.
std::string Descriptor(std::initializer_list<std::string> candidates) {
  // Candidate order is priority: the first non-empty one wins even if a later one is longer.
  for (const std::string& value : candidates) {
    if (!value.empty()) {
      // Truncation works on the raw text before CleanText, so the cap counts bytes as read, not as
      // cleaned.
      return CleanText(std::string_view(value).substr(0, kMaxDescriptorText));
    }
  }
  return {};
}

std::string Attribute(const std::filesystem::path& path) {
  // An unreadable attribute becomes an empty string, which Descriptor skips and the optical-type
  // test treats as not optical.
  return ReadAttribute(path).value_or("");
}

// Keeps only lines starting "E:" that contain '='. The key is the text between the prefix and the
// first '=', so values may themselves contain '='. For a duplicate key the first line wins, since
// emplace does not overwrite.
DeviceProperties PropertiesFromUdevDatabase(const std::filesystem::path& file) {
  DeviceProperties properties;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (line.starts_with("E:") && equals != std::string::npos) {
      properties.emplace(line.substr(2, equals - 2), line.substr(equals + 1));
    }
  }
  return properties;
}

// Both libudev handles sit in unique_ptr with their unref functions, so every early return
// releases them; a failure at either step gives an empty map.
DeviceProperties PropertiesFromUdev(const std::filesystem::path& sysPath) {
  DeviceProperties properties;
  std::unique_ptr<udev, decltype(&udev_unref)> context(udev_new(), &udev_unref);
  if (!context) {
    return properties;
  }
  std::unique_ptr<udev_device, decltype(&udev_device_unref)> device(
      udev_device_new_from_syspath(context.get(), sysPath.c_str()), &udev_device_unref);
  if (!device) {
    return properties;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device.get())) {
    const char* value = udev_list_entry_get_value(entry);
    // A null property value is stored as an empty string rather than skipped.
    properties.emplace(udev_list_entry_get_name(entry), value != nullptr ? value : "");
  }
  return properties;
}

}  // namespace

// Tests run in order and the first match wins, so moving one changes results. A disk with ID_BUS
// "usb" is USB even if its path also contains "/host", and "vda" is virtual before the ATA or SCSI
// tests are reached.
int ClassifyDiskBus(std::string_view name, const std::string& devicePath,
                    const DeviceProperties& properties) {
  const std::string bus = Property(properties, "ID_BUS");
  // Only "md" followed by a digit counts as software RAID, so "md0" matches and a name like "mdx"
  // goes on to the later tests.
  if (name.starts_with("md") && name.size() > 2 &&
      std::isdigit(static_cast<unsigned char>(name[2]))) {
    return kDiskBusRaid;
  }
  // With native NVMe multipath the namespace hangs below the virtual
  // nvme-subsystem folder, so NVMe is told before virtual devices.
  if (name.starts_with("nvme") || Contains(devicePath, "/nvme/")) {
    return kDiskBusNvme;
  }
  if (Contains(devicePath, "/virtual/")) {
    return kDiskBusVirtual;  // loop, zram, ram, device-mapper, nbd...
  }
  if (Contains(devicePath, "/usb") || bus == "usb") {
    return kDiskBusUsb;
  }
  if (Contains(devicePath, "/virtio") || name.starts_with("vd") || name.starts_with("xvd")) {
    return kDiskBusVirtual;
  }
  if (Contains(devicePath, "/ata") || bus == "ata") {
    // Within ATA, only ID_ATA_SATA exactly "1" gives SATA; an absent or different value gives
    // plain ATA.
    return Property(properties, "ID_ATA_SATA") == "1" ? kDiskBusSata : kDiskBusAta;
  }
  if (Contains(devicePath, "/end_device-") || Contains(devicePath, "/sas_")) {
    return kDiskBusSas;
  }
  if (Contains(devicePath, "/session")) {
    return kDiskBusIscsi;
  }
  if (Contains(devicePath, "/rport-")) {
    return kDiskBusFibre;
  }
  if (Contains(devicePath, "/mmc_host/") || name.starts_with("mmcblk")) {
    return kDiskBusSd;
  }
  // Sits after the SAS, iSCSI, Fibre Channel and SD tests, so it catches only paths that none of
  // those matched.
  if (Contains(devicePath, "/host") || bus == "scsi") {
    return kDiskBusScsi;
  }
  return kDiskBusUnknown;
}

// Unknown, Fibre Channel, USB, iSCSI, SD and virtual buses fall to the default and are rejected.
bool AcceptedDiskBus(int bus) {
  switch (bus) {
    case kDiskBusScsi:
    case kDiskBusAta:
    case kDiskBusRaid:
    case kDiskBusSas:
    case kDiskBusSata:
    case kDiskBusNvme:
      return true;
    default:
      return false;
  }
}

DeviceProperties ReadBlockDeviceProperties(const std::string& root,
                                           const std::filesystem::path& sysPath,
                                           const std::string& devNumbers) {
  // An empty root means the real file system, matching UnderRoot. Any other root reads the
  // database file named after the dev attribute's "major:minor" text, e.g. "8:0" gives
  // run/udev/data/b8:0.
  if (root.empty() || root == "/") {
    return PropertiesFromUdev(sysPath);
  }
  return PropertiesFromUdevDatabase(UnderRoot(root, "run/udev/data/b" + devNumbers));
}

bool ReadStorageDescriptor(const std::filesystem::path& blockFolder,
                           const DeviceProperties& properties, DiskRecord& record) {
  const std::filesystem::path device = blockFolder / "device";
  // The serial is read first because a disk without one is dropped before model and firmware are
  // looked at.
  const std::string serial =
      Descriptor({Property(properties, "ID_SERIAL_SHORT"), Attribute(device / "serial"),
                  SerialFromVpdPage(device / "vpd_pg80")});
  if (serial.empty()) {
    return false;  // disks that report no serial number are not listed
  }
  record.serial = serial;
  // The escaped model comes first, decoded so its spaces survive; plain ID_MODEL and the sysfs
  // model are fallbacks.
  record.model = Descriptor({DecodeUdevEscapes(Property(properties, "ID_MODEL_ENC")),
                             Property(properties, "ID_MODEL"), Attribute(device / "model")});
  record.firmware = Descriptor({Property(properties, "ID_REVISION"),
                                Attribute(device / "firmware_rev"), Attribute(device / "rev")});
  return true;
}

std::optional<std::vector<DiskRecord>> SysfsDiskBackend::ReadDisks() {
  const std::filesystem::path blockRoot = UnderRoot(root_, "sys/block");
  std::optional<std::vector<std::string>> names = SortedEntries(blockRoot);
  // Only an unreadable block folder fails the whole read; every per-disk problem just skips that
  // disk.
  if (!names) {
    return std::nullopt;
  }
  std::vector<DiskRecord> disks;
  uint32_t number = 0;
  for (const std::string& name : *names) {
    std::error_code error;
    // canonical resolves the sys/block entry to the real device folder whose path the bus tests
    // read; a broken link skips the entry.
    const std::filesystem::path folder = std::filesystem::canonical(blockRoot / name, error);
    if (error) {
      continue;
    }
    // Optical drives are block devices but not disks.
    if (name.starts_with("sr") || Attribute(folder / "device" / "type") == "5") {
      continue;
    }
    const std::string devNumbers = Attribute(folder / "dev");
    const DeviceProperties properties = ReadBlockDeviceProperties(root_, folder, devNumbers);
    // Classify on the part below the root only, so the root's own name
    // cannot look like a bus.
    const std::string path = folder.string();
    const size_t devices = path.find("/sys/devices/");
    // The path is cut to start at "/devices/". A root "/tmp/usbroot" would otherwise make every
    // disk match "/usb".
    const std::string busPath = devices == std::string::npos ? path : path.substr(devices + 4);
    if (!AcceptedDiskBus(ClassifyDiskBus(name, busPath, properties))) {
      continue;
    }
    DiskRecord record;
    // The number is taken before the serial check, so a disk dropped for lacking a serial still
    // uses up its number, and kept records can show gaps such as 0 then 2.
    record.number = number++;
    if (ReadStorageDescriptor(folder, properties, record)) {
      disks.push_back(std::move(record));
    }
  }
  return disks;
}

}  // namespace lanterna
