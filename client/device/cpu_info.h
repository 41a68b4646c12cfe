// The processor section of the machine string, from libcpuid.
#pragma once

#include <cstdint>
#include <string>

#include "client/device/identity_sources.h"

namespace lanterna {

// What libcpuid reports for one processor type, as it is written.
struct CpuTypeText {
  std::string architecture;
  std::string purpose;
  std::string vendorStr;
  int32_t vendor = 0;
  std::string brandStr;
  int32_t family = 0;
  int32_t model = 0;
  int32_t stepping = 0;
  int32_t extFamily = 0;
  int32_t extModel = 0;
  int32_t numCores = 0;
  int32_t numLogical = 0;
  int32_t totalLogical = 0;
  std::string affinityMask;
  std::string codename;
};

// The 16 lines of processor type number `index`.
void RenderCpuType(size_t index, const CpuTypeText& cpu, std::string& report);
// "  ProcessorID: 0xEDX-0xEAX" of CPUID leaf 1, then an empty line.
void RenderProcessorId(uint32_t leaf1Edx, uint32_t leaf1Eax, std::string& report);

class CpuInfo : public CpuSource {
 public:
  // Reads every logical processor through libcpuid; false with an empty
  // report when the raw data cannot be read or identified.
  [[nodiscard]] bool Collect() override;
  const std::string& Report() const override { return report_; }

 private:
  std::string report_;
};

}  // namespace lanterna
