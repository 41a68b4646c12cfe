/*
 * Exercises the process-wide TaskSlots singleton directly: rejection of zero, forged and stale
 * handles, reuse of a released slot, progress derived from the sizes, and the writer-thread
 * assertion. Each test releases the handles it claims, so later tests find the slots free.
 */
#include "engines/download/task_slots.h"

#include <gtest/gtest.h>

#include <thread>

namespace lanterna::xldl {
namespace {

TEST(TaskSlotsTest, StaleAndForgedHandlesReadNothing) {
  TaskSlots& slots = TaskSlots::Instance();
  EngineTaskInfo info{};
  EXPECT_FALSE(slots.Query(0, &info));
  // All bits set: the low word 0xFFFFFFFF gives an index far past kMaxTasks.
  EXPECT_FALSE(slots.Query(~EngineTaskHandle{0}, &info));
  EXPECT_FALSE(slots.Query(static_cast<EngineTaskHandle>(kMaxTasks), &info));  // never handed out

  const EngineTaskHandle first = slots.Claim(u"a.zip", u"/tmp/x");
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(slots.Query(first, &info));
  EXPECT_EQ(info.state, kEngineTaskPaused);
  EXPECT_EQ(std::u16string_view(info.fileName), u"a.zip");
  EXPECT_EQ(std::u16string_view(info.saveFolder), u"/tmp/x");
  slots.Release(first);
  EXPECT_FALSE(slots.Query(first, &info));

  // The slot is reused for the next task; the old handle still reads nothing.
  const EngineTaskHandle second = slots.Claim(u"b.zip", u"/tmp/y");
  ASSERT_NE(second, 0u);
  // The same slot comes back with an advanced generation, so only the high word of the handle
  // differs.
  EXPECT_NE(second, first);
  EXPECT_FALSE(slots.Query(first, &info));
  ASSERT_TRUE(slots.Query(second, &info));
  EXPECT_EQ(std::u16string_view(info.fileName), u"b.zip");
  slots.Release(second);
}

TEST(TaskSlotsTest, ProgressFollowsSizes) {
  TaskSlots& slots = TaskSlots::Instance();
  const EngineTaskHandle h = slots.Claim(u"c.zip", u"/tmp");
  TaskStatus* s = slots.Find(h);
  ASSERT_NE(s, nullptr);
  // Find gives writer access; the test stores the fields the way the engine thread would.
  s->total = 2000;
  s->downloaded = 500;
  s->state = kEngineTaskDownloading;
  EngineTaskInfo info{};
  ASSERT_TRUE(slots.Query(h, &info));
  // 500 of 2000 bytes is 0.25.
  EXPECT_FLOAT_EQ(info.progress, 0.25f);
  s->SetFailed(kEngineFailTimeout);
  ASSERT_TRUE(slots.Query(h, &info));
  EXPECT_EQ(info.state, kEngineTaskFailed);
  EXPECT_EQ(info.failCode, kEngineFailTimeout);
  slots.Release(h);
}

TEST(TaskSlotsDeathTest, OnlyTheBoundEngineThreadClaimsAndReleases) {
#ifdef NDEBUG
  GTEST_SKIP() << "the thread check is compiled into debug builds only";
#else
  // The statement starts a thread, so this style runs the death test in a freshly executed child
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TaskSlots& slots = TaskSlots::Instance();
        std::thread engineThread([&] { slots.Writer().BindToCurrentThread(); });
        engineThread.join();
        slots.Claim(u"x.zip", u"/tmp");
      },
      "TaskSlots::Claim called off its owning thread");
  // Unbound again (the engine thread unbinds as it ends), any thread may claim.
  TaskSlots& slots = TaskSlots::Instance();
  // The binding inside EXPECT_DEATH happened in the child process, so this process's owner was
  // never bound.
  const EngineTaskHandle handle = slots.Claim(u"y.zip", u"/tmp");
  EXPECT_NE(handle, 0u);
  slots.Release(handle);
#endif
}

}  // namespace
}  // namespace lanterna::xldl
