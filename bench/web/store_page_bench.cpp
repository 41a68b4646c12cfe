// The main window's store view against a bare WebKitGTK window (a GtkWindow
// holding a WebKitWebView that trusts the same private authority), both on the
// demo store's "/game/" page, in one run:
//  - time from creating the window to the page having loaded, a few rounds each
//    in turn, medians and their ratio (goal <= 1.6 with the loading page's hold),
//    with the main window's steps (window made, loading page loaded); each window
//    is opened after the machine has been quiet for a moment;
//  - CPU of this process and its WebKit child processes (from /proc) over 10 s
//    of idling on the loaded page, three rounds each in turn, medians (goal for
//    the main window <= 1.2 of the bare window's, and <= 2 % of one core);
//  - memory: PSS summed over each process tree (the program and its WebKit
//    processes, the store excepted), idle on the loaded page, of the client's main
//    window, of WebKitGTK's MiniBrowser and of a bare window, each a program of
//    its own started in turn (goal <= 0.6 of MiniBrowser), with the private pages
//    alone and where the client's bytes go (mappings by kind).
// Run under a display: dbus-run-session -- xvfb-run -a build/bench/store_page_bench
// [start|cpu|memory]
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/web/main_window_bench.h"

namespace lanterna {
namespace {

using Clock = std::chrono::steady_clock;
using bench::BenchFrame;

constexpr int kRounds = 5;
constexpr int kIdleSeconds = 10;
constexpr int kCpuRounds = 3;               // idle CPU rounds per window, in turn
constexpr int kLoadingPageHoldMs = 500;     // the loading page's own wait before it moves on
constexpr int kSettleMs = 1500;             // quiet before each timed window
constexpr int kMemoryIdleSeconds = 5;       // idle on the loaded page before memory is read
constexpr int kMiniBrowserLoadSeconds = 8;  // MiniBrowser says nothing when it has loaded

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

// The processes of the system: parent, name, CPU ticks.
struct Proc {
  pid_t parent;
  std::string name;
  unsigned long long ticks;
};

std::map<pid_t, Proc> ReadProcesses() {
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
  return procs;
}

// `root` and its descendants, the store excepted.
std::set<pid_t> ProcessTree(const std::map<pid_t, Proc>& procs, pid_t root) {
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, proc] : procs) {
      if (!tree.count(pid) && tree.count(proc.parent) && proc.name != "lanterna-store") {
        tree.insert(pid);
        grew = true;
      }
    }
  }
  return tree;
}

// CPU time (seconds) of this process and of its descendants (WebKit's
// processes; the store excepted).
struct CpuSeconds {
  double self = 0;
  double children = 0;
};

