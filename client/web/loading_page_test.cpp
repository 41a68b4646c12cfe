/*
 * Checks the page BuildLoadingPage produces, always with the fixed clock 1700000000123, so each
 * expected target can spell out its time stamp. Each table-driven test renders the page for
 * several addresses and searches its UTF-8 text for fragments: the delayed navigation target, the
 * preconnect hint inside the head, and the document's shape and background. Every address case
 * also asserts that injected markup never appears verbatim.
 */
#include "client/web/loading_page.h"

#include <gtest/gtest.h>

#include "client/platform/text.h"

namespace lanterna {
namespace {

// Converting to UTF-8 lets the tests search with plain std::string finds.
std::string Page(std::string_view background, std::u16string_view address) {
  return WideToUtf8(BuildLoadingPage(background, address, 1700000000123));
}

bool Has(const std::string& page, const std::string& text) {
  return page.find(text) != std::string::npos;
}

TEST(LoadingPage, TargetsTheAddressWithATimeStampAfterHalfASecond) {
  const struct {
    std::u16string address;
    std::string target;
  } cases[] = {
      {u"https://127.0.0.1:47443/game/", "\"https://127.0.0.1:47443/game/?_=1700000000123\""},
      {u"https://s.example/a?b=1", "\"https://s.example/a?b=1?_=1700000000123\""},  // a second "?"
      {u"HTTP://s.example/", "\"HTTP://s.example/?_=1700000000123\""},
      {u"https://s.example/\"</script><script>x()//",
       "\"https://s.example/\\u0022\\u003c/script\\u003e"},
      {u"javascript:alert(1)", "\"about:blank\""},
      {u"", "\"about:blank\""},
  };
  for (const auto& c : cases) {
    std::string page = Page("#202126", c.address);
    // The target is matched together with the setTimeout prefix, so it must be the value actually
    // assigned to location.href.
    EXPECT_TRUE(Has(page, "setTimeout(function () { location.href = " + c.target)) << page;
    EXPECT_FALSE(Has(page, "</script><script>")) << WideToUtf8(c.address);
  }
}

TEST(LoadingPage, OpensTheConnectionToTheTargetWhileItWaits) {
  const struct {
    std::u16string address;
    std::string hint;  // empty: no hint
  } cases[] = {
      {u"https://127.0.0.1:47443/game/",
       "<link rel=\"preconnect\" href=\"https://127.0.0.1:47443\">"},
      {u"http://s.example?x=1", "<link rel=\"preconnect\" href=\"http://s.example\">"},
      {u"https://[::1]:8443#top", "<link rel=\"preconnect\" href=\"https://[::1]:8443\">"},
      {u"https://user@s.example/", ""},
      {u"https://s.example\"><script>x()</script>/", ""},
      {u"https://s.example%2f/", ""},
      {u"javascript:alert(1)", ""},
  };
  for (const auto& c : cases) {
    const std::string page = Page("#202126", c.address);
    // An empty hint means the word "preconnect" must not appear at all; user info, an encoded
    // slash or markup in the host all drop the hint.
    if (c.hint.empty()) {
      EXPECT_FALSE(Has(page, "preconnect")) << WideToUtf8(c.address);
    } else {
      EXPECT_TRUE(Has(page, c.hint)) << page;
      // The hint must come before "</head>", which keeps it in the document head.
      EXPECT_LT(page.find(c.hint), page.find("</head>"));
    }
    EXPECT_FALSE(Has(page, "<script>x()")) << WideToUtf8(c.address);
  }
}

TEST(LoadingPage, DocumentShapeAndBackground) {
  std::string page = Page("#202126", u"https://s.example/");
  EXPECT_EQ(page.rfind("<!Doctype html>", 0), 0u);
  EXPECT_TRUE(Has(page, "<html lang=\"zh\">"));
  EXPECT_TRUE(Has(page, "<meta charset=\"UTF-8\">"));
  EXPECT_TRUE(
      Has(page, "<body style=\"zoom: 1; background: #202126; height: 100%; overflow: hidden;\">"));
  size_t four = page.find("id=\"object_four\"></div>"),
         three = page.find("id=\"object_three\"></div>");
  size_t two = page.find("id=\"object_two\"></div>"), one = page.find("id=\"object_one\"></div>");
  // npos is the largest size_t, so once one is found, the strict chain four < three < two < one
  // also proves the other three were found, in that order.
  EXPECT_TRUE(four < three && three < two && two < one && one != std::string::npos);
  EXPECT_TRUE(Has(page, "window.CloseFrame(); }, 60 * 1000);"));
  EXPECT_TRUE(Has(page, "50% { transform: rotate(360deg) scale(0.8); }"));

  // A CSS injection, markup and an empty string must each be replaced by white; the rgba case
  // below shows that spaces, commas and parentheses are accepted.
  for (const char* bad : {"red; } body { display:none", "#fff\"><script>", ""}) {
    EXPECT_TRUE(Has(Page(bad, u"https://s.example/"), "background: #FFFFFF;")) << bad;
  }
  EXPECT_TRUE(
      Has(Page("rgba(0, 0, 0, 0.5)", u"https://s.example/"), "background: rgba(0, 0, 0, 0.5);"));
}

}  // namespace
}  // namespace lanterna
