// Skin attribute values come from skin files: the parsers must take any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/kit/style.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace lanterna::kitstyle;
  (void)ParseColor(text);
  (void)ParseRect(text);
  (void)ParseSize(text);
  (void)ParseInt(text);
  (void)ParseBool(text);
  ImageSpec spec = ParseImageSpec(text);
  if (spec.file.size() > size)
    __builtin_trap();
  return 0;
}
