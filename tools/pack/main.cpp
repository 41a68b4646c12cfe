// lanterna-pack: makes the one-file distributable of the client.
//
//   lanterna-pack --executable <client> --tree <install tree> --output <file>
//
// Lists every file of the install tree (except the client itself) in "Files.json",
// zips them into "Setup.zip" and appends both, scrambled, with their directory and
// header to a copy of the executable. When nothing changed since the last run (same
// files, sizes and times, same tool, the output as it was written), the output is
// left as it is.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "client/platform/paths.h"
#include "tools/pack/install_package.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(
      stderr, "usage: lanterna-pack --executable <client> --tree <install tree> --output <file>\n");
  return 2;
}

std::string Fingerprint(const fs::path& path) {
  const auto time = fs::last_write_time(path).time_since_epoch().count();
  return path.string() + '\t' + std::to_string(fs::file_size(path)) + '\t' + std::to_string(time) +
         '\n';
}

// What the output was made from: every input file with its size and time, and the tool.
std::string InputsFingerprint(const fs::path& executable, const fs::path& tree) {
  std::string out = Fingerprint(lanterna::ExecutablePath()) + Fingerprint(executable);
  for (const lanterna::TreeFile& file : lanterna::ListInstallTree(tree, executable)) {
    out += Fingerprint(file.path);
  }
  return out;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  fs::path executable, tree, output;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--executable") == 0) {
      executable = argv[i + 1];
    } else if (std::strcmp(argv[i], "--tree") == 0) {
      tree = argv[i + 1];
    } else if (std::strcmp(argv[i], "--output") == 0) {
      output = argv[i + 1];
    } else {
      return Usage();
    }
  }
  if (argc % 2 == 0 || executable.empty() || tree.empty() || output.empty())
    return Usage();

  try {
    const fs::path stamp = fs::path(output) += ".inputs";
    const std::string fingerprint = InputsFingerprint(executable, tree);
    if (fs::exists(output) && ReadText(stamp) == fingerprint + Fingerprint(output)) {
      std::printf("lanterna-pack: %s is up to date\n", output.c_str());
      return 0;
    }
    const lanterna::PackSummary summary = lanterna::WritePackage(executable, tree, output);
    std::ofstream(stamp, std::ios::binary | std::ios::trunc) << fingerprint + Fingerprint(output);
    std::printf("lanterna-pack: %zu files packed into %s (%llu bytes)\n", summary.fileCount,
                output.c_str(), static_cast<unsigned long long>(summary.outputSize));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lanterna-pack: %s\n", e.what());
    return 1;
  }
}
