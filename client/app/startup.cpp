#include "client/app/startup.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "client/app/app_context.h"
#include "client/app/engines.h"
#include "client/app/identity.h"
#include "client/app/load_settings.h"
#include "client/app/loading_dialog.h"
#include "client/download/engine_startup.h"
#include "client/install/installer.h"
#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/platform/log.h"
#include "client/platform/paths.h"
#include "client/platform/single_instance.h"
#include "client/ui/frame_wnd.h"
#include "client/ui/message_dlg.h"
#include "client/web/web_engine_startup.h"

namespace lanterna {
namespace {

CDownWrapper* g_downloadEngine = nullptr;

// The application object from its creation to tear-down, on every way out.
class AppScope {
 public:
  explicit AppScope(std::unique_ptr<AppContext> app) : app_(std::move(app)) { SetApp(app_.get()); }
  ~AppScope() { SetApp(nullptr); }
  AppScope(const AppScope&) = delete;
  AppScope& operator=(const AppScope&) = delete;
  AppContext& operator*() const { return *app_; }
  AppContext* operator->() const { return app_.get(); }

 private:
  std::unique_ptr<AppContext> app_;
};

// The engine bindings from the identity step to tear-down: finalised when they
// were started, then deleted, on every way out (before the application object).
class EngineScope {
 public:
  EngineScope() {
    g_wkeWrapper = &web_;
    g_downloadEngine = &download_;
  }
  ~EngineScope() {
    if (webStarted_)
      StopWebEngine(web_);
    if (downloadStarted_)
      StopDownloadEngine(download_);
    g_wkeWrapper = nullptr;
    g_downloadEngine = nullptr;
  }
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

  bool StartWeb(const std::filesystem::path& exeDir, const Settings& settings) {
    webStarted_ = StartWebEngine(web_, exeDir, settings);
    return webStarted_;
  }
  bool StartDownload(const std::filesystem::path& exeDir) {
    downloadStarted_ = StartDownloadEngine(download_, exeDir);
    return downloadStarted_;
  }

 private:
  CWkeWrapper web_;
  CDownWrapper download_;
  bool webStarted_ = false;
  bool downloadStarted_ = false;
};

struct ReleaseInstanceFirst {
  ReleaseInstanceFirst() = default;
  ~ReleaseInstanceFirst() { SingleInstance::Release(); }
  ReleaseInstanceFirst(const ReleaseInstanceFirst&) = delete;
  ReleaseInstanceFirst& operator=(const ReleaseInstanceFirst&) = delete;
};

}  // namespace

CDownWrapper* DownloadEngine() {
  return g_downloadEngine;
}

std::optional<int> RunInitStep(AppContext& app, const LoadingOptions& options) {
  switch (RunLoading(app, LoadingArgument(LoadMethod::kInit), 0, options)) {
    case LoadingOutcome::kDone:
      return std::nullopt;
    case LoadingOutcome::kAccountBlocked:
      return kExitOk;
    case LoadingOutcome::kFailed:
      break;
  }
  return kExitLoading;
}

namespace {

// Opens the log for this run and writes the exit code into it on the way out.
class LogScope {
 public:
  LogScope() {
    if (!OpenLog(LogOptionsFromEnvironment()))
      std::fprintf(stderr, "Lanterna3: the log file %s cannot be opened\n",
                   DefaultLogFile().c_str());
  }
  ~LogScope() { CloseLog(); }
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

  int Exit(int code) {
    LogInfo("exit code " + std::to_string(code));
    return code;
  }
};

int RunClientRoad(int argc, char** argv);

}  // namespace

int RunClient(int argc, char** argv) {
  LogScope log;
  LogInfo("Lanterna3 starts");
  return log.Exit(RunClientRoad(argc, argv));
}

namespace {

int RunClientRoad(int argc, char** argv) {
  // A copy already runs: it has been sent the wake; this one ends quietly.
  if (SingleInstance::Claim() == SingleInstance::Outcome::kAnotherRuns)
    return kExitOk;

  AppScope app(
      std::make_unique<AppContext>(WideArgs(argc, argv), Settings::Load(InstallDir() / "Data")));
  if (int code = InitIdentity(*app); code != 0)
    return code;
  LogInfo("device " + RedactSecret(app->client->hwid) + ", build " +
          std::to_string(app->client->buildStamp) + ", channel " + app->client->channel);
  EngineScope engines;
  // Declared after the engines so that it goes first: whichever way the road
  // ends from here, the single-instance name is given up before tear-down
  // starts, and a new start meanwhile is a normal start.
  ReleaseInstanceFirst releaseFirst;
  const ClientInfo& client = *app->client;

  if (!InitUiKit(&argc, &argv)) {
    std::fprintf(stderr, "Lanterna3: no display can be opened\n");
    return kExitNoDisplay;
  }
  CPaintManagerUI::SetInstancePath(client.exeDir);

  // Installs and relaunches (ending this process), or checks and repairs the
  // installed files and opens the skin archive. The installing copy gives up the
  // single-instance name right before it starts the installed one.
  VerifyInstallation(client, app->settings, [] { SingleInstance::Release(); });

  // A missing web engine ends quietly (its binding has said what is wrong).
  if (!engines.StartWeb(client.exeDir, app->settings))
    return kExitOk;
  if (!engines.StartDownload(client.exeDir)) {
    ShowMessageDlg(0, std::string_view(kDownloadEngineFailedText));
    return kExitEngine;
  }

  if (auto code = RunInitStep(*app))
    return *code;
  if (!LoadSettings(*app))
    return kExitOk;

  {
    // The store's pages refresh orders and membership through the loading dialog.
    SetLoadingRunner(&RunLoadingDialog);
    CFrameWnd frame;
    if (frame.CreateMainWindow() != 0)
      frame.ShowModal();
  }
  // Tear-down: the scopes finalise the engines, then delete the bindings and the
  // application object.
  return kExitOk;
}

}  // namespace

}  // namespace lanterna
