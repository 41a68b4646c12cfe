/*
 * Binds and initializes the engine, then sets the trusted page origin and, when a file is given, a
 * certificate authority limited to the UI host; stopping only finalizes.
 */
#include "client/web/web_engine_startup.h"

#include "client/web/page_origin.h"

namespace lanterna {

bool StartWebEngine(CWkeWrapper& engine, const std::filesystem::path& exeDir,
                    const Settings& settings) {
  // A library can load yet lack wkeInitialize, so both are checked.
  if (!engine.Load(exeDir) || !engine.wkeInitialize)
    return false;
  engine.wkeInitialize();
  SetTrustedPageOrigin(settings.uiHost);
  // The private authority counts for the store's pages only.
  if (!settings.caFile.empty())
    engine.wkeSetTrustedCertificateFile(settings.caFile.c_str(), settings.uiHost.c_str());
  return true;
}

void StopWebEngine(CWkeWrapper& engine) {
  engine.wkeFinalize();
}

}  // namespace lanterna
