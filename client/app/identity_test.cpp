/*
 * Tests the identity step: channel parsing over a table of file names, and build stamps under
 * three fixed time zones. It also checks the link time stamped into this test binary, and runs
 * InitIdentity with an injected machine string. That run checks the hardware string, an
 * independent MD5 of the device id, the executable's name and channel, and the message box and
 * early return when the machine string is empty.
 */
#include "client/app/identity.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "client/app/app_context.h"
#include "client/app/link_time.h"
#include "client/platform/testing/message_box_capture.h"

namespace lanterna {
namespace {

// Sets TZ for the lifetime of the object.
class ScopedTimeZone {
 public:
  // The caller's TZ is saved so the destructor can restore it. tzset makes the next localtime_r
  // use the new zone at once.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ"))
      old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    // An empty saved value is restored as unset, not as TZ set to an empty string.
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

TEST(IdentityTest, ChannelFromTheExecutableName) {
  // Runs of 64 and 63 letters sit on either side of the limit: 64 gives "main", and 63 are kept as
  // the channel.
  const std::string longRun(64, 'a');
  const std::string longestRun(63, 'b');
  struct Case {
    std::string file;
    std::string channel;
  } cases[] = {
      {"Lanterna3.exe", "main"},
      {"Lanterna3_abc.exe", "abc"},
      {"Lanterna3(abc).exe", "abc"},
      {"Lanterna3.abc.exe", "abc"},
      {"Lanterna3__x1.exe", "x1"},
      {"Lanterna3_ab-cd.exe", "ab"},
      {"Lanterna3^abc.exe", "main"},
      {"abc_.exe", "main"},
      {"Lanterna3_" + longRun + ".exe", "main"},
      {"Lanterna3_" + longestRun + ".exe", longestRun},
      // Linux names carry no extension.
      {"Lanterna3", "main"},
      {"Lanterna3_abc", "abc"},
      {"Lanterna3@vip7", "vip7"},
      {"_abc", "main"},
      {"", "main"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseChannel(c.file), c.channel) << c.file;
}

TEST(IdentityTest, BuildStampFollowsTheLocalTimeZone) {
  const std::time_t linkTime = 1765843200;  // 2025-12-16 00:00:00 UTC
  uint64_t utc = 0, east8 = 0, west5 = 0;
  {
    // These are POSIX TZ strings without daylight-saving rules: "CST-8" is eight hours east of UTC
    // and "EST5" five hours west. The three stamps therefore differ by exactly those hours, and
    // the west one falls on the previous day.
    ScopedTimeZone tz("UTC0");
    utc = BuildStampFromTime(linkTime);
  }
  {
    ScopedTimeZone tz("CST-8");
    east8 = BuildStampFromTime(linkTime);
  }
  {
    ScopedTimeZone tz("EST5");
    west5 = BuildStampFromTime(linkTime);
  }
  EXPECT_EQ(utc, 20251216000000u);
  EXPECT_EQ(east8, 20251216080000u);
  EXPECT_EQ(west5, 20251215190000u) << "the date moves back with the hour";
}

TEST(IdentityTest, ThisExecutableCarriesItsLinkTime) {
  const std::time_t linked = ExecutableLinkTime();
  const std::time_t now = std::time(nullptr);
  // A large lower bound shows the section was really stamped; an unstamped binary reads 0. The
  // upper bound rules out a stamp from the future.
  EXPECT_GT(linked, 1700000000);
  EXPECT_LE(linked, now);
}

// This computes a reference MD5 through OpenSSL's EVP interface, written as two lowercase hex
// digits per byte. It checks hwid without going through DeviceIdFromHardware.
std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
  std::string hex;
  char byte[3];
  for (unsigned i = 0; i < len; ++i) {
    std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

TEST(IdentityTest, HardwareHashAndExecutable) {
  AppContext app({u"prog"}, Settings::Defaults());
  // The injected machine string stands in for the real query, so the expected hardware string is
  // exactly it plus "_VER_3.0".
  ASSERT_EQ(InitIdentity(app, [] { return std::string("cpu\nnet\ndisk\nfw\n"); }), 0);
  const ClientInfo& client = *app.client;
  EXPECT_EQ(client.hardware, "cpu\nnet\ndisk\nfw\n_VER_3.0");
  EXPECT_EQ(client.hwid, Md5Hex(client.hardware));
  EXPECT_EQ(client.hwid.size(), 32u);
  // Name and channel come from this test binary itself: in "app_core_test", "app" is the leading
  // run, "_" the separator, and "core" stops at the next "_".
  EXPECT_EQ(client.exeName, "app_core_test");
  EXPECT_EQ(client.exeDir, std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
  EXPECT_EQ(client.channel, "core") << "app_core_test: \"core\" follows the separator";
  EXPECT_EQ(client.buildStamp, BuildStampFromTime(ExecutableLinkTime()));
  // Fourteen digits mean a four-digit year followed by five two-digit fields.
  EXPECT_EQ(std::to_string(client.buildStamp).size(), 14u);
}

TEST(IdentityTest, EmptyMachineStringEndsWithOneAfterTheMessage) {
  // Message boxes are captured as "title\ttext\n" lines, so the exact wording can be compared
  // instead of shown.
  testing::MessageBoxCapture boxes;
  AppContext app({u"prog"}, Settings::Defaults());
  EXPECT_EQ(InitIdentity(app, [] { return std::string(); }), 1);
  EXPECT_EQ(boxes.Text(), "错误\t获取用户信息失败，请检查您的系统！\n");
  // hwid stays empty because the function returns before hashing.
  EXPECT_TRUE(app.client->hwid.empty());
}

}  // namespace
}  // namespace lanterna
