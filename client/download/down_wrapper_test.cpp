/*
 * Binds the engine from the dist folder and from stub folders, checking the pointer count and the
 * message boxes shown. MessageBoxCapture records each box, and BoundCount walks the same X-macro
 * list as the binding.
 */
#include "client/download/down_wrapper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/download/engine_startup.h"
#include "client/platform/testing/message_box_capture.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;

class DownWrapperTest : public ::testing::Test {
 protected:
  std::string Boxes() const { return boxes_.Text(); }

  static int BoundCount(const CDownWrapper& w) {
    int count = 0;
// Each non-null pointer adds 1, so a full binding counts 21 and a cleared one counts 0.
#define LANTERNA_COUNT(name) count += w.name != nullptr;
    LANTERNA_XL_FUNCTIONS(LANTERNA_COUNT)
#undef LANTERNA_COUNT
    return count;
  }

  testing::MessageBoxCapture boxes_;
};

TEST_F(DownWrapperTest, BindsAndStartsTheEngineFromTheDistFolder) {
  CDownWrapper engine;
  ASSERT_TRUE(StartDownloadEngine(engine, LANTERNA_DIST_DIR));
  EXPECT_EQ(BoundCount(engine), 21);
  EngineTaskInfo info{};
  EXPECT_EQ(engine.XL_QueryTaskInfoEx(0, &info), 0);
  EXPECT_EQ(engine.XL_CreateTask(nullptr), 0u);
  StopDownloadEngine(engine);
  EXPECT_EQ(Boxes(), "");
}

TEST_F(DownWrapperTest, EngineThatCannotBeBoundOrStartedFailsTheStep) {
  const struct {
    const char* folder;
    bool loads;
    const char* boxes;
  } cases[] = {
      {"/nonexistent-folder", false, ""},
      {STUB_PARTIAL_DIR, false, "错误\tFailed to get address of function.\n"},
      {STUB_REFUSING_DIR, true, ""},  // every name there, but XL_Init answers 0
  };
  // Each case loads twice, once directly and once through StartDownloadEngine, which is why the
  // partial stub's box is expected twice; the capture is cleared before each case.
  for (const auto& c : cases) {
    boxes_.Clear();
    {
      // The inner block destroys this wrapper, closing its module, before the second wrapper
      // loads.
      CDownWrapper engine;
      EXPECT_EQ(engine.Load(c.folder), c.loads) << c.folder;
      EXPECT_EQ(BoundCount(engine), c.loads ? 21 : 0) << c.folder;
    }
    CDownWrapper engine;
    EXPECT_FALSE(StartDownloadEngine(engine, c.folder)) << c.folder;
    StopDownloadEngine(engine);  // safe whatever was bound
    // One box per failed load of the partial module, none otherwise.
    EXPECT_EQ(Boxes(), std::string(c.boxes) + c.boxes) << c.folder;
  }
}

}  // namespace
}  // namespace lanterna
