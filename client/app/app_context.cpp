/*
 * Constructs the process's single application object, keeps the global pointer that App() returns
 * and SetApp() replaces, and turns argv into wide texts.
 */
#include "client/app/app_context.h"

#include <utility>

#include "client/app/switch_table.h"

namespace lanterna {
namespace {
AppContext* g_app = nullptr;
}  // namespace

// Members are initialised in declaration order, so urls reads hostSettings.uiHost before settings
// takes hostSettings by move.
AppContext::AppContext(std::vector<WideString> arguments, Settings hostSettings)
    : args(std::move(arguments)),
      urls(BuildUrls(hostSettings.uiHost)),
      client(std::make_unique<ClientInfo>()),
      settings(std::move(hostSettings)) {
  Switches().Mark(args);
}

AppContext* App() {
  return g_app;
}

void SetApp(AppContext* app) {
  g_app = app;
}

std::vector<WideString> WideArgs(int argc, char** argv) {
  std::vector<WideString> args;
  for (int i = 0; i < argc; ++i)
    args.push_back(Utf8ToWide(argv[i]));
  return args;
}

}  // namespace lanterna
