// Shared pieces of the loading tests: one demo store for the test binary, an
// application object pointed at it, and an automatic answer to message dialogs.
#pragma once

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include "client/app/app_context.h"
#include "client/ui/message_dlg.h"
#include "store/testing/demo_store.h"

namespace lanterna {

inline DemoStore& SharedStore() {
  static std::unique_ptr<DemoStore> store = DemoStore::Start();
  return *store;
}

inline std::unique_ptr<AppContext> MakeStoreApp(const std::string& hwid) {
  Settings settings = Settings::Defaults();
  settings.apiHost = SharedStore().BaseUrl();
  settings.caFile = SharedStore().CaFile();
  auto app = std::make_unique<AppContext>(std::vector<WideString>{u"Lanterna3"}, settings);
  app->client->hwid = hwid;
  app->client->buildStamp = 20251216080000u;
  return app;
}

// Confirms every message dialog as soon as it is up and keeps its text.
class MessageAnswerer {
 public:
  MessageAnswerer() { source_ = g_timeout_add(5, &MessageAnswerer::Poll, this); }
  ~MessageAnswerer() { g_source_remove(source_); }
  MessageAnswerer(const MessageAnswerer&) = delete;
  MessageAnswerer& operator=(const MessageAnswerer&) = delete;

  std::vector<std::string> texts;

 private:
  static gboolean Poll(gpointer self) {
    auto* answerer = static_cast<MessageAnswerer*>(self);
    if (CMessage* dialog = CMessage::Topmost(); dialog && dialog->GetHWND() != answerer->last_) {
      answerer->last_ = dialog->GetHWND();
      answerer->texts.push_back(WideToUtf8(dialog->GetText()));
      dialog->Close(kMessageConfirmed);
    }
    return G_SOURCE_CONTINUE;
  }
  guint source_ = 0;
  HWND last_ = 0;
};

}  // namespace lanterna
