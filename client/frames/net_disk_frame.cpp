/*
 * Decodes an order file from its JSON text, loads the store's net-disk page for it, and publishes
 * a "NetDisk" script object whose URL and Code read the decoded record. Copy, Open and Show only
 * post window messages; HandleCustomMessage then runs the matching action on the frame's own
 * thread, and each action closes the frame. The desktop work goes through NetDiskActions, so a
 * caller can replace the clipboard, browser, editor and temporary folder. Show writes a new
 * owner-only temporary text file and leaves it for the editor.
 */
#include "client/frames/net_disk_frame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>
#include <vector>

#include "client/app/app_context.h"
#include "client/frames/pay_frame.h"
#include "client/kit/window.h"
#include "client/platform/log.h"
#include "client/platform/shell.h"
#include "client/platform/text.h"
#include "client/platform/text_editor.h"
#include "client/service/json_error.h"
#include "client/service/json_text.h"
#include "client/ui/message_dlg.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

// Writes all of text to fd; false on any failure.
bool WriteAll(int fd, const std::string& text) {
  // Loops because write may take only part of the text; EINTR retries, and a return of 0 counts as
  // failure so the loop cannot spin.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

NetDiskActions DefaultNetDiskActions() {
  NetDiskActions actions;
  actions.copy = [](std::string_view text) { return CopyToClipboard(text); };
  actions.openLink = [](std::string_view text) { return ShellOpen(text); };
  actions.openText = [](const fs::path& file) { return OpenTextFileInEditor(file); };
  actions.tempFolder = [] {
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    // An error yields an empty path, which ShowInEditor treats as no folder.
    return ec ? fs::path() : folder;
  };
  return actions;
}

std::string NetDiskFileText(const OrderFile& file) {
  // The link block is always present; url x with code c0de gives the link block followed by the
  // code block, each closed by a blank line.
  std::string text = "网盘地址：\n" + file.url + "\n\n";
  if (!file.actCode.empty())
    text += "激活码：\n" + file.actCode + "\n\n";
  return text;
}

CNetDiskFrame::CNetDiskFrame(std::string url, std::string fileText, NetDiskActions actions)
    : url_(std::move(url)), fileText_(std::move(fileText)), actions_(std::move(actions)) {
  // A text that does not parse leaves the record empty.
  if (!fileText_.empty()) {
    // An empty text skips decoding and keeps the default record; on JsonError the record is reset,
    // so members decoded before the error are dropped too.
    try {
      // A text without any member leaves the record empty; LoadContent refuses it.
      (void)DecodeJsonText(fileText_, file_);
    } catch (const JsonError&) {
      file_ = {};
    }
  }
}

void CNetDiskFrame::LoadContent(CWkeWebkitUI& web) {
  // Only a type-1 file with a link loads the page; anything else shows the message with no owner
  // and closes with 0.
  if (file_.file_type == 1 && !file_.url.empty()) {
    LoadThroughLoadingPage(web, kNetDiskBackground, url_);
    return;
  }
  ShowMessageDlg(0, std::string_view(kBadNetDiskFileText));
  Close(0);
}

void CNetDiskFrame::PublishObjects(CWkeWebkitUI& web, const wkeWChar* url) {
  // The table is registered before publishing so the kNetDisk kind can be resolved; fileText_
  // becomes the object's text.
  RegisterKindTable(ScriptKind::kNetDisk, NetDiskObjectTable());
  PublishKinds(web, url, {ScriptKind::kNetDisk, ScriptKind::kWindow}, fileText_);
}

// The three messages posted by PostToFrame arrive here; any other message goes to CWebFrame.
LRESULT CNetDiskFrame::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  switch (msg) {
    case kCopyMessage:
      handled = true;
      CopyLink();
      return 0;
    case kOpenMessage:
      handled = true;
      OpenLink();
      return 0;
    case kShowMessage:
      handled = true;
      ShowInEditor();
      return 0;
    default:
      return CWebFrame::HandleCustomMessage(msg, wParam, lParam, handled);
  }
}

void CNetDiskFrame::CopyLink() {
  ShowWindow(false);
  // An unset copy counts as a failure; the link is converted to UTF-8 because the actions take
  // UTF-8.
  const bool copied = actions_.copy && actions_.copy(AnsiToUtf8(file_.url));
  ShowMessageDlg(GetHWND(), std::string_view(copied ? kLinkCopiedText : kCopyFailedText));
  Close(copied ? 1 : 0);
}

