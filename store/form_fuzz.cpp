// Form reading on arbitrary text: never crashes, and whatever it reads survives
// being written out and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using lanterna::store::Form;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto form = Form::Parse(text, &error);
  if (!form) {
    if (error.empty())
      std::abort();
    return 0;
  }
  std::string written;
  for (const auto& [key, value] : form->Pairs()) {
    if (!written.empty())
      written += '&';
    written += lanterna::store::PercentEncode(key) + "=" + lanterna::store::PercentEncode(value);
  }
  const auto again = Form::Parse(written, &error);
  if (!again || again->Pairs() != form->Pairs())
    std::abort();
  return 0;
}
