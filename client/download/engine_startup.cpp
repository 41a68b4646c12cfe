#include "client/download/engine_startup.h"

namespace lanterna {

bool StartDownloadEngine(CDownWrapper& engine, const std::filesystem::path& exeDir) {
  if (!engine.Load(exeDir) || !engine.XL_Init)
    return false;
  return engine.XL_Init() != 0;
}

void StopDownloadEngine(CDownWrapper& engine) {
  if (engine.XL_UnInit)
    engine.XL_UnInit();
}

}  // namespace lanterna
