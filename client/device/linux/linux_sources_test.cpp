/*
 * Tests the Linux backends against a fake sysfs tree in a temporary folder. It covers disk bus
 * classification and listing, network adapters by permanent and current address, the kernel's
 * SMBIOS copy, and machine strings composed from fake sources and from this machine. FakeTree lays
 * out folders, files and symlinks. The Build functions fill it with disks, adapters and an SMBIOS
 * table, and FakeAddresses answers address queries without touching real interfaces.
 */
#include "client/device/linux/linux_sources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "client/device/disk_info.h"
#include "client/device/linux/sysfs_disks.h"
#include "client/device/linux/sysfs_smbios.h"
#include "client/device/machine_string.h"
#include "client/device/net_adapter_info.h"
#include "client/device/smbios_info.h"
#include "client/device/smbios_test_tables.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;

// A small sysfs-like tree in a temp folder.
class FakeTree {
 public:
  // The process id and a per-process counter give each tree its own folder, so trees in one test
  // and parallel test processes don't collide. A leftover folder with the same name is removed
  // first.
  FakeTree() {
    root_ = fs::temp_directory_path() /
            ("lanterna-device-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // The whole tree is deleted when the object goes out of scope.
  ~FakeTree() { fs::remove_all(root_); }

  std::string root() const { return root_.string(); }

  // Parent folders are created first, and the content is written byte for byte.
  void File(const std::string& relative, const std::string& content) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  void Dir(const std::string& relative) { fs::create_directories(root_ / relative); }
  // The target is joined to root_, so the symlink is absolute and points into the same temporary
  // tree.
  void Link(const std::string& relative, const std::string& target) {
    fs::create_directories((root_ / relative).parent_path());
    fs::create_directory_symlink(root_ / target, root_ / relative);
  }
  // A device folder with its subsystem link.
  void Device(const std::string& path, const std::string& subsystem) {
    // A device folder, a bus folder named after the subsystem, and a subsystem link from the
    // device to that bus folder.
    Dir("sys/" + path);
    Dir("sys/bus/" + subsystem);
    Link("sys/" + path + "/subsystem", "sys/bus/" + subsystem);
  }
  // A whole disk: its folder, the sys/block link and its device link.
  void Disk(const std::string& name, const std::string& blockPath, const std::string& device,
            const std::string& dev) {
    // dev holds the major:minor pair, which matches the b<major>:<minor> names of the udev data
    // files written by BuildDisks. The device link leads to the folder that holds the model,
    // serial and type files.
    Dir("sys/" + blockPath);
    File("sys/" + blockPath + "/dev", dev + "\n");
    Dir("sys/" + device);
    Link("sys/" + blockPath + "/device", "sys/" + device);
    Link("sys/block/" + name, "sys/" + blockPath);
  }
  void Adapter(const std::string& name, const std::string& device) {
    // An empty device leaves the adapter without a device link, as for lo and docker0.
    Dir("sys/class/net/" + name);
    if (!device.empty()) {
      Link("sys/class/net/" + name + "/device", "sys/" + device);
    }
  }

 private:
  static inline int counter_ = 0;
  fs::path root_;
};

void BuildDisks(FakeTree& t) {
  // NVMe disk: its model, serial and firmware files sit on the controller folder with their
  // padding, and the expected report keeps the trailing spaces.
  const std::string ctrl = "devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";
  t.Disk("nvme0n1", ctrl + "/nvme0n1", ctrl, "259:0");
  t.File("sys/" + ctrl + "/model", "Samsung SSD 970 EVO Plus 1TB            \n");
  t.File("sys/" + ctrl + "/serial", "S4EWNX0R123456      \n");
  t.File("sys/" + ctrl + "/firmware_rev", "2B2QEXM7\n");

  const std::string sata = "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
  t.Disk("sda", sata + "/block/sda", sata, "8:0");
  // The sysfs model here differs from the udev data. The expected report shows ID_MODEL_ENC with
  // its \x20 escapes turned into spaces, two trailing ones included, together with the udev serial
  // and revision.
  t.File("sys/" + sata + "/model", "Samsung SSD 860 \n");
  t.File("run/udev/data/b8:0",
         "S:disk/by-id/ata-x\nE:ID_BUS=ata\nE:ID_ATA_SATA=1\n"
         "E:ID_MODEL_ENC=Samsung\\x20SSD\\x20860\\x20EVO\\x20500GB\\x20\\x20\n"
         "E:ID_MODEL=Samsung_SSD_860_EVO_500GB\nE:ID_SERIAL_SHORT=S3Z1NB0K123456\n"
         "E:ID_REVISION=RVT04B6Q\n");

  const std::string usb =
      "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
  // A USB disk with a serial; it must not appear in the report.
  t.Disk("sdb", usb + "/block/sdb", usb, "8:16");
  t.File("run/udev/data/b8:16", "E:ID_BUS=usb\nE:ID_MODEL=Flash\nE:ID_SERIAL_SHORT=0123\n");

  // A SATA disk that reports no serial number.
  const std::string bare = "devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0";
  t.Disk("sdc", bare + "/block/sdc", bare, "8:32");
  t.File("run/udev/data/b8:32", "E:ID_BUS=ata\nE:ID_ATA_SATA=1\nE:ID_MODEL=NoSerial\n");

  // An optical drive on the SATA bus, sorted between the disks.
  const std::string optical = "devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0";
  t.Disk("sr0", optical + "/block/sr0", optical, "11:0");
  // The only disk given a type file; the expected report leaves it out.
  t.File("sys/" + optical + "/type", "5\n");
  t.File("run/udev/data/b11:0", "E:ID_BUS=ata\nE:ID_MODEL=DVD\nE:ID_SERIAL_SHORT=KZ1\n");

  const std::string virtio = "devices/pci0000:00/0000:00:02.0/virtio1";
  // A virtio disk with a serial file; it is also left out of the report.
  t.Disk("vda", virtio + "/block/vda", virtio, "254:0");
  t.File("sys/" + virtio + "/serial", "VIRT\n");

  // A loop device with a dev file but no device link, under the virtual block folder.
  t.Dir("sys/devices/virtual/block/loop0");
  t.File("sys/devices/virtual/block/loop0/dev", "7:0\n");
  t.Link("sys/block/loop0", "sys/devices/virtual/block/loop0");
}

class FakeAddresses : public NetAddressReader {
 public:
  std::optional<std::vector<uint8_t>> PermanentAddress(const std::string& name) override {
    // Permanent addresses exist for four interfaces; lo has none and gets nullopt.
    static const std::map<std::string, std::vector<uint8_t>> kPermanent = {
        {"eno1", {0x00, 0xD8, 0x61, 0xAA, 0xBB, 0xCC}},
        {"ens3", {0x52, 0x54, 0x00, 0x12, 0x34, 0x56}},
        {"enx00e04c", {0x00, 0xE0, 0x4C, 0x01, 0x02, 0x03}},
        {"docker0", {0x02, 0x42, 0x00, 0x00, 0x00, 0x01}}};
    auto it = kPermanent.find(name);
    return it == kPermanent.end() ? std::nullopt : std::optional(it->second);
  }
  std::vector<InterfaceAddress> CurrentAddresses() override {
    std::vector<InterfaceAddress> out;
    // Each current address is 02 00 00 00 00 followed by the interface's position in this list, so
    // eno1 ends in 01 and ens3 in 04. The expected reports show twelve hex digits, the six bytes
    // within length.
    for (const char* name : {"lo", "eno1", "enx00e04c", "docker0", "ens3"}) {
      InterfaceAddress entry{name, {}};
      entry.address.length = 6;
      entry.address.bytes = {0x02, 0, 0, 0, 0, static_cast<uint8_t>(out.size()), 0, 0};
      out.push_back(entry);
    }
    return out;
  }
};

void BuildAdapters(FakeTree& t) {
  // eno1 sits on a PCI device, ens3 on a virtio device under PCI, enx00e04c on USB, and docker0
  // and lo on no device.
  t.Device("devices/pci0000:00/0000:00:1f.6", "pci");
  t.Adapter("eno1", "devices/pci0000:00/0000:00:1f.6");
  t.Device("devices/pci0000:00/0000:00:03.0", "pci");
  t.Device("devices/pci0000:00/0000:00:03.0/virtio2", "virtio");
  t.Adapter("ens3", "devices/pci0000:00/0000:00:03.0/virtio2");
  t.Device("devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0", "usb");
  t.Adapter("enx00e04c", "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0");
  t.Adapter("docker0", "");
  t.Adapter("lo", "");
}

void BuildSmbios(FakeTree& t) {
  // A single structure whose bytes at offsets 4 and 5 refer to its first and second strings, which
  // are read back as Manufacturer and ProductName.
  const std::vector<uint8_t> table = testing::StructureTable(
      {testing::SmbiosStructure(1, 0x08).Byte(4, 1).Byte(5, 2).Strings({"QEMU", "Standard PC"})});
  // A 0x18-byte entry point that starts with the "_SM3_" anchor, with bytes 7 and 8 giving version
  // 3.0.
  std::string entry(0x18, '\0');
  entry.replace(0, 5, "_SM3_");
  entry[0x07] = 3;
  entry[0x08] = 0;
  t.File("sys/firmware/dmi/tables/smbios_entry_point", entry);
  t.File("sys/firmware/dmi/tables/DMI", std::string(table.begin(), table.end()));
}

std::unique_ptr<NetAddressReader> MakeFakeAddresses() {
  return std::make_unique<FakeAddresses>();
}

TEST(SysfsDisksTest, ClassifiesBuses) {
  // Each case gives a device name, its sysfs path and its udev properties. The same sda path
  // classifies differently with and without ID_ATA_SATA, and every virtual device except md0
  // shares vda's code.
  struct Case {
    const char* name;
    const char* path;
    DeviceProperties properties;
    int bus;
  } cases[] = {
      {"nvme0n1", "/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", {}, 17},
      {"sda",
       "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda",
       {{"ID_ATA_SATA", "1"}},
       11},
      {"sda", "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", {}, 3},
      {"sdb", "/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/t/6:0:0:0/block/sdb", {}, 7},
      {"sdd",
       "/devices/pci0000:00/0000:00:05.0/virtio3/host2/target2:0:0/2:0:0:0/block/sdd",
       {},
       14},
      {"sde",
       "/devices/pci0000:00/0000:01:00.0/host3/port-3:0/end_device-3:0/t/3:0:0:0/block/sde",
       {},
       10},
      {"sdf", "/devices/pci0000:00/0000:02:00.0/host4/target4:2:0/4:2:0:0/block/sdf", {}, 1},
      {"vda", "/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", {}, 14},
      {"loop0", "/devices/virtual/block/loop0", {}, 14},
      {"zram0", "/devices/virtual/block/zram0", {}, 14},
      {"md0", "/devices/virtual/block/md0", {}, 8},
      {"mmcblk0", "/devices/platform/soc/mmc_host/mmc0/mmc0:0001/block/mmcblk0", {}, 12},
  };
  for (const Case& c : cases) {
    // The streamed name and path identify a failing case.
    EXPECT_EQ(ClassifyDiskBus(c.name, c.path, c.properties), c.bus) << c.name << " " << c.path;
  }
}

TEST(SysfsDisksTest, ListsNvmeAndSataWithSerialsButNotUsbVirtualOrOptical) {
  FakeTree tree;
  BuildDisks(tree);
  NoWmiProvider wmi;
  DiskInfo info(std::make_unique<SysfsDiskBackend>(tree.root()), wmi);
  // Only the NVMe and the SATA disk with a serial are listed. The USB disk, the disk without a
  // serial, the disk with a type file, the virtio disk and the loop device are all left out.
  ASSERT_TRUE(info.CollectBySetupApi());
  EXPECT_EQ(
      info.Report(),
      "Disk Info for type #0\n  Number: 0\n  Model: Samsung SSD 970 EVO Plus 1TB            \n"
      "  SerialNumber: S4EWNX0R123456      \n  FirmwareRevision: 2B2QEXM7\n"
      "Disk Info for type #1\n  Number: 1\n  Model: Samsung SSD 860 EVO 500GB  \n"
      "  SerialNumber: S3Z1NB0K123456\n  FirmwareRevision: RVT04B6Q\n");
}

TEST(SysfsDisksTest, MissingBlockFolderFailsTheMethod) {
  FakeTree tree;
  NoWmiProvider wmi;
  DiskInfo info(std::make_unique<SysfsDiskBackend>(tree.root()), wmi);
  // An empty tree has no sys/block folder, so the enumeration cannot start and the method fails
  // with an empty report.
  EXPECT_FALSE(info.CollectBySetupApi());
  EXPECT_EQ(info.Report(), "");
}

TEST(SysfsNetTest, ListsPciAdaptersByPermanentAddress) {
  FakeTree tree;
  BuildAdapters(tree);
  // ens3 counts through its virtio device under PCI, while the USB adapter and the adapters
  // without a device are not listed.
  EXPECT_EQ(ListPciAdapters(tree.root()), (std::vector<std::string>{"eno1", "ens3"}));
  NoWmiProvider wmi;
  NetAdapterInfo info(std::make_unique<SysfsNetAdapterBackend>(tree.root(), MakeFakeAddresses()),
                      wmi);
  ASSERT_TRUE(info.CollectBySetupApi());
  // The MAC is the permanent address as twelve lowercase hex digits, listed in the same order as
  // the adapters above.
  EXPECT_EQ(info.Report(),
            "NetAdapter Info for type #0\n  Number: 469624198\n  MAC Address: 00d861aabbcc\n"
            "NetAdapter Info for type #1\n  Number: 2492854150\n  MAC Address: 525400123456\n");
}

TEST(SysfsNetTest, CurrentAddressesAreLimitedToPciAdapters) {
  FakeTree tree;
  BuildAdapters(tree);
  NoWmiProvider wmi;
  NetAdapterInfo info(std::make_unique<SysfsNetAdapterBackend>(tree.root(), MakeFakeAddresses()),
                      wmi);
  ASSERT_TRUE(info.CollectByAdaptersInfo());
  // eno1 is the second interface reported (…01), ens3 the fifth (…04).
  EXPECT_NE(info.Report().find("MAC Address: 020000000001\n"), std::string::npos);
  EXPECT_NE(info.Report().find("MAC Address: 020000000004\n"), std::string::npos);
  EXPECT_EQ(info.Report().find("MAC Address: 020000000002\n"), std::string::npos);
  EXPECT_EQ(info.Report().find("MAC Address: 020000000003\n"), std::string::npos);

  // A tree with only lo has no PCI adapter, so the addresses method has nothing to list and fails.
  FakeTree empty;
  empty.Adapter("lo", "");
  NetAdapterInfo none(std::make_unique<SysfsNetAdapterBackend>(empty.root(), MakeFakeAddresses()),
                      wmi);
  EXPECT_FALSE(none.CollectByAdaptersAddresses());
}

TEST(SysfsSmbiosTest, ReadsTheKernelCopyOrLeavesTheSectionEmpty) {
  FakeTree tree;
  BuildSmbios(tree);
  NoWmiProvider wmi;
  SmbiosInfo info(std::make_unique<SysfsSmbiosBackend>(tree.root()), wmi);
  info.Collect();
  // A 3.0 table: the 2.4 fields of the short structure read as string 0.
  EXPECT_EQ(info.Report(),
            "  Manufacturer: QEMU\n  ProductName: Standard PC\n  Version: \n  SKUNumber: \n"
            "  Family: \n");

  // A tree without the firmware files: Collect does not fail, and the report stays empty.
  FakeTree unreadable;
  SmbiosInfo none(std::make_unique<SysfsSmbiosBackend>(unreadable.root()), wmi);
  none.Collect();
  EXPECT_EQ(none.Report(), "");
}

TEST(LinuxSourcesTest, FakeMachineComposesTheSameStringTwice) {
  FakeTree tree;
  BuildDisks(tree);
  BuildAdapters(tree);
  BuildSmbios(tree);
  // Passing MakeFakeAddresses keeps the composition away from the real network interfaces.
  LinuxIdentitySources sources(tree.root(), MakeFakeAddresses);
  const std::string first = GetMachineString(sources);
  // Each composition gets fresh sources, so composing twice from the same tree must give the same
  // text.
  EXPECT_EQ(first, GetMachineString(sources));
  // The sections come in the order adapters, disks, SMBIOS, with blank lines between them, and the
  // string ends with the last SMBIOS line followed by a blank line.
  const size_t net = first.find("\nNetAdapter Info for type #0\n");
  const size_t disk = first.find("\n\nDisk Info for type #0\n");
  const size_t smbios = first.find("\n\n  Manufacturer: QEMU\n");
  ASSERT_NE(net, std::string::npos);
  EXPECT_LT(net, disk);
  ASSERT_NE(disk, std::string::npos);
  EXPECT_LT(disk, smbios);
  EXPECT_TRUE(first.ends_with("  Family: \n\n"));
}

TEST(LinuxSourcesTest, ThisMachineComposesWithoutFailing) {
  // Only the shape and the repeatability are checked, because the content depends on the machine.
  const std::string first = GetMachineString();
  EXPECT_GE(std::count(first.begin(), first.end(), '\n'), 4);
  EXPECT_TRUE(first.ends_with("\n"));
  EXPECT_EQ(first.find('\r'), std::string::npos);
  EXPECT_EQ(first, GetMachineString());
}

}  // namespace
}  // namespace lanterna
