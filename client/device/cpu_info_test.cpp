/*
 * Checks the exact report text for two set processor types, that the vendor code prints as a
 * signed number, and the shape of the report read from the machine running the test.
 */
#include "client/device/cpu_info.h"

#include <gtest/gtest.h>

namespace lanterna {
namespace {

// One type of a hybrid part; only purpose and core count vary, so two blocks differ in purpose,
// num_cores and num_logical (twice the cores).
CpuTypeText AlderLake(const char* purpose, int32_t cores) {
  CpuTypeText cpu;
  cpu.architecture = "x86";
  cpu.purpose = purpose;
  cpu.vendorStr = "GenuineIntel";
  cpu.vendor = 0;
  cpu.brandStr = "12th Gen Intel(R) Core(TM) i7-12700H";
  cpu.family = 6;
  cpu.model = 154;
  cpu.stepping = 3;
  cpu.extFamily = 6;
  cpu.extModel = 154;
  cpu.numCores = cores;
  cpu.numLogical = cores * 2;
  cpu.totalLogical = 20;
  cpu.affinityMask = "0000FFF";
  cpu.codename = "Alder Lake-P";
  return cpu;
}

TEST(CpuInfoTest, RendersEveryTypeThenOneProcessorIdLine) {
  std::string report;
  RenderCpuType(0, AlderLake("performance", 6), report);
  RenderCpuType(1, AlderLake("efficiency", 8), report);
  // EDX comes first in the line; each value keeps its leading zeros, as in 0x000906A3.
  RenderProcessorId(0xBFEBFBFF, 0x000906A3, report);
  EXPECT_EQ(report,
            "CPU Info for type #0\n"
            "  arch       : x86\n"
            "  purpose    : performance\n"
            "  vendor_str : GenuineIntel\n"
            "  vendor id  : 0\n"
            "  brand_str  : 12th Gen Intel(R) Core(TM) i7-12700H\n"
            "  family     : 6 (06h)\n"
            "  model      : 154 (9Ah)\n"
            "  stepping   : 3 (03h)\n"
            "  ext_family : 6 (06h)\n"
            "  ext_model  : 154 (9Ah)\n"
            "  num_cores  : 6\n"
            "  num_logical: 12\n"
            "  tot_logical: 20\n"
            "  affi_mask  : 0x0000FFF\n"
            "  code name  : Alder Lake-P\n"
            "CPU Info for type #1\n"
            "  arch       : x86\n"
            "  purpose    : efficiency\n"
            "  vendor_str : GenuineIntel\n"
            "  vendor id  : 0\n"
            "  brand_str  : 12th Gen Intel(R) Core(TM) i7-12700H\n"
            "  family     : 6 (06h)\n"
            "  model      : 154 (9Ah)\n"
            "  stepping   : 3 (03h)\n"
            "  ext_family : 6 (06h)\n"
            "  ext_model  : 154 (9Ah)\n"
            "  num_cores  : 8\n"
            "  num_logical: 16\n"
            "  tot_logical: 20\n"
            "  affi_mask  : 0x0000FFF\n"
            "  code name  : Alder Lake-P\n"
            "  ProcessorID: 0xBFEBFBFF-0x000906A3\n"
            "\n");
}

TEST(CpuInfoTest, VendorCodeIsSigned) {
  CpuTypeText cpu = AlderLake("general", 4);
  cpu.vendor = -1;
  std::string report;
  RenderCpuType(0, cpu, report);
  EXPECT_NE(report.find("  vendor id  : -1\n"), std::string::npos);
}

TEST(CpuInfoTest, CollectsThisMachine) {
  CpuInfo cpu;
  // Collect fails when libcpuid cannot read this processor, and then the test is skipped, not
  // failed.
  if (!cpu.Collect()) {
    GTEST_SKIP() << "libcpuid cannot read this processor";
  }
  const std::string& report = cpu.Report();
  EXPECT_EQ(report.rfind("CPU Info for type #0\n", 0), 0u);
  // The ProcessorID line is 38 characters: a 15-character label, two 10-character values, a dash
  // and two newlines, so it must close the report.
  EXPECT_EQ(report.find("  ProcessorID: 0x"), report.size() - 38) << report;
  EXPECT_TRUE(report.ends_with("\n\n"));
}

}  // namespace
}  // namespace lanterna
