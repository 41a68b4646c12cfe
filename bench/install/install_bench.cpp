// The installed-file check against a plain CRC pass, and the marker search.
//
// CheckFiles runs on every start of the installed client, so it is measured over a
// file set of the distributable's size (or a real staged tree: --tree=<dir>) and
// printed as a ratio to zlib's crc32 over the same bytes already in memory (goal:
// at most 1.1), and to the CRC the check itself uses (libdeflate's) over those bytes,
// which is what the check costs beyond the checksum. FindMarker reads the tail of the executable
// once (goal: under 1 ms).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "client/install/file_check.h"
#include "client/install/file_list.h"
#include "client/install/payload_archive.h"
#include "tools/pack/install_package.h"
#include "tools/pack/payload_writer.h"

namespace fs = std::filesystem;
using namespace lanterna;

namespace {

// The distributable's files with the sizes of a release build.
const std::pair<const char*, size_t> kShippedFiles[] = {
    {"Web/Webkit.so", 2200 << 10},    {"Web/extensions/WebkitExtension.so", 1200 << 10},
    {"Thunder/xldl.so", 3800 << 10},  {"Thunder/Sound/download-complete.wav", 200 << 10},
    {"Data/Resource.dat", 300 << 10}, {"Data/Option.json", 100},
    {"error.html", 2 << 10},
};

struct Setup {
  fs::path root;
  fs::path install;
  fs::path exe;
  std::vector<std::string> contents;  // every listed file's bytes, for the reference pass
  size_t totalBytes = 0;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Prepare(const fs::path& givenTree) {
  Setup& s = TheSetup();
  std::string pattern = (fs::temp_directory_path() / "lanterna-bench-XXXXXX").string();
  s.root = ::mkdtemp(pattern.data());
  s.install = givenTree.empty() ? s.root / "install" : givenTree;
  if (givenTree.empty()) {
    uint32_t state = 7;
    for (const auto& [name, size] : kShippedFiles) {
      std::string bytes(size, '\0');
      for (char& c : bytes)
        c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
      fs::create_directories((s.install / name).parent_path());
      std::ofstream(s.install / name, std::ios::binary) << bytes;
    }
  }
  // The archive carries only the list here: CheckFiles never opens Setup.zip.
  const std::vector<TreeFile> files = ListInstallTree(s.install, s.install / "Lanterna3");
  const FileList list = BuildFileList(files);
  for (const TreeFile& f : files) {
    if (f.name.find("Option.json") != std::string::npos)
      continue;  // never compared
    s.contents.push_back(ReadAll(f.path));
    s.totalBytes += s.contents.back().size();
  }
  // An executable of a realistic size with the archive appended.
  const std::string image(4 << 20, 'E');
  s.exe = s.root / "Lanterna3";
  std::ofstream(s.exe, std::ios::binary)
      << image << BuildPayload(image.size(), {{"Files.json", WriteFileList(list)}});
}

void BM_CheckFiles(benchmark::State& state) {
  Setup& s = TheSetup();
  PayloadArchive archive(s.exe);
  if (!archive.ReadTable(archive.FindMarker())) {
    state.SkipWithError("the payload cannot be read");
    return;
  }
  for (auto _ : state) {
    RepairList list;
    const FileCheck result = CheckFiles(archive, s.install, list);
    benchmark::DoNotOptimize(result);
    if (result != FileCheck::kIntact)
      state.SkipWithError("installed files do not match");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.totalBytes));
}
BENCHMARK(BM_CheckFiles)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_ZlibCrc32SameBytes(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    for (const std::string& bytes : s.contents) {
      benchmark::DoNotOptimize(
          crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.totalBytes));
}
BENCHMARK(BM_ZlibCrc32SameBytes)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_LibdeflateCrc32SameBytes(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    for (const std::string& bytes : s.contents) {
      benchmark::DoNotOptimize(libdeflate_crc32(0, bytes.data(), bytes.size()));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.totalBytes));
}
BENCHMARK(BM_LibdeflateCrc32SameBytes)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_FindMarker(benchmark::State& state) {
  PayloadArchive archive(TheSetup().exe);
  for (auto _ : state)
    benchmark::DoNotOptimize(archive.FindMarker());
}
BENCHMARK(BM_FindMarker)->Unit(benchmark::kMicrosecond);

void BM_ReadTableAndExtractList(benchmark::State& state) {
  for (auto _ : state) {
    PayloadArchive archive(TheSetup().exe);
    benchmark::DoNotOptimize(archive.ReadTable(archive.FindMarker()));
    std::string out;
    benchmark::DoNotOptimize(archive.ExtractEntry("Files.json", out));
  }
}
BENCHMARK(BM_ReadTableAndExtractList)->Unit(benchmark::kMicrosecond);

// Keeps each repetition's wall and CPU time per iteration (ns) for the summary,
// which takes their medians: the machine may be shared, so single runs say little.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        const double n = static_cast<double>(run.iterations);
        std::pair<std::vector<double>, std::vector<double>>& t = nanos_[run.run_name.function_name];
        t.first.push_back(run.real_accumulated_time * 1e9 / n);
        t.second.push_back(run.cpu_accumulated_time * 1e9 / n);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Median {wall, CPU}; zeros when the benchmark did not run.
  std::pair<double, double> Nanos(const std::string& name) {
    const auto it = nanos_.find(name);
    if (it == nanos_.end())
      return {};
    return {Median(it->second.first), Median(it->second.second)};
  }

 private:
  static double Median(std::vector<double>& t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }

  std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> nanos_;
};

}  // namespace

int main(int argc, char** argv) {
  fs::path tree;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--tree=", 7) == 0) {
      tree = argv[i] + 7;
    } else {
      args.push_back(argv[i]);
    }
  }
  // The repetitions of the check and of its reference run in a shuffled order, so
  // that other work on the machine weighs on both alike (a later flag overrides).
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Prepare(tree);
  std::printf("file set: %zu files, %.1f MiB\n", TheSetup().contents.size(),
              static_cast<double>(TheSetup().totalBytes) / (1 << 20));
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto check = reporter.Nanos("BM_CheckFiles");
  const auto crc = reporter.Nanos("BM_ZlibCrc32SameBytes");
  const auto fast = reporter.Nanos("BM_LibdeflateCrc32SameBytes");
  const auto marker = reporter.Nanos("BM_FindMarker");
  if (check.first > 0 && crc.first > 0) {
    std::printf(
        "CheckFiles / zlib crc32 over the same bytes in memory: %.2f wall, %.2f CPU "
        "(goal: at most 1.10)\n",
        check.first / crc.first, check.second / crc.second);
  }
  if (check.first > 0 && fast.first > 0) {
    std::printf(
        "CheckFiles / libdeflate crc32 (the check's own CRC) over the same bytes in memory: "
        "%.2f wall, %.2f CPU\n",
        check.first / fast.first, check.second / fast.second);
  }
  if (marker.first > 0) {
    std::printf("FindMarker: %.1f us wall, %.1f us CPU (goal: under 1000 us)\n", marker.first / 1e3,
                marker.second / 1e3);
  }
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(TheSetup().root, ec);
  return 0;
}
