// Downloads one large file from the demo store's file host on loopback with the
// engine (in its own process, as the client would) and with `curl -o`, side by
// side, and prints throughput, CPU time and peak memory with their ratios.
//
// It runs twice: into a RAM file system, where only the downloaders differ, and
// into the temporary folder on disk, where the engine also syncs the finished
// file (curl does not; "curl+sync" adds an fdatasync of curl's file for a fair
// comparison of wall time).
// Usage: download_bench [size in MiB, default 2048] [rounds, default 2]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/testing/demo_store.h"

namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

struct Run {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;  // user + system of the downloading process
  double userSeconds = 0;
  double peakMiB = 0;  // its peak resident set
};

double ToSeconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

Run RunProcess(const std::vector<std::string>& args, const std::string& env = {}) {
  std::vector<char*> argv;
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!env.empty())
      putenv(const_cast<char*>(env.c_str()));
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.userSeconds = ToSeconds(usage.ru_utime);
  run.cpuSeconds = run.userSeconds + ToSeconds(usage.ru_stime);
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

double CpuSecondsOfThisProcess() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return ToSeconds(usage.ru_utime) + ToSeconds(usage.ru_stime);
}

// Syncs curl's file from this process; adds the time and CPU to the run.
void AddSync(const fs::path& file, Run* run) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = CpuSecondsOfThisProcess();
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd >= 0) {
    fdatasync(fd);
    close(fd);
  }
  run->seconds += Seconds(std::chrono::steady_clock::now() - start).count();
  run->cpuSeconds += CpuSecondsOfThisProcess() - cpu;
}

void Print(const char* who, const Run& r, double mib) {
  std::printf("  %-10s %s %8.1f MiB/s %7.2f s  CPU %6.2f s (user %5.2f s)  peak RSS %5.1f MiB\n",
              who, r.ok ? "ok    " : "FAILED", mib / r.seconds, r.seconds, r.cpuSeconds,
              r.userSeconds, r.peakMiB);
}

// Runs the rounds into folder; false when a download failed.
bool Compare(lanterna::DemoStore& store, const fs::path& folder, long long mib, int rounds,
             bool withSync) {
  const fs::path dir = folder / ("download_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string name = "bench.bin";
  const fs::path file = dir / name;
  const std::string url = store.TestFileUrl(mib << 20, name);
  const double size = static_cast<double>(mib);
  std::printf("== %lld MiB over HTTPS on loopback into %s\n", mib, folder.c_str());
  Run engineTotal, curlTotal, curlSyncTotal;  // sums over the rounds: ratios pair like with like
  bool ok = true;
  for (int round = 1; round <= rounds && ok; ++round) {
    fs::remove(file);
    const Run engine = RunProcess({XLDL_CHILD_PATH, url, dir.string(), name, "-1"},
                                  "LANTERNA_CA_FILE=" + store.CaFile());
    fs::remove(file);
    const Run curl =
        RunProcess({"/usr/bin/curl", "-sS", "--cacert", store.CaFile(), "-o", file.string(), url});
    Run curlSync = curl;
    if (withSync)
      AddSync(file, &curlSync);
    fs::remove(file);
    std::printf("round %d\n", round);
    Print("engine", engine, size);
    Print("curl -o", curl, size);
    if (withSync)
      Print("curl+sync", curlSync, size);
    ok = engine.ok && curl.ok;
    engineTotal.seconds += engine.seconds;
    engineTotal.cpuSeconds += engine.cpuSeconds;
    engineTotal.peakMiB = std::max(engineTotal.peakMiB, engine.peakMiB);
    curlTotal.seconds += curl.seconds;
    curlTotal.cpuSeconds += curl.cpuSeconds;
    curlSyncTotal.seconds += curlSync.seconds;
    curlSyncTotal.cpuSeconds += curlSync.cpuSeconds;
  }
  fs::remove_all(dir);
  if (!ok)
    return false;
  std::printf("over %d rounds: throughput engine/curl %.2fx (goal >= 1.00)", rounds,
              curlTotal.seconds / engineTotal.seconds);
  if (withSync) {
    std::printf(", engine/(curl+sync) %.2fx, CPU engine/(curl+sync) %.2fx",
                curlSyncTotal.seconds / engineTotal.seconds,
                engineTotal.cpuSeconds / curlSyncTotal.cpuSeconds);
  }
  std::printf(", CPU engine/curl %.2fx (goal <= 1.00), engine peak RSS %.1f MiB (goal <= 16)\n",
              engineTotal.cpuSeconds / curlTotal.cpuSeconds, engineTotal.peakMiB);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const long long mib = argc > 1 ? std::atoll(argv[1]) : 2048;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  auto store = lanterna::DemoStore::Start();
  // The engine trusts the store's CA only for the configured hosts.
  setenv("LANTERNA_FILELIST_HOST", store->BaseUrl().c_str(), 1);
  bool ok = true;
  if (fs::is_directory("/dev/shm"))
    ok = Compare(*store, "/dev/shm", mib, rounds, false);
  ok = Compare(*store, fs::temp_directory_path(), mib, rounds, true) && ok;
  return ok ? 0 : 1;
}