CpuSeconds ProcessTreeCpuSeconds() {
  const std::map<pid_t, Proc> procs = ReadProcesses();
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  CpuSeconds cpu;
  for (pid_t pid : ProcessTree(procs, getpid())) {
    if (auto it = procs.find(pid); it != procs.end())
      (pid == getpid() ? cpu.self : cpu.children) += static_cast<double>(it->second.ticks) * tick;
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

// Medians over rounds: the whole tree's, and the process's and its children's
// each on its own.
struct CpuFigures {
  explicit CpuFigures(const std::vector<CpuSeconds>& rounds) {
    std::vector<double> totals, selves, children;
    for (const CpuSeconds& r : rounds) {
      totals.push_back(r.self + r.children);
      selves.push_back(r.self);
      children.push_back(r.children);
    }
    total = Median(totals);
    self = Median(selves);
    this->children = Median(children);
  }
  double total = 0;
  double self = 0;
  double children = 0;
};

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg has them.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// What a mapping of /proc/<pid>/smaps holds.
std::string MappingKind(const std::string& name, const std::string& perms) {
  auto endsWith = [&](const char* tail) {
    const size_t n = std::strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  if (name == "[heap]")
    return "heap";
  if (name.rfind("[stack", 0) == 0)
    return "stacks";
  if (name.empty() || name.rfind("[anon", 0) == 0)
    return perms.find('x') != std::string::npos ? "anon executable (JIT)" : "anon";
  if (name.rfind("/memfd:", 0) == 0 || name.rfind("/dev/shm", 0) == 0 ||
      name.rfind("/SYSV", 0) == 0)
    return "shared memory (frame buffers)";
  if (name.rfind("/dev/dri", 0) == 0)
    return "GPU";
  if (endsWith(".ttf") || endsWith(".otf") || endsWith(".ttc") ||
      name.find("/fonts/") != std::string::npos)
    return "fonts";
  if (name.find(".so") != std::string::npos)
    return "libraries";
  if (name[0] == '[')
    return "other";
  return "other files";
}

// PSS in kB of a process tree: per process and per kind of mapping.
struct TreeMemory {
  long totalKb = 0;
  long privateKb = 0;  // pages no process outside the tree shares (USS)
  std::vector<std::pair<std::string, long>> processes;
  std::map<std::string, long> kinds;
};

TreeMemory ProcessTreePss(pid_t root) {
  const std::map<pid_t, Proc> procs = ReadProcesses();
  TreeMemory memory;
  for (pid_t pid : ProcessTree(procs, root)) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, kind;
    long processKb = 0;
    while (std::getline(smaps, line)) {
      // A mapping's header: address perms offset dev inode [name].
      if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
          line.find('-') < line.find(' ')) {
        std::istringstream fields(line);
        std::string range, perms, offset, dev, inode, name;
        fields >> range >> perms >> offset >> dev >> inode;
        std::getline(fields >> std::ws, name);
        kind = MappingKind(name, perms);
      } else if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0) {
        memory.privateKb += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
      } else if (line.rfind("Pss:", 0) == 0) {
        const long kb = std::strtol(line.c_str() + 4, nullptr, 10);
        processKb += kb;
        memory.kinds[kind] += kb;
      }
    }
    auto it = procs.find(pid);
    memory.processes.emplace_back(it != procs.end() ? it->second.name : "?", processKb);
    memory.totalKb += processKb;
  }
  return memory;
}

double Mb(long kb) {
  return static_cast<double>(kb) / 1024.0;
}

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

// Runs the main loop until the parent closes this program's standard input.
void IdleUntilStdinCloses() {
  bool closed = false;
  const guint watch = g_unix_fd_add(
      STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint fd, GIOCondition, gpointer flag) -> gboolean {
        char buffer[64];
        if (read(fd, buffer, sizeof buffer) > 0)
          return G_SOURCE_CONTINUE;
        *static_cast<bool*>(flag) = true;
        WakeWaiting();
        return G_SOURCE_REMOVE;
      },
      &closed);
  if (!RunLoopUntil([&] { return closed; }, 300000))
    g_source_remove(watch);
}

// "--idle-main": the main window on the store page of a store of its own.
int IdleMain() {
  auto session = bench::BringUpStoreSession();
  if (!session)
    return 1;
  BenchFrame frame(session->GameUrl() + "?_=");
  frame.onFinish = WakeWaiting;
  if (frame.CreateMainWindow() == 0 ||
      !RunLoopUntil([&] { return frame.loaded || frame.failed; }) || frame.failed)
    return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  IdleUntilStdinCloses();
  frame.DestroyWindow();
  return 0;
}

// "--idle-bare <address> <authority file>": a bare window (WebKit's default
// context, as a browser has) on the address.
int IdleBare(const char* url, const char* caFile) {
  if (!gtk_init_check(nullptr, nullptr))
    return 1;
  GTlsDatabase* trusted = g_tls_file_database_new(caFile, nullptr);
  if (trusted == nullptr)
    return 1;
  {
    BareWindow bare(webkit_web_context_get_default(), trusted, url);
    if (!RunLoopUntil([&] { return bare.loaded || bare.failed; }) || bare.failed)
      return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    IdleUntilStdinCloses();
  }
  g_object_unref(trusted);
  return 0;
}

