// A stand-in for the client in the end-to-end install tests. Started like the
// client, it claims the single instance, runs only the install step and appends
// what it saw to $LANTERNA_PROBE_LOG, one line per event:
//   start <TAB> pid <TAB> argv joined by " " <TAB> working folder
//   claimed <TAB> pid                      (it holds the single instance)
//   another-copy-runs <TAB> pid
//   verified <TAB> pid <TAB> skin archive handed to the kit
// With LANTERNA_PROBE_LINGER set, a copy that relaunched stays alive until the
// new copy has claimed the single instance or given up, so the hand-over is
// tested while both processes exist.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "client/install/installer.h"
#include "client/kit/paint_manager.h"
#include "client/platform/paths.h"
#include "client/platform/settings.h"
#include "client/platform/single_instance.h"

namespace {

const std::string kPid = std::to_string(::getpid());

void Log(const std::string& line) {
  if (const char* path = std::getenv("LANTERNA_PROBE_LOG")) {
    std::ofstream(path, std::ios::app | std::ios::binary) << line << '\n';
  }
}

bool AnotherCopyAnswered() {
  const char* path = std::getenv("LANTERNA_PROBE_LOG");
  std::ifstream in(path ? path : "");
  std::string line;
  while (std::getline(in, line)) {
    const bool answer =
        line.rfind("claimed\t", 0) == 0 || line.rfind("another-copy-runs\t", 0) == 0;
    if (answer && line.substr(line.find('\t') + 1) != kPid)
      return true;
  }
  return false;
}

void LingerAfterRelaunch() {
  for (int i = 0; i < 500 && !AnotherCopyAnswered(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string args;
  for (int i = 0; i < argc; ++i)
    args += (i ? " " : "") + std::string(argv[i]);
  std::error_code ec;
  Log("start\t" + kPid + "\t" + args + "\t" + std::filesystem::current_path(ec).string());

  if (lanterna::SingleInstance::Claim() == lanterna::SingleInstance::Outcome::kAnotherRuns) {
    Log("another-copy-runs\t" + kPid);
    return 0;
  }
  Log("claimed\t" + kPid);
  lanterna::ClientInfo client;
  const std::filesystem::path exe = lanterna::ExecutablePath();
  client.exeDir = exe.parent_path().string();
  client.exeName = exe.filename().string();
  const lanterna::Settings settings = lanterna::Settings::Load(lanterna::InstallDir() / "Data");
  lanterna::VerifyInstallation(client, settings, [] {
    lanterna::SingleInstance::Release();
    if (std::getenv("LANTERNA_PROBE_LINGER"))
      std::atexit(LingerAfterRelaunch);
  });
  Log("verified\t" + kPid + "\t" + lanterna::CPaintManagerUI::GetResourceZip().string());
  return 0;
}
