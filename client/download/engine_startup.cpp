/*
 * Binds and initialises the download engine and records which binding was started, in an atomic
 * pointer that the main window reads. The engine is recorded only after XL_Init returns nonzero.
 * StopDownloadEngine clears the record only for that same engine, but it calls XL_UnInit on any
 * bound engine.
 */
#include "client/download/engine_startup.h"

#include <atomic>

namespace lanterna {
namespace {

std::atomic<CDownWrapper*> g_started{nullptr};

}  // namespace

bool StartDownloadEngine(CDownWrapper& engine, const std::filesystem::path& exeDir) {
  if (!engine.Load(exeDir) || !engine.XL_Init)
    return false;
  if (engine.XL_Init() == 0)
    return false;
  g_started = &engine;
  return true;
}

void StopDownloadEngine(CDownWrapper& engine) {
  if (g_started == &engine)
    g_started = nullptr;
  if (engine.XL_UnInit)
    engine.XL_UnInit();
}

CDownWrapper* StartedDownloadEngine() {
  return g_started;
}

}  // namespace lanterna
