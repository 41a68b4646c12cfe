// The client's side of the list benchmark, in a process of its own: the order
// files chooser starts one file (startdl against the store), the download list
// in the main window's skin polls the engine every 500 ms as the main window
// does, and the process ends when the file is complete.
// Usage: download_list_child <skins folder> <dist folder> <api host> <ca file>
//        <openid> <order sn> <file url> <folder> <name>
// Exits 0 when the file is complete, 1 when something failed. Prints
// "list-transfer-seconds <s>": from the list's AddDownload to the poll that
// showed the file complete, and "list-transfer-cpu-seconds <s>": the process's
// CPU time over that span.
#include <glib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "client/download/engine_startup.h"
#include "client/download/game_download.h"
#include "client/download/order_files.h"
#include "client/frames/testing/modal_driver.h"
#include "client/kit/button.h"
#include "client/kit/list.h"
#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/kit/window_impl_base.h"
#include "client/ui/frame_messages.h"

namespace lanterna {
namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The main window's part: the skin, the list as "DownloadFrame", timer 1.
class Host : public WindowImplBase {
 public:
  std::unique_ptr<CGameDownload> list;
  std::u16string key;  // the file to wait for
  int32_t state = 0;   // its last state
  GMainLoop* loop = nullptr;
  std::chrono::steady_clock::time_point added, done;  // task added; completion seen
  double addedCpu = 0, doneCpu = 0;                   // this process's CPU seconds then

 protected:
  std::string_view GetWindowClassName() const override { return "BenchMain"; }
  std::string GetSkinFile() override { return "ReleaseDlg.xml"; }
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, bool& handled) override {
    handled = false;
    if (msg == AddDownload && list) {
      handled = true;
      added = std::chrono::steady_clock::now();
      addedCpu = ProcessCpuSeconds();
      list->AddDownload(
          std::unique_ptr<DownloadRequest>(reinterpret_cast<DownloadRequest*>(wParam)));
    } else if (msg == WM_TIMER && wParam == 1 && list) {
      handled = true;
      list->PollTasks();
      state = list->TaskState(key).value_or(0);
      const bool over = state == kEngineTaskCompleted || state == kEngineTaskFailed ||
                        list->TaskCount() == 0;  // not listed at all
      if (over && loop != nullptr) {
        done = std::chrono::steady_clock::now();
        doneCpu = ProcessCpuSeconds();
        g_main_loop_quit(loop);
      }
    }
    return 0;
  }
  void OnFinalMessage(HWND) override {}
};

int Main(int argc, char** argv) {
  if (argc != 10 || !InitUiKit())
    return 1;
  CPaintManagerUI::SetResourcePath(argv[1]);
  CDownWrapper engine;
  if (!StartDownloadEngine(engine, argv[2]))
    return 1;
  Host host;
  if (host.Create(0, "main", WS_POPUP, 0, 0, 0, 1100, 700) == 0)
    return 1;
  DownloadListConfig config;
  config.exeDir = argv[2];
  const std::filesystem::path folder = argv[8];
  config.downloadDir = [folder] { return folder; };
  config.playSound = [](const std::filesystem::path&) {};
  host.list =
      std::make_unique<CGameDownload>(host.GetPaintManagerUI(), host.GetHWND(), &engine, config);
  host.AddVirtualWnd("DownloadFrame", host.list.get());
  host.key = Utf8ToWide(argv[9]);
  host.SetTimer(1, 500);

  OrderFilesSetup setup;
  setup.settings.apiHost = argv[3];
  setup.settings.caFile = argv[4];
  setup.client.openid = argv[5];
  setup.client.hwid = "0123456789abcdef0123456789abcdef";
  setup.target = host.GetHWND();
  const std::string name = argv[9];
  const std::string order = std::string(R"({"id":1,"order_sn":")") + argv[6] +
                            R"(","files":[{"name":"bench","url":")" + argv[7] + R"(","file":")" +
                            name + R"("}]})";
  frametest::ModalDriver steps(
      {{"list",
        [] {
          COrderFiles* c = COrderFiles::Current();
          return c != nullptr &&
                 dynamic_cast<CListUI*>(c->GetPaintManagerUI().FindControl("FileList"))
                         ->GetCount() > 0;
        },
        [] {
          CPaintManagerUI& pm = COrderFiles::Current()->GetPaintManagerUI();
          pm.SendNotify(pm.FindControl("CreateTask"), "click");
        }}},
      {frametest::OrderFilesChooser()});
  if (COrderFiles::Run(std::make_unique<COrderFiles>(order, setup), host.GetHWND()) != 1)
    return 1;
  // The main loop sleeps between events, as the client's does.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  host.loop = loop;
  g_main_loop_run(loop);
  host.loop = nullptr;
  g_main_loop_unref(loop);
  const int32_t state = host.state;
  // From the hand-over to the poll that showed the file complete.
  std::printf("list-transfer-seconds %.3f\n",
              std::chrono::duration<double>(host.done - host.added).count());
  // The process's CPU over the same span: the engine's work and the list's polling.
  std::printf("list-transfer-cpu-seconds %.3f\n", host.doneCpu - host.addedCpu);
  host.list->StopAll();
  host.DestroyWindow();
  StopDownloadEngine(engine);
  return state == kEngineTaskCompleted ? 0 : 1;
}

}  // namespace
}  // namespace lanterna

int main(int argc, char** argv) {
  return lanterna::Main(argc, argv);
}
