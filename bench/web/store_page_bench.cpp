// The main window's store view against a bare WebKitGTK window (a GtkWindow
// holding a WebKitWebView that trusts the same private authority), both on the
// demo store's "/game/" page, in one run:
//  - time from creating the window to the page having loaded, a few rounds each
//    in turn, medians and their ratio (goal <= 1.3);
//  - CPU of this process and its WebKit child processes (from /proc) over 10 s
//    of idling on the loaded page (goal for the main window <= 2 % of one core).
// Run under a display: dbus-run-session -- xvfb-run -a build/bench/store_page_bench
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/platform/text.h"
#include "client/ui/frame_wnd.h"
#include "client/ui/testing/store_session.h"

namespace lanterna {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kIdleSeconds = 10;
constexpr int kLoadingPageHoldMs = 500;  // the loading page's own wait before it moves on

double Millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The loop RunLoopUntil is running; the windows' callbacks wake it.
GMainLoop* g_waiting = nullptr;

void WakeWaiting() {
  if (g_waiting != nullptr)
    g_main_loop_quit(g_waiting);
}

// Runs the main loop until a callback makes `done` true or the bound passes.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  g_waiting = loop;
  while (!done() && Clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    uitest::RunLoopWithin(loop, static_cast<int>(left.count()) + 1);
  }
  g_waiting = nullptr;
  g_main_loop_unref(loop);
  return done();
}

// Lets the main loop run for the given time without polling.
void RunLoopFor(int ms) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  uitest::RunLoopWithin(loop, ms);
  g_main_loop_unref(loop);
}

// CPU time (seconds) of this process and of its descendants (WebKit's
// processes; the store excepted).
struct CpuSeconds {
  double self = 0;
  double children = 0;
};

CpuSeconds ProcessTreeCpuSeconds() {
  struct Proc {
    pid_t parent;
    std::string name;
    unsigned long long ticks;
  };
  std::map<pid_t, Proc> procs;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line))
      continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field)
      fields.push_back(field);
    if (fields.size() < 13)
      continue;
    // After the name: state(0) ppid(1) ... utime(11) stime(12).
    procs[std::stoi(name)] = {std::stoi(fields[1]), line.substr(open + 1, close - open - 1),
                              std::stoull(fields[11]) + std::stoull(fields[12])};
  }
  std::set<pid_t> tree{getpid()};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, proc] : procs) {
      if (!tree.count(pid) && tree.count(proc.parent) && proc.name != "lanterna-store") {
        tree.insert(pid);
        grew = true;
      }
    }
  }
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  CpuSeconds cpu;
  for (pid_t pid : tree) {
    if (procs.count(pid))
      (pid == getpid() ? cpu.self : cpu.children) += static_cast<double>(procs[pid].ticks) * tick;
  }
  return cpu;
}

// Percent of one core used by the process tree while the loop idles.
CpuSeconds IdleCpuPercent() {
  RunLoopFor(1000);  // the page's first frames settle
  const CpuSeconds before = ProcessTreeCpuSeconds();
  const auto t0 = Clock::now();
  RunLoopFor(kIdleSeconds * 1000);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const CpuSeconds after = ProcessTreeCpuSeconds();
  return {100.0 * (after.self - before.self) / wall,
          100.0 * (after.children - before.children) / wall};
}

// The client's main window; notes when the game page has loaded.
class BenchFrame : public CFrameWnd {
 public:
  explicit BenchFrame(std::string game) : game_(std::move(game)) {}
  bool loaded = false;
  bool failed = false;

 protected:
  void OnLoadingFinish(CWkeWebkitUI*, const wkeWChar* url, wkeLoadingResult result,
                       const wkeWChar*) override {
    if (WideToUtf8(url).rfind(game_ + "?_=", 0) != 0)
      return;
    (result == WKE_LOADING_SUCCEEDED ? loaded : failed) = true;
    WakeWaiting();
  }
  // Nobody is signed in, so the store front asks for a sign-in: the user declines,
  // as the reference window has no sign-in to show.
  int RunLoginFrame() override { return 0; }

 private:
  std::string game_;
};

