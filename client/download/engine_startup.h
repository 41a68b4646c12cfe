// Start-up's download engine step and its tear-down counterpart.
#pragma once

#include <filesystem>

#include "client/download/down_wrapper.h"

namespace lanterna {

// What start-up shows in its message dialog when StartDownloadEngine fails
// (then it ends the process with exit code 1).
inline constexpr char kDownloadEngineFailedText[] =
    "更新引擎初始化失败\n请前往官方网站下载最新版本!";

// Loads "<exeDir>/Thunder/xldl.so" into engine and calls XL_Init. False when the
// library is missing, a function is missing (after the binding's own box) or
// XL_Init returns 0.
bool StartDownloadEngine(CDownWrapper& engine, const std::filesystem::path& exeDir);

// Tear-down: XL_UnInit when the engine is bound. The binding itself is deleted after.
void StopDownloadEngine(CDownWrapper& engine);

// The engine StartDownloadEngine started and StopDownloadEngine has not stopped
// yet (null otherwise): the main window's download list works through it.
CDownWrapper* StartedDownloadEngine();

}  // namespace lanterna
