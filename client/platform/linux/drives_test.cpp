/*
 * Checks ChooseRoomiest against fixed lists, and checks that ListWritableDrives returns only roots
 * this user can write.
 */
#include "client/platform/drives.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace lanterna {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(DrivesTest, RoomiestByWholeGiB) {
  // Each case gives the drives, the root expected (none when no drive qualifies) and that root's
  // whole GiB.
  struct Case {
    const char* what;
    std::vector<DriveSpace> drives;
    std::optional<std::string> root;
    uint64_t gib;
  } cases[] = {
      {"ties keep the first", {{"/a", 120 * kGiB}, {"/b", 120 * kGiB + 900 * kMiB}}, "/a", 120},
      {"strictly more wins", {{"/a", 10 * kGiB}, {"/b", 11 * kGiB}}, "/b", 11},
      {"under 1 GiB never", {{"/a", 900 * kMiB}}, std::nullopt, 0},
      {"exactly 1 GiB", {{"/a", 900 * kMiB}, {"/b", kGiB}}, "/b", 1},
      {"nothing", {}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    auto got = ChooseRoomiest(c.drives);
    ASSERT_EQ(got.has_value(), c.root.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->root, *c.root) << c.what;
      EXPECT_EQ(got->freeGiB, c.gib) << c.what;
    }
  }
}

// The result depends on the machine: only the access(W_OK) check on each listed root is tested, so
// an empty list also passes.
TEST(DrivesTest, ListedDrivesAreWritable) {
  for (const DriveSpace& d : ListWritableDrives()) {
    EXPECT_EQ(access(d.root.c_str(), W_OK), 0) << d.root;
  }
}

}  // namespace
}  // namespace lanterna
