#include "client/device/machine_string.h"

namespace lanterna {

std::string GetMachineString(IdentitySources& sources) {
  std::unique_ptr<CpuSource> cpu = sources.MakeCpu();
  // A processor that cannot be read leaves its section empty, in its place.
  (void)cpu->Collect();

  // Later methods run only when the earlier ones listed no adapter.
  std::unique_ptr<NetAdapterSource> net = sources.MakeNetAdapter();
  net->Reset();
  (void)(net->CollectBySetupApi() || net->CollectByWmi() || net->CollectByClassKey() ||
         net->CollectByAdaptersInfo() || net->CollectByAdaptersAddresses());

  std::unique_ptr<DiskSource> disk = sources.MakeDisk();
  disk->Reset();
  (void)(disk->CollectBySetupApi() || disk->CollectByWmi());

  std::unique_ptr<SmbiosSource> smbios = sources.MakeSmbios();
  smbios->Reset();
  smbios->Collect();

  // An empty section still contributes its line feed, so sections keep
  // their positions.
  std::string machine;
  for (const std::string* report :
       {&cpu->Report(), &net->Report(), &disk->Report(), &smbios->Report()}) {
    machine += *report;
    machine += '\n';
  }
  return machine;
}

}  // namespace lanterna
