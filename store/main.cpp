// lanterna-store: the demo store the client talks to by default. An HTTPS server
// on 127.0.0.1 with the JSON service, the file host and the store's pages.
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "client/platform/paths.h"
#include "client/platform/settings.h"
#include "store/certificates.h"
#include "store/shutdown_flag.h"
#include "store/store_context.h"

#ifndef LANTERNA_STORE_PAGES_DIR
// When the build does not define the folder, the fallback pages path is empty.
#define LANTERNA_STORE_PAGES_DIR ""
#endif

namespace {

using namespace lanterna::store;

struct Options {
  std::filesystem::path dataDir = lanterna::DemoStoreDefaultDataDir();
  std::filesystem::path pagesDir;
  int port = lanterna::kDemoStoreDefaultPort;
  bool testSwitches = false;
};

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: lanterna-store [--data DIR] [--port N] [--pages DIR] [--test-switches]\n"
               "  --data DIR        data folder (CA, certificates, database); default %s\n"
               "  --port N          port on 127.0.0.1, 0 = any free port; default %d\n"
               "  --pages DIR       folder of the store's pages; default: pages/ beside the\n"
               "                    executable, else the source tree's store/pages\n"
               "  --test-switches   enable the /_test/ fault-injection endpoints\n",
               lanterna::DemoStoreDefaultDataDir().c_str(), lanterna::kDemoStoreDefaultPort);
}

// Each option that takes a value consumes the next argument, so a value option given last falls
// through to the unknown-or-incomplete error. --help prints the usage and exits at once.
bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--data" && hasValue) {
      options->dataDir = argv[++i];
    } else if (arg == "--pages" && hasValue) {
      options->pagesDir = argv[++i];
    } else if (arg == "--port" && hasValue) {
      const std::string value = argv[++i];
      // The digit-and-length check runs before std::stoi, so stoi never sees text it would throw
      // on. "70000" passes the digit check but fails the 65535 bound.
      if (value.empty() || value.size() > 5 ||
          value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) > 65535) {
        std::fprintf(stderr, "lanterna-store: bad port \"%s\"\n", value.c_str());
        return false;
      }
      options->port = std::stoi(value);
    } else if (arg == "--test-switches") {
      options->testSwitches = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      std::exit(0);
    } else {
      std::fprintf(stderr, "lanterna-store: unknown or incomplete option \"%s\"\n", arg.c_str());
      return false;
    }
  }
  // Pages come from pages/ beside the executable when that is a directory, otherwise from the
  // compiled-in path.
  if (options->pagesDir.empty()) {
    const auto beside = lanterna::ExecutablePath().parent_path() / "pages";
    options->pagesDir = std::filesystem::is_directory(beside)
                            ? beside
                            : std::filesystem::path(LANTERNA_STORE_PAGES_DIR);
  }
  return true;
}

