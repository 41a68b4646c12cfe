// The net-disk frame with the real web engine against the demo store's own
// "/netdisk/" page: "NetDisk" as the page reads it, the three actions and how
// they end the frame, and the faulty file texts. The desktop side of the actions
// (browser, editor) is recorded; the clipboard is the display's own.
#include "client/frames/net_disk_frame.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/frames/testing/frame_input.h"
#include "client/frames/testing/modal_driver.h"
#include "client/kit/render.h"
#include "client/platform/shell.h"
#include "client/ui/message_dlg.h"
#include "client/ui/testing/store_session.h"
#include "client/web/wke_webkit_ui.h"
#include "client/web/wke_wrapper.h"

#include "client/web/testing/lsan_options.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;
using frametest::ModalDriver;
using frametest::RunScript;

// The value of a page expression: "undefined", "function", "<typeof>:<JSON>".
std::string Show(CWebFrame* frame, const std::string& expression) {
  // The expression runs inside a try block, so one that throws comes back as "error:" plus its
  // message rather than as a non-string; a value is shown as its typeof joined to its JSON, e.g.
  // hidden=false gives "boolean:false" and a string code gives "string:\"k7x2\"".
  const std::string script =
      "(function(){try{var v=(" + expression +
      ");if(v===undefined)return 'undefined';if(typeof v==='function')return 'function';"
      "return typeof v+':'+JSON.stringify(v);}catch(e){return 'error:'+e.message;}})()";
  CWkeWrapper& engine = *g_wkeWrapper;
  // The script is evaluated in the global state of this frame's own web view, so it sees the
  // objects published to that page.
  jsExecState es = engine.wkeGlobalExec(frame->WebView()->GetWebView());
  const jsValue value = engine.jsEval(es, script.c_str());
  // Any value the engine does not return as a string shows as "<not a string>", which no expected
  // value in the tests matches.
  return engine.jsIsString(value) ? engine.jsToTempString(es, value) : "<not a string>";
}

// Builds an order-file JSON text; type defaults to 1, the only file_type LoadContent accepts, and
// only with a non-empty url, so FileText("", "c") or type 2 is refused.
std::string FileText(const std::string& url, const std::string& code, int type = 1) {
  return R"({"file_type":)" + std::to_string(type) + R"(,"name":"网盘分享","url":")" + url +
         R"(","file":"share","actCode":")" + code + R"("})";
}

class NetDiskFrameTest : public ::testing::Test {
 protected:
  // One store session serves the whole suite and is started once; every test shares it.
  static void SetUpTestSuite() { session_ = new uitest::StoreSession(LANTERNA_DIST_DIR); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    // ASSERT here stops the test before any frame runs when the session did not start.
    ASSERT_TRUE(session_->Started());
    // The main window is the owner handed to RunModal.
    main_.Create(0, "main", WS_POPUP, 0, 40, 40, 800, 600);
    main_.ShowWindow(true);
    // copy and tempFolder stay the platform's, so the clipboard and the temporary folder are real;
    // only openLink and openText are replaced to record their arguments.
    actions_ = DefaultNetDiskActions();
    actions_.openLink = [this](std::string_view url) {
      links_.emplace_back(url);
      return false;  // as if no program handled the link
    };
    // The result comes from editorWorks_, so a test can make the editor fail after the file has
    // been written.
    actions_.openText = [this](const fs::path& file) {
      texts_.push_back(file);
      return editorWorks_;
    };
  }
  void TearDown() override {
    // Every run must have ended its frame and confirmed every message before the test ends.
    EXPECT_EQ(CWebFrame::Topmost(), nullptr);
    EXPECT_EQ(CMessage::Topmost(), nullptr);
    main_.DestroyWindow();
    // A successful Show leaves its file for the editor, so the files recorded here are removed
    // after each test.
    for (const fs::path& file : texts_)
      fs::remove(file);
  }

