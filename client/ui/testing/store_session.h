// For programs that show the client's windows with the real web engine against
// the demo store (tests and benchmarks): starts the store on an ephemeral port,
// keeps WebKit's data and cache in a folder of this process (test processes run
// side by side), points the settings at the store and its private authority,
// loads the engine from the dist folder and installs the application object.
// Everything is undone in reverse order on destruction.
#pragma once

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "client/app/app_context.h"
#include "client/web/web_engine_startup.h"
#include "client/web/wke_wrapper.h"
#include "store/testing/demo_store.h"

namespace lanterna::uitest {

// Runs `loop` until something quits it or `ms` pass; false when the bound ended it.
inline bool RunLoopWithin(GMainLoop* loop, int ms) {
  bool timedOut = false;
  struct State {
    GMainLoop* loop;
    bool* timedOut;
  } state{loop, &timedOut};
  const guint limit = g_timeout_add(
      ms,
      [](gpointer p) -> gboolean {
        auto* s = static_cast<State*>(p);
        *s->timedOut = true;
        g_main_loop_quit(s->loop);
        return G_SOURCE_REMOVE;
      },
      &state);
  g_main_loop_run(loop);
  if (!timedOut)
    g_source_remove(limit);
  return !timedOut;
}

class StoreSession {
 public:
  // The engine comes from "<distDir>/Web/Webkit.so"; Started() says whether it loaded.
  // The store serves its own pages, or those of pagesDir when given. Throws
  // std::runtime_error when the store does not start.
  explicit StoreSession(const std::filesystem::path& distDir,
                        const std::filesystem::path& pagesDir = {})
      : store_(DemoStore::Start(false, pagesDir)),
        home_(std::filesystem::temp_directory_path() /
              ("lanterna_store_session_" + std::to_string(getpid()))) {
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    std::filesystem::create_directories(home_ / "cache");
    settings_ = Settings::Defaults();
    settings_.apiHost = settings_.uiHost = settings_.fileListHost = store_->BaseUrl();
    settings_.caFile = store_->CaFile();
    g_wkeWrapper = &engine_;
    started_ = StartWebEngine(engine_, distDir, settings_);
    app_ = std::make_unique<AppContext>(std::vector<WideString>{u"prog"}, settings_);
    SetApp(app_.get());
  }
  ~StoreSession() {
    SetApp(nullptr);
    app_.reset();
    StopWebEngine(engine_);
    g_wkeWrapper = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
  StoreSession(const StoreSession&) = delete;
  StoreSession& operator=(const StoreSession&) = delete;

  bool Started() const { return started_; }
  DemoStore& Store() { return *store_; }
  const Settings& GetSettings() const { return settings_; }
  AppContext& Context() { return *app_; }
  // The store view's page: the UI host's "/game/".
  const std::string& GameUrl() const { return app_->urls.gameUrl; }

 private:
  std::unique_ptr<DemoStore> store_;
  std::filesystem::path home_;
  Settings settings_;
  CWkeWrapper engine_;
  bool started_ = false;
  std::unique_ptr<AppContext> app_;
};

}  // namespace lanterna::uitest