// A program started for the memory figure: its standard input and output are
// pipes; it ends when its input closes (and is killed if it has not after 10 s).
class Program {
 public:
  explicit Program(const std::vector<std::string>& argv, char** envp) {
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, args.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, &in_, &out_, nullptr, &error)) {
      std::fprintf(stderr, "cannot start %s: %s\n", argv[0].c_str(), error->message);
      g_clear_error(&error);
      pid_ = 0;
    }
  }
  ~Program() {
    if (pid_ <= 0)
      return;
    close(in_);
    close(out_);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_)
        return;
      usleep(100 * 1000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t Pid() const { return pid_; }

  // Waits (bounded) for the program's "ready" line.
  bool WaitReady(int timeoutMs) {
    std::string text;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid_ > 0 && text.find("ready") == std::string::npos && Clock::now() < end) {
      pollfd p{out_, POLLIN, 0};
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (poll(&p, 1, static_cast<int>(left) + 1) <= 0)
        continue;
      char buffer[256];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0)
        return false;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text.find("ready") != std::string::npos;
  }

 private:
  GPid pid_ = 0;
  int in_ = -1;
  int out_ = -1;
};

// The installed WebKitGTK's MiniBrowser, or "" when there is none.
std::string FindMiniBrowser() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib",
                          "/usr/libexec", "/usr/lib64"}) {
    const std::filesystem::path path = std::filesystem::path(dir) / "webkit2gtk-4.1/MiniBrowser";
    if (access(path.c_str(), X_OK) == 0)
      return path.string();
  }
  return {};
}

// Idle PSS of a program's tree, kinds of mappings included; total 0 when it failed.
TreeMemory IdleMemory(Program& program, int readyTimeoutMs) {
  if (program.Pid() <= 0)
    return {};
  if (readyTimeoutMs > 0 && !program.WaitReady(readyTimeoutMs))
    return {};
  if (readyTimeoutMs <= 0)
    usleep(static_cast<useconds_t>(-readyTimeoutMs) * 1000);
  sleep(kMemoryIdleSeconds);
  return ProcessTreePss(program.Pid());
}

void PrintTree(const char* label, const TreeMemory& memory) {
  std::printf("  %-15s %7.1f MB (private %.1f MB):", label, Mb(memory.totalKb),
              Mb(memory.privateKb));
  for (const auto& [name, kb] : memory.processes)
    std::printf(" %s %.1f", name.c_str(), Mb(kb));
  std::printf("\n");
}

void PrintKinds(const char* label, const TreeMemory& memory) {
  std::vector<std::pair<long, std::string>> kinds;
  for (const auto& [kind, kb] : memory.kinds)
    kinds.emplace_back(kb, kind);
  std::sort(kinds.rbegin(), kinds.rend());
  std::printf("  %s by kind:", label);
  for (const auto& [kb, kind] : kinds)
    std::printf(" %s %.1f;", kind.c_str(), Mb(kb));
  std::printf(" MB\n");
}

// The client's main window, MiniBrowser and a bare window in turn, each idle
// on the store page.
// The environment the programs start in: this one, less what the engine module
// set in it for WebKit's processes (the references run as they would alone).
std::vector<std::string> g_engineSetVariables;

