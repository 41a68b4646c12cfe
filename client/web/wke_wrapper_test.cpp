/*
 * Checks how CWkeWrapper binds its function slots from a folder. A load that cannot finish must
 * fail, keep the slots it resolved as an unbroken prefix, and leave the expected message-box text
 * in a log. Unbound slots must return zero values, and the real module must bind every slot. Each
 * test points LANTERNA_MESSAGE_BOX_LOG at a per-process file in the temp folder and reads it back
 * through Boxes.
 */
#include "client/web/wke_wrapper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "client/web/testing/lsan_options.h"
#include "client/web/web_engine_startup.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;

class WkeWrapperTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from sharing one log.
    log_ = fs::temp_directory_path() / ("wke_wrapper_" + std::to_string(getpid()) + ".log");
    // A log left from an earlier run would otherwise show up in Boxes.
    fs::remove(log_);
    setenv("LANTERNA_MESSAGE_BOX_LOG", log_.c_str(), 1);
  }
  void TearDown() override { fs::remove(log_); }

  // Returns the whole log as bytes; a missing file reads as "", which is what a run without
  // message boxes expects.
  std::string Boxes() const {
    std::ifstream in(log_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // How many slots are bound, and whether they form a prefix of the list.
  static int BoundPrefix(const CWkeWrapper& w, bool* contiguous) {
    int count = 0;
    bool gap = false;
    *contiguous = true;
// Expands once per slot, in list order. After the first empty slot sets gap, any later bound slot
// clears contiguous: bound, bound, empty, bound gives 3 and false.
#define LANTERNA_COUNT(name) \
  if (w.name) {              \
    ++count;                 \
    if (gap)                 \
      *contiguous = false;   \
  } else {                   \
    gap = true;              \
  }
    LANTERNA_WKE_FUNCTIONS(LANTERNA_COUNT)
#undef LANTERNA_COUNT
    return count;
  }

  fs::path log_;
};

TEST_F(WkeWrapperTest, LibrariesThatCannotBeBoundReportTheFirstMissingName) {
  const std::string box = "错误\tFailed to get address of function.\n";
  const struct {
    const char* folder;
    int bound;  // slots resolved before the failure keep their addresses
    std::string boxes;
  } cases[] = {
      {"/nonexistent-folder", 0, ""},
      {STUB_LACKS_LAST_DIR, 161, box},  // jsGC, the last name
      {STUB_LACKS_TWO_DIR, 2, box},     // wkeConfigure and jsGC: only the first is met
  };
  for (const auto& c : cases) {
    // Cleared for each case so that a case compares only the boxes of its own loads.
    fs::remove(log_);
    CWkeWrapper engine;
    EXPECT_FALSE(engine.Load(c.folder)) << c.folder;
    bool contiguous = false;
    EXPECT_EQ(BoundPrefix(engine, &contiguous), c.bound) << c.folder;
    EXPECT_TRUE(contiguous) << c.folder;
    EXPECT_EQ(Boxes(), c.boxes) << c.folder;
    fs::remove(log_);
    CWkeWrapper again;
    EXPECT_FALSE(StartWebEngine(again, c.folder, Settings::Defaults())) << c.folder;
    StopWebEngine(again);  // safe whatever was bound
  }
}

TEST_F(WkeWrapperTest, EmptySlotsCallThroughToZero) {
  CWkeWrapper engine;
  EXPECT_EQ(engine.jsInt(5), 0u);
  EXPECT_EQ(engine.wkeGetVersionString(), nullptr);
  EXPECT_EQ(engine.wkeCreateWebView(), nullptr);
  EXPECT_EQ(engine.wkeGetCaretRect(nullptr).w, 0);
  engine.wkeFinalize();
  EXPECT_FALSE(engine.IsLoaded());
}

TEST_F(WkeWrapperTest, BindsAndStartsTheRealModuleFromTheDistFolder) {
  CWkeWrapper engine;
  ASSERT_TRUE(StartWebEngine(engine, LANTERNA_DIST_DIR, Settings::Defaults()));
  bool contiguous = false;
  // 162 is every slot, one more than the 161 of the folder that lacks only the last name.
  EXPECT_EQ(BoundPrefix(engine, &contiguous), 162);
  EXPECT_TRUE(engine.wkeGetCallerInfo);
  EXPECT_NE(std::string(engine.wkeGetVersionString()), "");
  EXPECT_EQ(engine.jsToInt(nullptr, engine.jsInt(-3)), -3);
  wkeWebView view = engine.wkeCreateWebView();
  EXPECT_NE(view, nullptr);
  engine.wkeDestroyWebView(view);
  StopWebEngine(engine);
  // A successful start and stop leaves no message box.
  EXPECT_EQ(Boxes(), "");
}

}  // namespace
}  // namespace lanterna
