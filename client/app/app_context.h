// The one application object of the process. Start-up creates it before any
// other subsystem runs and deletes it at tear-down; everything else reaches it
// through App(). After start-up it is touched on the UI thread only: workers
// hand their results to the UI thread instead of writing it themselves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/app/client_info.h"
#include "client/app/options.h"
#include "client/app/urls.h"
#include "client/platform/settings.h"
#include "client/platform/text.h"
#include "client/service/init_config.h"
#include "client/service/order_list.h"
#include "client/service/store_catalog.h"

namespace lanterna {

class AppContext {
 public:
  // Builds `urls` from the UI host, creates ClientInfo with its defaults, keeps
  // the arguments (element 0 is the program path) and marks Switches().
  AppContext(std::vector<WideString> args, Settings settings);
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  bool newUser = false;          // set by LoadSettings on a first run
  Options options;               // Data/Option.json
  InitConfig initConfig;         // the init call's answer
  std::vector<WideString> args;  // the command line; args[0] is the program path
  Urls urls;
  OrderList orderList;  // the user's orders; orderList.vip is the membership
  StoreCatalog store;   // plans and catalogue handed over by the store page
  std::unique_ptr<ClientInfo> client;
  Settings settings;  // API, UI and file-list hosts, CA file, skin password

  int argc() const { return static_cast<int>(args.size()); }
};

// The process-wide application object; null before start-up has created it
// and after tear-down.
AppContext* App();
void SetApp(AppContext* app);

// The command line as wide texts, element 0 the program path.
std::vector<WideString> WideArgs(int argc, char** argv);

}  // namespace lanterna