void InstallHandlers(httplib::Server& server) {
  // Clearing the note before routing keeps a stale note off this request's log line. Returning
  // Unhandled lets normal routing go on.
  server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    TakeLogNote();  // a note left by a connection that broke off belongs to nobody
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The logger prints and clears the note a handler left with NoteForLog. The path is cut to 200
  // characters.
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    const std::string note = TakeLogNote();
    std::fprintf(stderr, "lanterna-store: %s %s -> %d%s%s\n", req.method.c_str(),
                 req.path.substr(0, 200).c_str(), res.status, note.empty() ? "" : " ",
                 note.c_str());
  });
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        // Answers that already have a body, and 416 range refusals, keep what their handler set.
        // Any other error gets a body here: an unknown "/game/v3/x" gets an envelope with code 404
        // and "unknown endpoint", while an unknown "/foo" gets "404 not found".
        if (!res.body.empty() || res.status == 416)
          return httplib::Server::HandlerResponse::Unhandled;
        if (req.path.rfind("/game/v3/", 0) == 0) {
          SetEnvelope(res, res.status, res.status,
                      res.status == 404 ? "unknown endpoint" : "request refused");
        } else {
          res.set_content(std::to_string(res.status) + (res.status == 404 ? " not found\n" : "\n"),
                          "text/plain");
        }
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        // The exception's text goes only to the log note. The client gets a generic 500 envelope.
        std::string what = "unknown error";
        try {
          std::rethrow_exception(std::move(ep));
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        NoteForLog("internal error: " + what);
        SetEnvelope(res, 500, 500, "internal error");
      });
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage(stderr);
    return 2;
  }
  // A client that goes away mid-answer must not end the store.
  signal(SIGPIPE, SIG_IGN);
  // The stop signals are blocked before any thread starts. Threads created later inherit this
  // mask, so the signals stay pending until the stopper's sigwait takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TlsFiles tls;
  std::unique_ptr<Database> db;
  // A failure to create or load the certificates or the database ends the process with status 1
  // before the server exists.
  try {
    tls = EnsureCertificates(options.dataDir);
    db = std::make_unique<Database>(options.dataDir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lanterna-store: %s\n", e.what());
    return 1;
  }

  httplib::SSLServer server(tls.serverCert.c_str(), tls.serverKey.c_str());
  if (!server.is_valid()) {
    std::fprintf(stderr, "lanterna-store: cannot load the server certificate\n");
    return 1;
  }
  // Slow and stalled answers hold a thread each; keep plenty.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Idle keep-alive connections are closed after 2 seconds, which frees their pool threads.
  server.set_keep_alive_timeout(2);
  // Headers and body go out in separate writes; without this each answer waits
  // for a delayed acknowledgement.
  server.set_tcp_nodelay(true);
  // Address reuse only: the library's default also sets SO_REUSEPORT, which would
  // let a second store share the port instead of failing.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Request bodies over 1 MiB are refused.
  server.set_payload_max_length(1 << 20);

  std::unique_ptr<TestSwitches> switches;
  if (options.testSwitches)
    switches = std::make_unique<TestSwitches>();
  // baseUrl stays empty until the port is bound below. The test routes are registered only when
  // switches exist.
  StoreContext ctx{db.get(), switches.get(), "", options.pagesDir};
  InstallHandlers(server);
  RegisterApi(server, ctx);
  RegisterFileHost(server, ctx);
  RegisterPages(server, ctx);
  if (switches)
    RegisterTestRoutes(server, ctx);

  // Port 0 lets the library pick a free port and return it. Either branch leaves port at 0 or
  // below on failure.
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::fprintf(stderr, "lanterna-store: cannot listen on 127.0.0.1:%d\n", options.port);
    return 1;
  }
  ctx.baseUrl = "https://127.0.0.1:" + std::to_string(port);

  std::atomic<bool> listening_done{false};
  // After a stop signal, the stopper raises the shutdown flag, then calls stop() every 10 ms until
  // listen_after_bind has returned.
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    ShutdownFlag::Instance().Raise();
    // stop() may come before the accept loop runs; repeat until it has ended.
    for (int i = 0; !listening_done; ++i) {
      server.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (i == 500) {
        // Connections that do not finish within 5 s are abandoned.
        std::fprintf(stderr, "lanterna-store: stopped (connections abandoned)\n");
        std::fflush(nullptr);
        // The stdio buffers are flushed first because _exit does not flush them. _exit then skips
        // destructors, so stuck connection threads cannot hold up the exit.
        _exit(0);
      }
    }
  });

  std::printf("lanterna-store: CA file %s\n", tls.caCert.c_str());
  std::printf("lanterna-store: listening on %s\n", ctx.baseUrl.c_str());
  std::fflush(stdout);
  const bool ok = server.listen_after_bind();
  // The stopper loop reads this flag, so it must be set only after listening has ended.
  listening_done = true;
  if (!ShutdownFlag::Instance().Raised())
    // Wakes the stopper from its sigwait; it ends by itself.
    pthread_kill(stopper.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  stopper.join();
  std::fprintf(stderr, "lanterna-store: stopped\n");
  // The exit status is 0 when listen succeeded or a stop signal ended it, and 1 otherwise.
  return ok || ShutdownFlag::Instance().Raised() ? 0 : 1;
}
