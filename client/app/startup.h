// The client from its first instruction to its exit code: single instance,
// application object, identity, installation check, engines, loading
// sequence, settings, main window, tear-down. Every failure on the way ends
// the process with a fixed code:
//   0  another copy runs (it has been woken), normal end, web engine missing,
//      installed and relaunched, no download folder or settings file, blocked account
//   1  machine string empty; download engine cannot be loaded or initialised
//   2  the loading sequence failed or timed out
//   4..8  installation check (client/install)
//   9  no display can be opened
#pragma once

#include <optional>

#include "client/app/loading_dialog.h"

namespace lanterna {

class AppContext;

inline constexpr int kExitOk = 0;
inline constexpr int kExitIdentity = 1;
inline constexpr int kExitEngine = 1;
inline constexpr int kExitLoading = 2;
inline constexpr int kExitNoDisplay = 9;

// The loading step of start-up: the init call behind the loading dialog, with
// no parent. Nothing when start-up goes on; otherwise the exit code (2 when it
// failed or timed out, 0 for a blocked account).
std::optional<int> RunInitStep(AppContext& app, const LoadingOptions& options = {});

// The whole road; returns the process exit code.
int RunClient(int argc, char** argv);

}  // namespace lanterna