  // ModalDriver runs the steps in order while the modal loop runs, each one when its predicate
  // holds; Done reports whether every step ran, and the result is the value the frame closed with.
  int Run(const std::string& text, std::vector<frametest::Step> steps) {
    ModalDriver driver(std::move(steps));
    const int result = CWebFrame::RunModal(
        std::make_unique<CNetDiskFrame>(session_->Context().urls.netdiskUrl, text, actions_),
        main_.GetHWND(), kNetDiskFrameTitle);
    EXPECT_TRUE(driver.Done()) << driver.Failure();
    return result;
  }
  // The frame, once the net-disk page has loaded and filled itself in.
  std::function<bool()> PageUp(CWebFrame** out) {
    // Polled until true: the topmost frame must have loaded a URL starting with netdiskUrl (rfind
    // at 0 is a prefix test), and the page must have shown its 'actions' element, which it does
    // once it has filled itself in.
    return [out] {
      CWebFrame* frame = CWebFrame::Topmost();
      if (frame == nullptr ||
          frame->LoadedUrl().rfind(session_->Context().urls.netdiskUrl, 0) != 0 ||
          Show(frame, "document.getElementById('actions').hidden") != "boolean:false")
        return false;
      *out = frame;
      return true;
    };
  }
  static frametest::Step Answer(std::string name, std::string* text) {
    // Waits for a message box, keeps its text as UTF-8 and confirms it, which lets the frame go on
    // to close.
    return {std::move(name), [] { return CMessage::Topmost() != nullptr; },
            [text] {
              *text = WideToUtf8(CMessage::Topmost()->GetText());
              CMessage::Topmost()->Close(kMessageConfirmed);
            }};
  }

  class Main : public CWindowWnd {
   protected:
    std::string_view GetWindowClassName() const override { return "TestMain"; }
  };

  // Static so the PageUp lambda can reach it without capturing this.
  static uitest::StoreSession* session_;
  Main main_;
  NetDiskActions actions_;
  std::vector<std::string> links_;
  std::vector<fs::path> texts_;
  bool editorWorks_ = true;
};

uitest::StoreSession* NetDiskFrameTest::session_ = nullptr;

TEST_F(NetDiskFrameTest, ThePageReadsLinkAndCodeAndCopyPutsTheLinkOnTheClipboard) {
  const std::string url = "https://pan.example.com/s/1AbC-dEf";
  CWebFrame* frame = nullptr;
  std::string message;
  int step = 0;
  const int result =
      Run(FileText(url, "k7x2"),
          {{"the net-disk page", PageUp(&frame),
            [&] {
              // Read-only URL and Code come from the record; names are case-sensitive; writing
              // Order is accepted but leaves URL unchanged; WkeGlobal is published and Lanterna is
              // not.
              const std::vector<std::pair<std::string, std::string>> cases = {
                  {"NetDisk.URL", "string:\"" + url + "\""},
                  {"NetDisk.Code", "string:\"k7x2\""},
                  {"typeof NetDisk.Copy", "string:\"function\""},
                  {"typeof NetDisk.CloseFrame", "string:\"function\""},
                  {"NetDisk.url", "undefined"},  // names are compared exactly
                  {"(NetDisk.Order = '{}', NetDisk.URL)", "string:\"" + url + "\""},
                  {"document.getElementById('url').textContent", "string:\"" + url + "\""},
                  {"typeof WkeGlobal", "string:\"object\""},
                  {"typeof Lanterna", "string:\"undefined\""},
              };
              for (const auto& [expression, expected] : cases)
                EXPECT_EQ(Show(frame, expression), expected) << expression;
              // The window is rendered to a PNG under the render folder, whose directories are
              // created first.
              const fs::path file = fs::path(LANTERNA_RENDER_DIR) / "net_disk_frame.png";
              fs::create_directories(file.parent_path());
              EXPECT_TRUE(RenderWindowToPng(*frame, file));
              // setTimeout runs Copy after this step returns, outside the evaluation; Copy only
              // posts a message, so window.copied records whether the post succeeded.
              RunScript(frame, "setTimeout(function(){ window.copied = NetDisk.Copy(); }, 0)");
              // Proves the first step ran; the later steps depend on frame being set.
              step = 1;
            }},
           {"copied", [&] { return CMessage::Topmost() != nullptr; },
            [&] {
              EXPECT_EQ(Show(frame, "window.copied"), "boolean:true");
              // CopyLink hides the frame before showing its message.
              EXPECT_FALSE(frame->IsVisible());  // hidden while the message shows
            }},
           Answer("copy message", &message)});
  EXPECT_EQ(step, 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(message, kLinkCopiedText);
  // Reads the display's real clipboard, which CopyToClipboard wrote.
  gchar* clip = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(std::string(clip), url);
  g_free(clip);
}

TEST_F(NetDiskFrameTest, ShowWritesAPrivateTextFileWithTheLinkAndTheCodeWhenThereIsOne) {
  // One case with a code and one without; an empty code leaves out the code block entirely.
  const struct {
    const char* code;
    const char* text;
  } cases[] = {
      {"c0de", "网盘地址：\nhttps://pan.example.com/s/x\n\n激活码：\nc0de\n\n"},
      {"", "网盘地址：\nhttps://pan.example.com/s/x\n\n"},
  };
  for (const auto& c : cases) {
    // Cleared for each case so each run records exactly one file.
    texts_.clear();
    CWebFrame* frame = nullptr;
    const int result = Run(FileText("https://pan.example.com/s/x", c.code),
                           {{"the net-disk page", PageUp(&frame), [&] {
                               RunScript(frame, "setTimeout(function(){ NetDisk.Show(); }, 0)");
                             }}});
    EXPECT_EQ(result, 1) << c.code;
    ASSERT_EQ(texts_.size(), 1u) << c.code;
    const fs::path file = texts_[0];
    EXPECT_EQ(file.parent_path(), fs::temp_directory_path());
    // The name starts with "tmp", from the mkstemps template.
    EXPECT_EQ(file.filename().string().rfind("tmp", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), c.text) << c.code;
    fs::remove(file);
  }
}

TEST_F(NetDiskFrameTest, AnEditorThatCannotBeStartedEndsWithItsMessageAndZero) {
  // openText now fails after the file is written, so the frame shows kOpenFileFailedText and
  // closes with 0.
  editorWorks_ = false;
  CWebFrame* frame = nullptr;
  std::string message;
  const int result =
      Run(FileText("https://pan.example.com/s/x", "c"),
          {{"the net-disk page", PageUp(&frame),
            [&] { RunScript(frame, "setTimeout(function(){ NetDisk.Show(); }, 0)"); }},
           Answer("editor message", &message)});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message, kOpenFileFailedText);
}

