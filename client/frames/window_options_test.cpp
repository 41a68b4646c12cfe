// The window-options text: what a page's request becomes, and which texts the
// web dialog takes or refuses.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "client/frames/window_options.h"

namespace lanterna {
namespace {

// Eight of the nine fields differ from their defaults; isUntitled stays false. The non-ASCII title
// and the URL with ':', '/', '?' and '=' let the encoding and round-trip tests cover every key
// with nontrivial values.
WindowOptions Full() {
  WindowOptions o;
  o.url = "https://127.0.0.1:8443/game/?id=3";
  o.title = "游戏详情";
  o.callback = "OnDetailClosed";
  o.background = "#000000";
  o.width = 640;
  o.height = 480;
  o.isDelay = true;
  o.isUntitled = false;
  o.isMainChild = true;
  return o;
}

TEST(WindowOptions, EncodesEveryKeyInOrderCompactly) {
  EXPECT_EQ(EncodeWindowOptions(Full()),
            "{\"url\":\"https://127.0.0.1:8443/game/?id=3\",\"title\":\"游戏详情\","
            "\"callback\":\"OnDetailClosed\",\"background\":\"#000000\",\"width\":640,"
            "\"height\":480,\"isDelay\":true,\"isUntitled\":false,\"isMainChild\":true}");
  // Empty texts are written too; quotes and control characters are escaped.
  WindowOptions o;
  // Only the title is set, to a quote and a newline: this checks escaping while the other fields
  // stay default, showing that empty strings, zeros and false are still written.
  o.title = "a\"b\n";
  EXPECT_EQ(EncodeWindowOptions(o),
            "{\"url\":\"\",\"title\":\"a\\\"b\\n\",\"callback\":\"\",\"background\":\"\","
            "\"width\":0,\"height\":0,\"isDelay\":false,\"isUntitled\":false,"
            "\"isMainChild\":false}");
}

// Relies on the defaulted operator== of WindowOptions, which compares all nine fields, so any
// field lost or altered by the round trip fails here.
TEST(WindowOptions, DecodesWhatItEncodes) {
  const auto decoded = DecodeWindowOptions(EncodeWindowOptions(Full()));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, Full());
}

// One row of the table. usable, width and isDelay are checked only when decodes is true; width and
// isDelay default to 0 and false, so rows that expect those values leave them out.
struct Case {
  const char* name;
  const char* text;
  bool decodes;  // a WindowOptions comes out
  bool usable;   // the web dialog opens for it
  std::uint32_t width = 0;
  bool isDelay = false;
};

// gtest calls this to print the parameter in failure output; only the name is shown, since the
// assertions print the text themselves.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class WindowOptionsTexts : public ::testing::TestWithParam<Case> {};

// A refused text must leave a non-empty message in error. An accepted one is checked for IsUsable
// and for width and isDelay, the two fields whose decoded values vary across rows.
TEST_P(WindowOptionsTexts, DecodeAndRefuse) {
  const Case& c = GetParam();
  std::string error;
  const auto decoded = DecodeWindowOptions(c.text, &error);
  // ASSERT stops the row on a mismatch, so a nullopt is never dereferenced below.
  ASSERT_EQ(decoded.has_value(), c.decodes) << c.text;
  if (!decoded) {
    EXPECT_FALSE(error.empty());
    return;
  }
  // For example, HeightMissing decodes with width 5 and height 0, so it decodes but is not usable.
  EXPECT_EQ(IsUsable(*decoded), c.usable) << c.text;
  EXPECT_EQ(decoded->width, c.width);
  EXPECT_EQ(decoded->isDelay, c.isDelay);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, WindowOptionsTexts, ::testing::Values(
  Case{"Smallest", R"({"url":"u","title":"t","callback":"c","width":1,"height":1})", true, true, 1},
  Case{"WidthZero", R"({"url":"u","title":"t","callback":"c","width":0,"height":1})", true, false},
  Case{"HeightMissing", R"({"url":"u","title":"t","callback":"c","width":5})", true, false, 5},
  Case{"TitleMissing", R"({"url":"u","callback":"c","width":5,"height":5})", true, false, 5},
  Case{"UrlEmpty", R"({"url":"","title":"t","callback":"c","width":5,"height":5})", true, false, 5},
  Case{"CallbackMissing", R"({"url":"u","title":"t","width":5,"height":5})", true, false, 5},
  Case{"NullNumberIsZero", R"({"url":"u","title":"t","callback":"c","width":null,"height":1})", true, false},
  Case{"IntegerBoolean", R"({"url":"u","title":"t","callback":"c","width":2,"height":2,"isDelay":7})", true, true, 2, true},
  Case{"ZeroBoolean", R"({"url":"u","title":"t","callback":"c","width":2,"height":2,"isDelay":0})", true, true, 2, false},
  Case{"NullBoolean", R"({"url":"u","title":"t","callback":"c","width":2,"height":2,"isDelay":null})", true, true, 2, false},
  // isDelay without a background is kept as given; the dialog then shows the spinner on white.
  Case{"DelayWithoutBackground", R"({"url":"u","title":"t","callback":"c","width":3,"height":3,"isDelay":true})", true, true, 3, true},
  Case{"UnknownKeysIgnored", R"({"url":"u","title":"t","callback":"c","width":4,"height":4,"x":[1]})", true, true, 4},
  Case{"EmptyObject", "{}", true, false},
  Case{"Empty", "", false, false},
  Case{"NotJson", "url=u&title=t", false, false},
  Case{"TrailingText", R"({"url":"u"} x)", false, false},
  Case{"Array", R"([{"url":"u"}])", false, false},
  Case{"StringWidth", R"({"url":"u","title":"t","callback":"c","width":"640","height":4})", false, false},
  Case{"FractionalWidth", R"({"url":"u","title":"t","callback":"c","width":6.5,"height":4})", false, false},
  Case{"NumberTitle", R"({"url":"u","title":5,"callback":"c","width":6,"height":4})", false, false},
  Case{"StringBoolean", R"({"url":"u","title":"t","callback":"c","width":6,"height":4,"isUntitled":"yes"})", false, false}
), [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace lanterna
