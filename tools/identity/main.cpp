// lanterna-identity
//   prints the machine string exactly as the client hashes it (with its
//   version suffix), then the device identifier and the "Verify" value.
// lanterna-identity --smbios FILE
//   renders the SMBIOS section of a raw table (the 8-byte header followed by
//   the structures) or of a binary dump that begins with an entry point.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "client/device/device_id.h"
#include "client/device/machine_string.h"
#include "client/device/smbios_entry_point.h"
#include "client/device/smbios_render.h"

namespace {

int Usage() {
  std::cerr << "usage: lanterna-identity [--smbios FILE]\n";
  return 2;
}

int RenderSmbiosFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "lanterna-identity: cannot read " << path << "\n";
    return 1;
  }
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  const auto raw = lanterna::RawTableFromFile(file);
  std::string report;
  if (!raw || !lanterna::RenderSmbios(raw->data(), raw->size(), report)) {
    std::cerr << "lanterna-identity: " << path << " holds no SMBIOS table of a supported version\n";
    return 1;
  }
  std::cout << report;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--smbios") {
    return RenderSmbiosFile(argv[2]);
  }
  if (argc != 1) {
    return Usage();
  }
  const std::string hardware = lanterna::HardwareString(lanterna::GetMachineString());
  std::cout << hardware << "\n"
            << lanterna::DeviceIdFromHardware(hardware) << "\n"
            << lanterna::VerifyChecksum(hardware) << "\n";
  return 0;
}
