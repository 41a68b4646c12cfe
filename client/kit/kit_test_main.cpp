// GTK is initialised once for the kit's tests (they run under Xvfb).
#include <gtest/gtest.h>

#include "client/kit/window.h"

namespace {

class KitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(lanterna::InitUiKit()) << "no display: run the tests under xvfb-run";
  }
};

[[maybe_unused]] ::testing::Environment* const g_kitEnvironment =
    ::testing::AddGlobalTestEnvironment(new KitEnvironment());

}  // namespace