void CNetDiskFrame::OpenLink() {
  // The link is not written to the log: it leads to what the user paid for.
  if (actions_.openLink && !actions_.openLink(AnsiToUtf8(file_.url)))
    LogWarning("the net-disk link could not be opened");
  Close(1);  // whatever the shell did
}

void CNetDiskFrame::ShowInEditor() {
  ShowWindow(false);
  // An unset tempFolder is treated like an empty folder.
  const fs::path folder = actions_.tempFolder ? actions_.tempFolder() : fs::path();
  if (folder.empty()) {
    ShowMessageDlg(GetHWND(), std::string_view(kNoTempFolderText));
    Close(0);
    return;
  }
  // A new file only the user may read or write (mkstemps: 0600, never an existing name).
  std::string name = (folder / "tmpXXXXXX.txt").string();
  // mkstemps rewrites the XXXXXX in place, so it needs a writable NUL-terminated buffer; 4 is the
  // length of the ".txt" suffix kept after them.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), 4);
  bool written = false;
  if (fd >= 0) {
    fchmod(fd, 0600);
    written = WriteAll(fd, AnsiToUtf8(NetDiskFileText(file_)));
    // The file counts as written only if every byte was written and close succeeded.
    written = (close(fd) == 0) && written;
  }
  if (!written) {
    // A file that was created but could not be completed is removed before the message.
    if (fd >= 0)
      unlink(buffer.data());
    ShowMessageDlg(GetHWND(), std::string_view(kTempFileFailedText));
    Close(0);
    return;
  }
  shownFile_ = fs::path(buffer.data());
  // An unset openText counts as a failure to open.
  if (!actions_.openText || !actions_.openText(shownFile_)) {
    ShowMessageDlg(GetHWND(), std::string_view(kOpenFileFailedText));
    Close(0);
    return;
  }
  Close(1);  // the file stays for the editor
}

int OpenNetDiskFrame(HWND owner, std::string_view fileText) {
  const AppContext* app = App();
  if (app == nullptr)
    return 0;
  return CWebFrame::RunModal(
      std::make_unique<CNetDiskFrame>(app->urls.netdiskUrl, std::string(fileText)), owner,
      kNetDiskFrameTitle);
}

// ---- "NetDisk" ----------------------------------------------------------------
namespace {

// "URL" and "Code" come from the record decoded when the frame was made from the
// same text as the object; writing "Order" does not change them.
const OrderFile* FrameFile(ScriptCall& call) {
  // The frame is found from the window of the calling object; if it is not a CNetDiskFrame, URL
  // and Code read as empty strings.
  auto* frame = dynamic_cast<CNetDiskFrame*>(FromHandle(call.self.window));
  return frame == nullptr ? nullptr : &frame->File();
}

jsValue NetDiskUrl(ScriptCall& call) {
  const OrderFile* file = FrameFile(call);
  return call.String(file == nullptr ? std::string() : file->url);
}

jsValue NetDiskCode(ScriptCall& call) {
  const OrderFile* file = FrameFile(call);
  return call.String(file == nullptr ? std::string() : file->actCode);
}

template <UINT Message>
jsValue PostToFrame(ScriptCall& call) {
  // The action runs later from the message loop, so the script only learns whether the message was
  // queued; a window that no longer exists gives false.
  if (!IsWindow(call.self.window))
    return call.Bool(false);
  return call.Bool(PostMessage(call.self.window, Message, 0, 0));
}

bool NetDiskSet(ScriptCall& call, std::string_view name, jsValue value) {
  // Only "Order" can be written, and it replaces the object's text; any other name returns false.
  if (name != "Order")
    return false;
  call.self.text = call.Narrow(value);
  return true;
}

const ScriptProperty kNetDiskProperties[] = {
    {"URL", &NetDiskUrl, nullptr},
    {"Code", &NetDiskCode, nullptr},
    {"CloseFrame", nullptr, &FrameCloseFrame},
    {"Copy", nullptr, &PostToFrame<CNetDiskFrame::kCopyMessage>},
    {"Open", nullptr, &PostToFrame<CNetDiskFrame::kOpenMessage>},
    {"Show", nullptr, &PostToFrame<CNetDiskFrame::kShowMessage>},
};

}  // namespace

const ScriptKindTable& NetDiskObjectTable() {
  // Built once, on first use, and shared by every frame.
  static const ScriptKindTable table{"NetDisk", kNetDiskProperties, &NetDiskSet};
  return table;
}

}  // namespace lanterna
