#include "client/app/startup.h"

#include <cstdio>
#include <memory>

#include "client/app/app_context.h"
#include "client/app/identity.h"
#include "client/app/load_settings.h"
#if LANTERNA_HAVE_INSTALL
#include "client/install/installer.h"
#endif
#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/platform/paths.h"
#include "client/platform/single_instance.h"
#include "client/ui/frame_wnd.h"

namespace lanterna {
namespace {

// Deletes the application object at tear-down and on every early return.
class AppScope {
 public:
  explicit AppScope(std::unique_ptr<AppContext> app) : app_(std::move(app)) { SetApp(app_.get()); }
  ~AppScope() { SetApp(nullptr); }
  AppScope(const AppScope&) = delete;
  AppScope& operator=(const AppScope&) = delete;
  AppContext& operator*() const { return *app_; }

 private:
  std::unique_ptr<AppContext> app_;
};

}  // namespace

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

int RunClient(int argc, char** argv) {
  // A copy already runs: it has been sent the wake; this one ends quietly.
  if (SingleInstance::Claim() == SingleInstance::Outcome::kAnotherRuns)
    return kExitOk;

  AppScope app(
      std::make_unique<AppContext>(WideArgs(argc, argv), Settings::Load(InstallDir() / "Data")));

  if (int code = InitIdentity(*app); code != 0)
    return code;

  if (!InitUiKit(&argc, &argv)) {
    std::fprintf(stderr, "Lanterna3: no display can be opened\n");
    return kExitIdentity;
  }
  CPaintManagerUI::SetInstancePath((*app).client->exeDir);

  // Installs and relaunches (ending this process), or checks and repairs the
  // installed files and opens the skin archive. The installing copy gives up the
  // single-instance name right before it starts the installed one.
#if LANTERNA_HAVE_INSTALL
  VerifyInstallation(*(*app).client, (*app).settings, [] { SingleInstance::Release(); });
#else
  // TODO(install): the installation check runs here once client/install is built.
#endif

  // TODO(web engine): load Web/Webkit.so and call wkeInitialize here; a missing
  // library or entry ends start-up with 0 (tear-down first).
  // TODO(download engine): load Thunder/xldl.so and call XL_Init here; failure shows
  // "更新引擎初始化失败\n请前往官方网站下载最新版本!" and ends with 1.

  if (auto code = RunInitStep(*app))
    return *code;

  if (!LoadSettings(*app))
    return kExitOk;

  {
    CFrameWnd frame;
    if (frame.CreateMainWindow() != 0)
      frame.ShowModal();
  }

  // Tear-down: the engines are finalised here once their steps exist.
  return kExitOk;
}

}  // namespace lanterna
