// Random raw tables through the parser and the renderer: no read may leave
// the buffer, whatever the header, lengths and string sets claim.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/device/smbios_entry_point.h"
#include "client/device/smbios_parser.h"
#include "client/device/smbios_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so the sanitizer sees any read past the end.
  std::vector<uint8_t> raw(data, data + size);
  std::string report;
  lanterna::RenderSmbios(raw.data(), raw.size(), report);

  lanterna::SmbiosParser parser(raw.data(), raw.size());
  for (int i = 0; i < 4096 && parser.Next(); ++i) {
    for (uint8_t n = 0; n < 8; ++n) {
      (void)parser.String(n);
    }
    (void)parser.Word(0xFF);
  }
  if (auto table = lanterna::RawTableFromFile(raw)) {
    lanterna::RenderSmbios(table->data(), table->size(), report);
  }
  return 0;
}
