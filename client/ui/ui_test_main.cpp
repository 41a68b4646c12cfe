// GTK is initialised once for the window tests (they run under Xvfb); skins
// come from the source folder.
#include <gtest/gtest.h>

#include "client/kit/paint_manager.h"
#include "client/kit/window.h"

namespace {

class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(lanterna::InitUiKit()) << "no display: run the tests under xvfb-run";
    lanterna::CPaintManagerUI::SetResourcePath(LANTERNA_SKINS_DIR);
  }
};

[[maybe_unused]] ::testing::Environment* const g_uiEnvironment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment());

}  // namespace
