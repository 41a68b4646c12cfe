/*
 * Builds the processor report: Collect reads raw CPUID data for every logical processor through
 * libcpuid, identifies the processor types, copies each type's fields into a CpuTypeText and
 * appends its block with RenderCpuType, then ends with the leaf-1 line from RenderProcessorId.
 * CpuidData owns the two libcpuid structures, so every return frees them. The render functions
 * only append text, so they can be tested with set values.
 */
#include "client/device/cpu_info.h"

#include <libcpuid/libcpuid.h>

#include <cstdio>

namespace lanterna {
namespace {

// Decimal, then two-digit upper-case hex in parentheses: "6 (06h)".
std::string DecAndHex(int32_t value) {
  // 48 bytes hold the longest case, "-2147483648 (80000000h)"; the cast prints a negative value as
  // its 32-bit pattern, so -1 gives "-1 (FFFFFFFFh)".
  char text[48];
  std::snprintf(text, sizeof text, "%d (%02Xh)", value, static_cast<unsigned>(value));
  return text;
}

std::string Hex8(uint32_t value) {
  char text[16];
  // Always ten characters for any 32-bit value: "0x" and eight zero-padded digits, as in
  // 0x000906A3.
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Frees both libcpuid structures on every path.
struct CpuidData {
  cpu_raw_data_array_t raw{};
  system_id_t system{};
  bool haveRaw = false;
  bool haveSystem = false;
  ~CpuidData() {
    if (haveRaw) {
      cpuid_free_raw_data_array(&raw);
    }
    if (haveSystem) {
      cpuid_free_system_id(&system);
    }
  }
};

}  // namespace

void RenderCpuType(size_t index, const CpuTypeText& cpu, std::string& report) {
  report += "CPU Info for type #" + std::to_string(index) + "\n";
  report += "  arch       : " + cpu.architecture + "\n";
  report += "  purpose    : " + cpu.purpose + "\n";
  report += "  vendor_str : " + cpu.vendorStr + "\n";
  report += "  vendor id  : " + std::to_string(cpu.vendor) + "\n";
  report += "  brand_str  : " + cpu.brandStr + "\n";
  report += "  family     : " + DecAndHex(cpu.family) + "\n";
  report += "  model      : " + DecAndHex(cpu.model) + "\n";
  report += "  stepping   : " + DecAndHex(cpu.stepping) + "\n";
  report += "  ext_family : " + DecAndHex(cpu.extFamily) + "\n";
  report += "  ext_model  : " + DecAndHex(cpu.extModel) + "\n";
  report += "  num_cores  : " + std::to_string(cpu.numCores) + "\n";
  report += "  num_logical: " + std::to_string(cpu.numLogical) + "\n";
  report += "  tot_logical: " + std::to_string(cpu.totalLogical) + "\n";
  report += "  affi_mask  : 0x" + cpu.affinityMask + "\n";
  report += "  code name  : " + cpu.codename + "\n";
}

void RenderProcessorId(uint32_t leaf1Edx, uint32_t leaf1Eax, std::string& report) {
  report += "  ProcessorID: " + Hex8(leaf1Edx) + "-" + Hex8(leaf1Eax) + "\n\n";
}

bool CpuInfo::Collect() {
  // Cleared first so that a failed call leaves an empty report, not an earlier one.
  report_.clear();
  cpuid_set_warn_function(nullptr);
  cpuid_set_verbosiness_level(0);
  CpuidData data;
  // libcpuid may have allocated part of a structure before it fails, and
  // freeing a zeroed one is harmless: both are freed whatever the outcome.
  data.haveRaw = true;
  if (cpuid_get_all_raw_data(&data.raw) != 0) {
    return false;
  }
  data.haveSystem = true;
  if (cpu_identify_all(&data.raw, &data.system) != 0) {
    return false;
  }
  // Each processor type gets its own block, numbered from 0 in libcpuid's order.
  for (int i = 0; i < data.system.num_cpu_types; ++i) {
    cpu_id_t& id = data.system.cpu_types[i];
    CpuTypeText cpu;
    cpu.architecture = cpu_architecture_str(id.architecture);
    cpu.purpose = cpu_purpose_str(id.purpose);
    cpu.vendorStr = id.vendor_str;
    cpu.vendor = static_cast<int32_t>(id.vendor);
    cpu.brandStr = id.brand_str;
    cpu.family = id.family;
    cpu.model = id.model;
    cpu.stepping = id.stepping;
    cpu.extFamily = id.ext_family;
    cpu.extModel = id.ext_model;
    cpu.numCores = id.num_cores;
    cpu.numLogical = id.num_logical_cpus;
    cpu.totalLogical = id.total_logical_cpus;
    cpu.affinityMask = affinity_mask_str(&id.affinity_mask);
    cpu.codename = id.cpu_codename;
    RenderCpuType(static_cast<size_t>(i), cpu, report_);
  }
  uint32_t edx = 0;
  uint32_t eax = 0;
  // Without raw data for the first logical processor, the line is still written with both
  // registers as zero; basic_cpuid[1] holds leaf 1.
  if (data.raw.num_raw > 0 && data.raw.raw != nullptr) {
    edx = data.raw.raw[0].basic_cpuid[1][EDX];
    eax = data.raw.raw[0].basic_cpuid[1][EAX];
  }
  RenderProcessorId(edx, eax, report_);
  // Always true here, since the ProcessorID line has just been appended.
  return !report_.empty();
}

}  // namespace lanterna
