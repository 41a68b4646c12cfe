// The running copy for the second-start test: claims the single-instance name
// (LANTERNA_INSTANCE_TAG from the environment), opens the main window, prints
// "ready", and prints "woken" and ends once a second start has brought the
// window to the front (minimised, then restored by timer 2).
//   wake_host <skins folder>
#include <cstdio>

#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/platform/single_instance.h"
#include "client/ui/frame_wnd.h"

namespace {

class HostFrame : public lanterna::CFrameWnd {
 protected:
  lanterna::LRESULT HandleCustomMessage(lanterna::UINT msg, lanterna::WPARAM wParam,
                                        lanterna::LPARAM lParam, bool& handled) override {
    if (msg == lanterna::WM_SYSCOMMAND && wParam == lanterna::SC_RESTORE) {
      std::printf("woken\n");
      std::fflush(stdout);
      DestroyWindow();
      handled = true;
      return 0;
    }
    return CFrameWnd::HandleCustomMessage(msg, wParam, lParam, handled);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !lanterna::InitUiKit(&argc, &argv))
    return 2;
  lanterna::CPaintManagerUI::SetResourcePath(argv[1]);
  if (lanterna::SingleInstance::Claim() != lanterna::SingleInstance::Outcome::kFirst)
    return 3;
  HostFrame frame;
  if (frame.CreateMainWindow() == 0)
    return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  frame.ShowModal();
  return 0;
}
