/*
 * Tests GetMachineString with scripted sources. A shared Script sets each source's report and
 * which net or disk method succeeds, and every source logs its calls into one list. The tests
 * check the exact string, including a line feed per section even when it is empty, and the call
 * order, in which each fallback chain stops at the first method that finds something.
 */
#include "client/device/machine_string.h"

#include <gtest/gtest.h>

#include <vector>

namespace lanterna {
namespace {

// Sources whose reports and method results are set by the test, and which
// log every method called.
struct Script {
  std::string cpu, net, disk, smbios;
  // Net methods are numbered in the order GetMachineString tries them, 0 for SetupApi through 4
  // for AdaptersAddresses.
  int netMethodThatFinds = -1;   // 0..4, -1: none
  int diskMethodThatFinds = -1;  // 0..1
  // Shared by all sources, so it records the global order of calls across sections.
  std::vector<std::string> calls;
};

class ScriptedCpu : public CpuSource {
 public:
  explicit ScriptedCpu(Script& s) : s_(s) {}
  bool Collect() override {
    s_.calls.push_back("cpu");
    report_ = s_.cpu;
    // Success mirrors a non-empty report, as the real sources' chains expect.
    return !report_.empty();
  }
  const std::string& Report() const override { return report_; }

 private:
  // Each source keeps a reference, so the Script must outlive every source built from it.
  Script& s_;
  std::string report_;
};

class ScriptedNet : public NetAdapterSource {
 public:
  explicit ScriptedNet(Script& s) : s_(s) {}
  void Reset() override { report_.clear(); }
  bool CollectBySetupApi() override { return Method(0, "net.setupapi"); }
  bool CollectByWmi() override { return Method(1, "net.wmi"); }
  bool CollectByClassKey() override { return Method(2, "net.classkey"); }
  bool CollectByAdaptersInfo() override { return Method(3, "net.adaptersinfo"); }
  bool CollectByAdaptersAddresses() override { return Method(4, "net.adaptersaddresses"); }
  const std::string& Report() const override { return report_; }

 private:
  // Each method overwrites the report, so only the last one called decides what Report returns,
  // and a failing method leaves it empty.
  bool Method(int index, const char* name) {
    s_.calls.push_back(name);
    report_ = index == s_.netMethodThatFinds ? s_.net : "";
    return !report_.empty();
  }
  Script& s_;
  std::string report_;
};

class ScriptedDisk : public DiskSource {
 public:
  explicit ScriptedDisk(Script& s) : s_(s) {}
  void Reset() override { report_.clear(); }
  bool CollectBySetupApi() override { return Method(0, "disk.setupapi"); }
  bool CollectByWmi() override { return Method(1, "disk.wmi"); }
  const std::string& Report() const override { return report_; }

 private:
  bool Method(int index, const char* name) {
    s_.calls.push_back(name);
    report_ = index == s_.diskMethodThatFinds ? s_.disk : "";
    return !report_.empty();
  }
  Script& s_;
  std::string report_;
};

class ScriptedSmbios : public SmbiosSource {
 public:
  explicit ScriptedSmbios(Script& s) : s_(s) {}
  void Reset() override { report_.clear(); }
  void Collect() override {
    s_.calls.push_back("smbios");
    report_ = s_.smbios;
  }
  const std::string& Report() const override { return report_; }

 private:
  Script& s_;
  std::string report_;
};

class ScriptedSources : public IdentitySources {
 public:
  explicit ScriptedSources(Script& s) : s_(s) {}
  // Each Make call builds a fresh source over the same Script.
  std::unique_ptr<CpuSource> MakeCpu() override { return std::make_unique<ScriptedCpu>(s_); }
  std::unique_ptr<NetAdapterSource> MakeNetAdapter() override {
    return std::make_unique<ScriptedNet>(s_);
  }
  std::unique_ptr<DiskSource> MakeDisk() override { return std::make_unique<ScriptedDisk>(s_); }
  std::unique_ptr<SmbiosSource> MakeSmbios() override {
    return std::make_unique<ScriptedSmbios>(s_);
  }

 private:
  Script& s_;
};

TEST(MachineStringTest, AMachineWhereEverySourceFailsGivesFourLineFeeds) {
  Script script;
  ScriptedSources sources(script);
  EXPECT_EQ(GetMachineString(sources), "\n\n\n\n");
  // With nothing found, every fallback method runs exactly once, in order.
  EXPECT_EQ(script.calls, (std::vector<std::string>{
                              "cpu", "net.setupapi", "net.wmi", "net.classkey", "net.adaptersinfo",
                              "net.adaptersaddresses", "disk.setupapi", "disk.wmi", "smbios"}));
}

TEST(MachineStringTest, FirstAdapterMethodThatFindsOneEndsTheChain) {
  Script script;
  script.net = "NetAdapter Info for type #0\n";
  script.netMethodThatFinds = 0;
  script.disk = "Disk Info for type #0\n";
  script.diskMethodThatFinds = 0;
  ScriptedSources sources(script);
  // The empty CPU section still contributes its line feed before the net section, and the empty
  // SMBIOS section adds the last one.
  EXPECT_EQ(GetMachineString(sources),
            "\nNetAdapter Info for type #0\n\nDisk Info for type #0\n\n\n");
  // Only the first method of each chain runs, because it succeeds.
  EXPECT_EQ(script.calls,
            (std::vector<std::string>{"cpu", "net.setupapi", "disk.setupapi", "smbios"}));
}

TEST(MachineStringTest, SectionsKeepTheirOrderWhateverTheirContents) {
  Script script;
  script.cpu = "C\n";
  script.net = "N\n";
  script.netMethodThatFinds = 4;
  script.disk = "D\n";
  script.diskMethodThatFinds = 1;
  // Leading spaces pass through unchanged; reports are not trimmed.
  script.smbios = "  S: 1\n";
  ScriptedSources sources(script);
  // A section ending in its own line feed gains a second one, so "C\n" becomes "C\n\n".
  EXPECT_EQ(GetMachineString(sources), "C\n\nN\n\nD\n\n  S: 1\n\n");
}

}  // namespace
}  // namespace lanterna
