// The window tests of the core run under Xvfb with the skins of the source tree.
#include <gtest/gtest.h>

#include "client/kit/paint_manager.h"
#include "client/kit/window.h"

namespace {

class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(lanterna::InitUiKit()) << "no display: run the tests under xvfb-run";
    lanterna::CPaintManagerUI::SetResourcePath(LANTERNA_SKINS_DIR);
  }
};

[[maybe_unused]] ::testing::Environment* const g_appEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment());

}  // namespace
