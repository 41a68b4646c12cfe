// A page's read of a published object's property in the main window's store
// view on the demo store: WkeGlobal.BuildVersion (the object's native getter,
// one round trip from the page to the client) against a read of a plain
// property of a page object (reference) and a call of the bound function
// "CallNative" (the engine's bare round trip), in one run. Each figure is the
// median over 31 batches of 500 reads timed in the page. Goal: the native
// getter's median at most 100 us.
// Run under a display: dbus-run-session -- xvfb-run -a build/bench/bridge_read_bench
#include <glib.h>

#include <cstdio>
#include <string>

#include "bench/web/main_window_bench.h"
#include "client/platform/testing/main_loop.h"
#include "client/web/wke_webkit_ui.h"

namespace {

using namespace lanterna;
using lanterna::testing::RunUntil;

// The median of per-read times (microseconds) of `expression`, timed in the page.
double MedianMicros(CWkeWrapper& engine, wkeWebView view, const std::string& expression) {
  const std::string script =
      "(function () { var samples = [], sink;"
      " for (var b = 0; b < 31; ++b) { var t = performance.now();"
      " for (var i = 0; i < 500; ++i) sink = " +
      expression +
      ";"
      " samples.push((performance.now() - t) * 1000 / 500); }"
      " samples.sort(function (a, b) { return a - b; });"
      " return String(samples[15]); })()";
  jsExecState es = engine.wkeGlobalExec(view);
  const jsValue value = engine.jsEval(es, script.c_str());
  return engine.jsIsString(value) ? std::stod(engine.jsToTempString(es, value)) : -1;
}

}  // namespace

int main() {
  auto session = bench::BringUpStoreSession();
  if (!session)
    return 1;
  bench::BenchFrame frame;
  if (frame.CreateMainWindow() == 0 || frame.StoreView() == nullptr) {
    std::fprintf(stderr, "main window not created\n");
    return 1;
  }
  // The store's help page: the objects are published, nothing else runs.
  RunUntil([] { return false; }, 2000);
  const std::string target = session->Store().BaseUrl() + "/usage/";
  frame.Await(target);
  frame.StoreView()->LoadUrl(Utf8ToWide(target));
  if (!RunUntil([&] { return frame.loaded; }, 30000)) {
    std::fprintf(stderr, "the page did not load\n%s\n", session->Store().Output().c_str());
    return 1;
  }
  CWkeWrapper& engine = *g_wkeWrapper;
  const wkeWebView view = frame.StoreView()->GetWebView();
  MedianMicros(engine, view, "WkeGlobal.BuildVersion");  // warm-up
  const double plain = MedianMicros(engine, view, "location.protocol");
  const double getter = MedianMicros(engine, view, "WkeGlobal.BuildVersion");
  const double bound = MedianMicros(engine, view, "CallNative('name', 'parameter')");
  std::printf("bridge read (median per read, page-timed)\n");
  std::printf("  plain page property       %9.2f us (reference)\n", plain);
  std::printf("  CallNative round trip     %9.2f us\n", bound);
  std::printf("  WkeGlobal.BuildVersion    %9.2f us  goal <= 100 us: %s\n", getter,
              getter >= 0 && getter <= 100 ? "met" : "NOT met");
  if (bound > 0)
    std::printf("  native getter / CallNative %8.2f\n", getter / bound);
  frame.DestroyWindow();
  return 0;
}
