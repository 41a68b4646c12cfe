// Start-up up to its loading step, for the exit test: claims the
// single-instance name (LANTERNA_INSTANCE_TAG from the environment), runs the
// init step against the API host of the settings (LANTERNA_API_HOST,
// LANTERNA_CA_FILE) under a manual clock, prints "loading" once the dialog is
// up, waits for a line on stdin, moves time past the dialog's 30 seconds and
// ends the way the client does: the name is given up first, and the process
// ends with start-up's exit code (the worker pool is joined on the way out).
//   init_exit_probe <skins folder>
#include <chrono>
#include <cstdio>
#include <optional>

#include "client/app/app_context.h"
#include "client/app/startup.h"
#include "client/kit/clock.h"
#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/platform/paths.h"
#include "client/platform/single_instance.h"

int main(int argc, char** argv) {
  using namespace lanterna;
  if (argc != 2 || !InitUiKit(&argc, &argv))
    return 64;
  CPaintManagerUI::SetResourcePath(argv[1]);
  if (SingleInstance::Claim() != SingleInstance::Outcome::kFirst)
    return 65;
  AppContext app({u"Lanterna3"}, Settings::Load(InstallDir() / "Data"));
  app.client->hwid = "0123456789abcdef0123456789abcdef";
  std::optional<int> code;
  {
    kit::ManualClock clock;
    PostToUiThread([&] {
      std::printf("loading\n");
      std::fflush(stdout);
      char line[16];
      (void)std::fgets(line, sizeof(line), stdin);
      clock.Advance(std::chrono::seconds(CLoadingDlg::kTimeoutSeconds + 1));
    });
    code = RunInitStep(app);
  }
  SingleInstance::Release();
  return code.value_or(kExitOk);
}
