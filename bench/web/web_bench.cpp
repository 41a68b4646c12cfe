// The web engine's two hot paths, each beside a reference in one run:
//  - frame copy of a 1280 x 800 view into the caller's buffer (wkePaint), against
//    a plain memcpy of the same 4 MB, and the "no new frame" case of wkePaint2;
//  - the bridge: a page calling a bound native function (page -> native -> page),
//    against the host reading a page property (native -> page -> native).
// Run under a display: dbus-run-session -- xvfb-run -a build/bench/web_bench
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engines/web/include/wke_api.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > end)
      return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

std::vector<Clock::time_point> g_pings;
bool g_done = false;

jsValue Ping(jsExecState es) {
  g_pings.push_back(Clock::now());
  return jsArg(es, 0);
}

jsValue Done(jsExecState) {
  g_done = true;
  return jsUndefined();
}

std::u16string Wide(const char* s) {
  std::u16string w;
  while (*s)
    w.push_back(static_cast<unsigned char>(*s++));
  return w;
}

}  // namespace

int main() {
  wkeInitialize();
  jsBindFunction("Ping", Ping, 1);
  jsBindFunction("Done", Done, 0);
  wkeWebView view = wkeCreateWebView();
  const int w = 1280, h = 800;
  wkeResize(view, w, h);
  std::u16string html = Wide(
      "<body style='margin:0;background:linear-gradient(#202126,#ff9966)'><h1>Frame</h1>"
      "<script>var x = 42;</script></body>");
  wkeLoadHTMLW(view, html.c_str());
  if (!RunUntil([&] { return wkeIsLoadingCompleted(view) != 0; })) {
    std::fprintf(stderr, "page did not load\n");
    return 1;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h), copy(pixels.size());
  RunUntil([&] { return false; }, 300);  // let the first frames settle

  const int frames = 200;
  std::vector<double> paint, memcopy, idle;
  for (int i = 0; i < frames; ++i) {
    auto t0 = Clock::now();
    wkePaint(view, pixels.data(), 0);
    auto t1 = Clock::now();
    std::memcpy(copy.data(), pixels.data(), pixels.size() * 4);
    auto t2 = Clock::now();
    wkePaint2(view, pixels.data(), 0);
    auto t3 = Clock::now();
    paint.push_back(Micros(t1 - t0));
    memcopy.push_back(Micros(t2 - t1));
    idle.push_back(Micros(t3 - t2));
  }
  double p = Median(paint), m = Median(memcopy), n = Median(idle);
  std::printf(
      "frame copy 1280x800   wkePaint %8.1f us | memcpy 4 MB %8.1f us | ratio %.2f | goal <= 200 "
      "us: %s\n",
      p, m, p / m, p <= 200 ? "met" : "MISSED");
  std::printf("no new frame          wkePaint2 %7.2f us\n", n);

  // page -> native -> page: intervals between successive calls of a tight loop.
  const int calls = 3000;
  std::u16string bridge = Wide("<script>for (var i = 0; i < 3000; i++) Ping(i); Done();</script>");
  g_pings.clear();
  g_done = false;
  wkeLoadHTMLW(view, bridge.c_str());
  if (!RunUntil([&] { return g_done; })) {
    std::fprintf(stderr, "bridge page did not finish\n");
    return 1;
  }
  std::vector<double> pageToNative;
  for (size_t i = 1; i < g_pings.size(); ++i)
    pageToNative.push_back(Micros(g_pings[i] - g_pings[i - 1]));

  // native -> page -> native: the host reading a page global.
  jsExecState es = wkeGlobalExec(view);
  jsValue global = jsGlobalObject(es);
  std::vector<double> nativeToPage;
  for (int i = 0; i < calls; ++i) {
    auto t0 = Clock::now();
    jsGet(es, global, "innerWidth");
    nativeToPage.push_back(Micros(Clock::now() - t0));
  }
  double a = Median(pageToNative), b = Median(nativeToPage);
  std::printf(
      "bridge round trip     page->native %6.1f us | native->page %6.1f us | ratio %.2f | goal <= "
      "100 us: %s\n",
      a, b, a / b, a <= 100 ? "met" : "MISSED");
  wkeDestroyWebView(view);
  wkeFinalize();
  return 0;
}
