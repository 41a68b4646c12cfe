// The four sources of the machine string, as the composition sees them. Each
// keeps a report: lines of narrow text, each ended by a single line feed.
#pragma once

#include <memory>
#include <string>

namespace lanterna {

class CpuSource {
 public:
  virtual ~CpuSource() = default;
  [[nodiscard]] virtual bool Collect() = 0;
  virtual const std::string& Report() const = 0;
};

// Every collection method starts by emptying the records and the report, and
// returns true when it rendered at least one adapter.
class NetAdapterSource {
 public:
  virtual ~NetAdapterSource() = default;
  virtual void Reset() = 0;
  [[nodiscard]] virtual bool CollectBySetupApi() = 0;
  [[nodiscard]] virtual bool CollectByWmi() = 0;
  [[nodiscard]] virtual bool CollectByClassKey() = 0;
  [[nodiscard]] virtual bool CollectByAdaptersInfo() = 0;
  [[nodiscard]] virtual bool CollectByAdaptersAddresses() = 0;
  virtual const std::string& Report() const = 0;
};

class DiskSource {
 public:
  virtual ~DiskSource() = default;
  virtual void Reset() = 0;
  [[nodiscard]] virtual bool CollectBySetupApi() = 0;
  [[nodiscard]] virtual bool CollectByWmi() = 0;
  virtual const std::string& Report() const = 0;
};

class SmbiosSource {
 public:
  virtual ~SmbiosSource() = default;
  virtual void Reset() = 0;
  virtual void Collect() = 0;
  virtual const std::string& Report() const = 0;
};

// Makes fresh sources for one composition.
class IdentitySources {
 public:
  virtual ~IdentitySources() = default;
  virtual std::unique_ptr<CpuSource> MakeCpu() = 0;
  virtual std::unique_ptr<NetAdapterSource> MakeNetAdapter() = 0;
  virtual std::unique_ptr<DiskSource> MakeDisk() = 0;
  virtual std::unique_ptr<SmbiosSource> MakeSmbios() = 0;
};

}  // namespace lanterna
