#include "client/platform/sound.h"

#include <canberra.h>

#include <mutex>
#include <system_error>

namespace lanterna {
namespace {

// One context for the process: it keeps the connection to the sound server.
ca_context* SharedContext() {
  static std::once_flag once;
  static ca_context* context = nullptr;
  std::call_once(once, [] {
    if (ca_context_create(&context) != CA_SUCCESS)
      context = nullptr;
  });
  return context;
}

}  // namespace

bool PlaySoundFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return false;
  if (ca_context* context = SharedContext()) {
    ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, file.c_str(), nullptr);
  }
  return true;
}

}  // namespace lanterna