// The reference: a plain window with a web view of its own (ephemeral) context.
// A certificate that fails the system's check is accepted for its host when its
// chain verifies against the private authority, and the address loads again.
class BareWindow {
 public:
  BareWindow(WebKitWebContext* context, GTlsDatabase* trusted, const std::string& url)
      : context_(context), trusted_(trusted) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1000, 640);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    // Composited by software as the engine's views are: on a display without a
    // GPU (Xvfb) the default policy renders through a GL emulation instead.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors), this);
    gtk_widget_show_all(window_);
    webkit_web_view_load_uri(view_, url.c_str());
  }
  ~BareWindow() { gtk_widget_destroy(window_); }
  BareWindow(const BareWindow&) = delete;
  BareWindow& operator=(const BareWindow&) = delete;

  bool loaded = false;
  bool failed = false;

 private:
  // The failed load that a certificate retry follows is not reported.
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* w = static_cast<BareWindow*>(self);
    if (event == WEBKIT_LOAD_STARTED)
      w->retrying_ = false;
    if (event == WEBKIT_LOAD_FINISHED && !w->retrying_ && !w->failed) {
      w->loaded = true;
      WakeWaiting();
    }
  }
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
    auto* w = static_cast<BareWindow*>(self);
    if (!w->retrying_) {
      w->failed = true;
      WakeWaiting();
    }
    return FALSE;
  }
  static gboolean Retry(gpointer self) {
    auto* w = static_cast<BareWindow*>(self);
    webkit_web_view_load_uri(w->view_, w->retryUri_.c_str());
    return G_SOURCE_REMOVE;
  }
  static gboolean OnTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate* certificate,
                              GTlsCertificateFlags, gpointer self) {
    auto* w = static_cast<BareWindow*>(self);
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
      return FALSE;
    const char* host = g_uri_get_host(parsed);
    const int port = g_uri_get_port(parsed);
    GSocketConnectable* identity =
        g_network_address_new(host, static_cast<guint16>(port > 0 ? port : 443));
    const GTlsCertificateFlags flags = g_tls_database_verify_chain(
        w->trusted_, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
        G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    g_object_unref(identity);
    const bool ok = flags == 0;
    if (ok) {
      webkit_web_context_allow_tls_certificate_for_host(w->context_, certificate, host);
      w->retrying_ = true;
      w->retryUri_ = uri;
      g_idle_add(Retry, w);
    }
    g_uri_unref(parsed);
    return ok;
  }

  WebKitWebContext* context_;
  GTlsDatabase* trusted_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool retrying_ = false;
  std::string retryUri_;
};

int Run() {
  if (!InitUiKit()) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  CPaintManagerUI::SetResourcePath(LANTERNA_SKINS_DIR);
  uitest::StoreSession session(LANTERNA_DIST_DIR);
  if (!session.Started()) {
    std::fprintf(stderr, "web engine did not start\n");
    return 1;
  }
  const Settings& settings = session.GetSettings();
  const std::string game = session.GameUrl();

  WebKitWebContext* bareContext = webkit_web_context_new_ephemeral();
  GTlsDatabase* trusted = g_tls_file_database_new(settings.caFile.c_str(), nullptr);
  if (trusted == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", settings.caFile.c_str());
    return 1;
  }

  auto openMain = [&] {
    auto frame = std::make_unique<BenchFrame>(game);
    if (frame->CreateMainWindow() == 0 ||
        !RunLoopUntil([&] { return frame->loaded || frame->failed; }) || frame->failed)
      return std::unique_ptr<BenchFrame>();
    return frame;
  };
  auto openBare = [&] {
    auto bare = std::make_unique<BareWindow>(bareContext, trusted, game);
    if (!RunLoopUntil([&] { return bare->loaded || bare->failed; }) || bare->failed)
      return std::unique_ptr<BareWindow>();
    return bare;
  };

  std::vector<double> mainMs, bareMs;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = Clock::now();
    auto frame = openMain();
    mainMs.push_back(Millis(Clock::now() - t0));
    if (!frame) {
      std::fprintf(stderr, "main window: the game page did not load\n%s\n",
                   session.Store().Output().c_str());
      return 1;
    }
    frame->DestroyWindow();
    t0 = Clock::now();
    auto bare = openBare();
    bareMs.push_back(Millis(Clock::now() - t0));
    if (!bare) {
      std::fprintf(stderr, "bare window: the game page did not load\n");
      return 1;
    }
  }
  const double m = Median(mainMs), b = Median(bareMs);
  std::printf(
      "start to store page   main window %7.1f ms | bare WebKitGTK %7.1f ms | ratio %.2f | goal <= "
      "1.3: %s\n",
      m, b, m / b, m / b <= 1.3 ? "met" : "MISSED");
  std::printf(
      "  without the loading page's %d ms hold: main window %7.1f ms | ratio %.2f (%d rounds "
      "each)\n",
      kLoadingPageHoldMs, m - kLoadingPageHoldMs, (m - kLoadingPageHoldMs) / b, kRounds);

  CpuSeconds mainCpu, bareCpu;
  {
    auto frame = openMain();
    if (!frame)
      return 1;
    mainCpu = IdleCpuPercent();
    frame->DestroyWindow();
  }
  {
    auto bare = openBare();
    if (!bare)
      return 1;
    bareCpu = IdleCpuPercent();
  }
  const double mainTotal = mainCpu.self + mainCpu.children;
  const double bareTotal = bareCpu.self + bareCpu.children;
  std::printf(
      "idle on store page    main window %5.2f %% | bare WebKitGTK %5.2f %% of one core over %d s "
      "| "
      "ratio %.2f | goal <= 2 %%: %s\n",
      mainTotal, bareTotal, kIdleSeconds, mainTotal / bareTotal,
      mainTotal <= 2.0 ? "met" : "MISSED");
  std::printf(
      "  of which this process %5.2f %% | %5.2f %%, WebKit's processes %5.2f %% | %5.2f %%\n",
      mainCpu.self, bareCpu.self, mainCpu.children, bareCpu.children);

  g_object_unref(trusted);
  g_object_unref(bareContext);
  return 0;
}

}  // namespace
}  // namespace lanterna

int main() {
  return lanterna::Run();
}
