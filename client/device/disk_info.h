// The disk section of the machine string: fixed disks on internal storage
// buses with model, serial number and firmware revision, sorted by number.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/device/identity_sources.h"
#include "client/device/wmi.h"

namespace lanterna {

struct DiskRecord {
  uint32_t number = 0;
  std::string model;
  std::string serial;
  std::string firmware;
};

// The platform's disk enumeration: one record per disk that passed the
// storage-descriptor rules (accepted bus, serial number present), strings
// cleaned. nullopt when the enumeration itself cannot start.
class DiskBackend {
 public:
  virtual ~DiskBackend() = default;
  [[nodiscard]] virtual std::optional<std::vector<DiskRecord>> ReadDisks() = 0;
};

class DiskInfo : public DiskSource {
 public:
  DiskInfo(std::unique_ptr<DiskBackend> backend, WmiProvider& wmi);

  void Reset() override;
  [[nodiscard]] bool CollectBySetupApi() override;
  [[nodiscard]] bool CollectByWmi() override;
  const std::string& Report() const override { return report_; }

  void AddRecord(DiskRecord record) { records_.push_back(std::move(record)); }
  // Drops records without a model, sorts by number (stable) and renders them.
  void Finish();

 private:
  std::unique_ptr<DiskBackend> backend_;
  WmiProvider& wmi_;
  std::vector<DiskRecord> records_;
  std::string report_;
};

// Unsigned decimal the way strtoul reads it: leading white space skipped,
// digits up to the first non-digit; no leading digit gives 0.
uint32_t ParseUnsignedText(const std::string& text);

}  // namespace lanterna