int MeasureMemory(const std::string& url, const std::string& caFile) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  gchar** envp = g_get_environ();
  for (const std::string& name : g_engineSetVariables)
    envp = g_environ_unsetenv(envp, name.c_str());
  TreeMemory client, mini, bare;
  {
    Program program({self, "--idle-main"}, envp);
    client = IdleMemory(program, 60000);
  }
  const std::string miniBrowser = FindMiniBrowser();
  if (!miniBrowser.empty()) {
    Program program({miniBrowser, "--ignore-tls-errors", url}, envp);
    mini = IdleMemory(program, -kMiniBrowserLoadSeconds * 1000);
  }
  {
    Program program({self, "--idle-bare", url, caFile}, envp);
    bare = IdleMemory(program, 60000);
  }
  g_strfreev(envp);
  if (client.totalKb == 0 || bare.totalKb == 0) {
    std::fprintf(stderr, "memory: a program did not load the store page\n");
    return 1;
  }
  const TreeMemory& reference = mini.totalKb > 0 ? mini : bare;
  const double ratio = static_cast<double>(client.totalKb) / static_cast<double>(reference.totalKb);
  std::printf(
      "memory, idle on store page (PSS of each process tree, %d s after load)\n"
      "  main window %7.1f MB | %s %7.1f MB | ratio %.2f | goal <= 0.6: %s\n",
      kMemoryIdleSeconds, Mb(client.totalKb), mini.totalKb > 0 ? "MiniBrowser" : "bare WebKitGTK",
      Mb(reference.totalKb), ratio, ratio <= 0.6 ? "met" : "MISSED");
  // Shared library pages count in PSS split among every process mapping them,
  // other programs on the machine included: private pages are the steadier figure.
  std::printf("  private pages only: main window %7.1f MB | %7.1f MB | ratio %.2f\n",
              Mb(client.privateKb), Mb(reference.privateKb),
              static_cast<double>(client.privateKb) / static_cast<double>(reference.privateKb));
  std::printf("  against a bare WebKitGTK window (software compositing) %7.1f MB: ratio %.2f\n",
              Mb(bare.totalKb),
              static_cast<double>(client.totalKb) / static_cast<double>(bare.totalKb));
  PrintTree("main window", client);
  if (mini.totalKb > 0)
    PrintTree("MiniBrowser", mini);
  PrintTree("bare window", bare);
  PrintKinds("main window", client);
  if (mini.totalKb > 0)
    PrintKinds("MiniBrowser", mini);
  PrintKinds("bare window", bare);
  return 0;
}

