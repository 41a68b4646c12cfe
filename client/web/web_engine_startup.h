// Start-up's web engine step and its tear-down counterpart.
#pragma once

#include <filesystem>

#include "client/platform/settings.h"
#include "client/web/wke_wrapper.h"

namespace lanterna {

// Loads "<exeDir>/Web/Webkit.so" into engine and calls wkeInitialize, then hands
// the engine the private certificate authority of settings (caFile) when one is
// set, and makes the settings' UI host the one origin whose pages the bridge
// answers (SetTrustedPageOrigin). False when the library is missing or lacks a function (after the
// binding's own box): start-up then ends with exit code 0 and no message of its own.
bool StartWebEngine(CWkeWrapper& engine, const std::filesystem::path& exeDir,
                    const Settings& settings);

// Tear-down: wkeFinalize when the engine is bound.
void StopWebEngine(CWkeWrapper& engine);

}  // namespace lanterna