TEST_F(NetDiskFrameTest, OpenEndsWithOneEvenWhenNothingOpensTheLink) {
  CWebFrame* frame = nullptr;
  const int result = Run(FileText("https://pan.example.com/s/y", "c"),
                         {{"the net-disk page", PageUp(&frame), [&] {
                             RunScript(frame, "setTimeout(function(){ NetDisk.Open(); }, 0)");
                           }}});
  // Open closes with 1 although the recorded openLink returned false.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(links_, std::vector<std::string>{"https://pan.example.com/s/y"});
}

TEST_F(NetDiskFrameTest, TheCloseButtonAndThePagesCloseFrameEndTheFrame) {
  CWebFrame* frame = nullptr;
  // CloseFrame from the page ends the frame with the status it is given, here 1.
  EXPECT_EQ(Run(FileText("https://pan.example.com/s/z", ""),
                {{"the net-disk page", PageUp(&frame),
                  [&] {
                    RunScript(frame,
                              "setTimeout(function(){ NetDisk.CloseFrame({status: 1}); }, 0)");
                  }}}),
            1);
  // The frame's close button ends it with 0.
  EXPECT_EQ(Run(FileText("https://pan.example.com/s/z", ""),
                {{"the net-disk page", PageUp(&frame),
                  [&] { frame->GetPaintManagerUI().SendNotify(frame->CloseButton(), "click"); }}}),
            0);
  // Neither run reached an action.
  EXPECT_TRUE(links_.empty());
  EXPECT_TRUE(texts_.empty());
}

// A file of type 2, an empty link, a text that is not JSON and an empty text are all refused
// before the page loads, so the only step is the message.
TEST_F(NetDiskFrameTest, FaultyFileTextsAreRefusedWithTheirMessage) {
  const std::string texts[] = {
      FileText("https://pan.example.com/s/x", "c", 2),  // a file of the file host
      FileText("", "c"),                                // no link
      "not json",
      "",
  };
  for (const std::string& text : texts) {
    std::string message;
    EXPECT_EQ(Run(text, {Answer("faulty file message", &message)}), 0) << text;
    EXPECT_EQ(message, kBadNetDiskFileText) << text;
  }
}

}  // namespace
}  // namespace lanterna
