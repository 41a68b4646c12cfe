/*
 * Checks that a switch is marked only by a whole, case-insensitive match after the program path,
 * and that page addresses join the UI host with or without its trailing slash.
 */
#include "client/app/switch_table.h"

#include <gtest/gtest.h>

#include "client/app/urls.h"

namespace lanterna {
namespace {

TEST(SwitchTableTest, SwitchesAreMarkedByWholeTextIgnoringCase) {
  struct Case {
    std::vector<WideString> args;
    bool fix;
    bool icon;
  } cases[] = {
      {{u"/path/Lanterna3", u"/FIX"}, true, false},
      {{u"/path/Lanterna3", u"/fixx"}, false, false},
      {{u"/path/Lanterna3", u"/Icon", u"/fix"}, true, true},
      {{u"/fix"}, false, false},  // element 0 is the program path
      {{u"/path/Lanterna3", u"fix", u"/fi"}, false, false},
  };
  // A fresh table per case keeps marks from leaking between cases; the size check shows that Mark
  // never adds an entry for an unknown argument such as "/fixx".
  for (const Case& c : cases) {
    SwitchTable table;
    table.Mark(c.args);
    EXPECT_EQ(table.IsMarked(u"/fix"), c.fix);
    EXPECT_EQ(table.IsMarked(u"/icon"), c.icon);
    EXPECT_EQ(table.Entries().size(), 2u);
  }
}

TEST(UrlsTest, PagesSitUnderTheUiHost) {
  for (const char* host : {"https://127.0.0.1:47443", "https://127.0.0.1:47443/"}) {
    const Urls urls = BuildUrls(host);
    EXPECT_EQ(urls.gameUrl, "https://127.0.0.1:47443/game/");
    EXPECT_EQ(urls.payforUrl, "https://127.0.0.1:47443/payfor/");
    EXPECT_EQ(urls.netdiskUrl, "https://127.0.0.1:47443/netdisk/");
  }
}

}  // namespace
}  // namespace lanterna