// part: "start", "cpu" or "memory" runs that figure alone; empty runs all.
int Run(const std::string& part) {
  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER"}) {
    if (getenv(name) == nullptr)
      g_engineSetVariables.push_back(name);
  }
  auto session = bench::BringUpStoreSession();
  if (!session)
    return 1;
  const Settings& settings = session->GetSettings();
  const std::string game = session->GameUrl();

  WebKitWebContext* bareContext = webkit_web_context_new_ephemeral();
  GTlsDatabase* trusted = g_tls_file_database_new(settings.caFile.c_str(), nullptr);
  if (trusted == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", settings.caFile.c_str());
    return 1;
  }

  // The main window's steps: window made, loading page loaded (its hold starts).
  std::vector<double> createdMs, holdMs;
  auto openMain = [&] {
    const auto t0 = Clock::now();
    auto frame = std::make_unique<BenchFrame>(game + "?_=");
    frame->onFinish = WakeWaiting;
    const bool created = frame->CreateMainWindow() != 0;
    createdMs.push_back(Millis(Clock::now() - t0));
    if (!created)
      return std::unique_ptr<BenchFrame>();
    frame->Await("about:");
    RunLoopUntil([&] { return frame->loaded || frame->failed; });
    holdMs.push_back(Millis(Clock::now() - t0));
    frame->Await(game + "?_=");
    if (!RunLoopUntil([&] { return frame->loaded || frame->failed; }) || frame->failed)
      return std::unique_ptr<BenchFrame>();
    return frame;
  };
  auto openBare = [&] {
    auto bare = std::make_unique<BareWindow>(bareContext, trusted, game);
    if (!RunLoopUntil([&] { return bare->loaded || bare->failed; }) || bare->failed)
      return std::unique_ptr<BareWindow>();
    return bare;
  };

  if (part.empty() || part == "start") {
    std::vector<double> mainMs, bareMs;
    for (int round = 0; round < kRounds; ++round) {
      // Each window starts on a quiet machine: what the last one left running
      // (its WebKit processes end a moment after it) has settled.
      RunLoopFor(kSettleMs);
      auto t0 = Clock::now();
      auto frame = openMain();
      mainMs.push_back(Millis(Clock::now() - t0));
      if (!frame) {
        std::fprintf(stderr, "main window: the game page did not load\n%s\n",
                     session->Store().Output().c_str());
        return 1;
      }
      frame->DestroyWindow();
      frame.reset();  // its controls, the store view among them, go with it
      RunLoopFor(kSettleMs);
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
        "start to store page   main window %7.1f ms | bare WebKitGTK %7.1f ms | ratio %.2f | goal "
        "<= "
        "1.6: %s\n",
        m, b, m / b, m / b <= 1.6 ? "met" : "MISSED");
    std::printf(
        "  without the loading page's %d ms hold: main window %7.1f ms | ratio %.2f (%d rounds "
        "each)\n",
        kLoadingPageHoldMs, m - kLoadingPageHoldMs, (m - kLoadingPageHoldMs) / b, kRounds);
    std::printf(
        "  main window steps (medians): window made %.1f ms, loading page loaded %.1f ms; rounds "
        "main",
        Median(createdMs), Median(holdMs));
    for (double ms : mainMs)
      std::printf(" %.0f", ms);
    std::printf(" | bare");
    for (double ms : bareMs)
      std::printf(" %.0f", ms);
    std::printf(" ms\n");
  }

  if (part.empty() || part == "cpu") {
    // Rounds alternate between the two windows, each opened on a quiet machine,
    // so load from elsewhere falls on both sides alike.
    std::vector<CpuSeconds> mainRounds, bareRounds;
    const std::string loadBefore = LoadAverage();
    for (int round = 0; round < kCpuRounds; ++round) {
      RunLoopFor(kSettleMs);
      {
        auto frame = openMain();
        if (!frame)
          return 1;
        mainRounds.push_back(IdleCpuPercent());
        frame->DestroyWindow();
      }
      RunLoopFor(kSettleMs);
      {
        auto bare = openBare();
        if (!bare)
          return 1;
        bareRounds.push_back(IdleCpuPercent());
      }
    }
    const CpuFigures mainCpu(mainRounds), bareCpu(bareRounds);
    const double ratio = mainCpu.total / bareCpu.total;
    std::printf(
        "idle on store page    main window %5.2f %% | bare WebKitGTK %5.2f %% of one core, "
        "medians of %d rounds of %d s | ratio %.2f | goal <= 1.2: %s | <= 2 %% of one core: %s\n",
        mainCpu.total, bareCpu.total, kCpuRounds, kIdleSeconds, ratio,
        ratio <= 1.2 ? "met" : "MISSED", mainCpu.total <= 2.0 ? "met" : "MISSED");
    std::printf(
        "  of which this process %5.2f %% | %5.2f %%, WebKit's processes %5.2f %% | %5.2f %%\n",
        mainCpu.self, bareCpu.self, mainCpu.children, bareCpu.children);
    std::printf("  rounds (%%): main");
    for (const CpuSeconds& r : mainRounds)
      std::printf(" %.2f", r.self + r.children);
    std::printf(" | bare");
    for (const CpuSeconds& r : bareRounds)
      std::printf(" %.2f", r.self + r.children);
    std::printf("; load average before %s, after %s\n", loadBefore.c_str(), LoadAverage().c_str());
  }

  int result = 0;
  if (part.empty() || part == "memory")
    result = MeasureMemory(game, settings.caFile);
  g_object_unref(trusted);
  g_object_unref(bareContext);
  return result;
}

}  // namespace
}  // namespace lanterna

int main(int argc, char** argv) {
  // The programs the memory figure starts.
  if (argc == 2 && std::strcmp(argv[1], "--idle-main") == 0)
    return lanterna::IdleMain();
  if (argc == 4 && std::strcmp(argv[1], "--idle-bare") == 0)
    return lanterna::IdleBare(argv[2], argv[3]);
  return lanterna::Run(argc == 2 ? argv[1] : "");
}
