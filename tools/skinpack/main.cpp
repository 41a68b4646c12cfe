// lanterna-skinpack SRC_DIR OUT_FILE --password P
// Packs the skins and images of SRC_DIR into the encrypted skin archive OUT_FILE.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/skinpack/skinpack.h"

int main(int argc, char** argv) {
  std::string source;
  std::string output;
  std::string password;
  bool havePassword = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A "--password" with no value after it is taken as a positional argument instead.
    if (arg == "--password" && i + 1 < argc) {
      password = argv[++i];
      havePassword = true;
    } else if (source.empty()) {
      source = argv[i];
    } else if (output.empty()) {
      output = argv[i];
    } else {
      // A third positional argument clears source so that the usage check below rejects the call.
      source.clear();
      break;
    }
  }
  if (source.empty() || output.empty() || !havePassword) {
    std::fprintf(stderr, "usage: lanterna-skinpack SRC_DIR OUT_FILE --password PASSWORD\n");
    return 2;
  }
  std::string error;
  // Exit codes: 2 for bad arguments, 1 when packing fails, 0 on success.
  if (!lanterna::skinpack::PackSkins(source, output, password, &error)) {
    std::fprintf(stderr, "lanterna-skinpack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
