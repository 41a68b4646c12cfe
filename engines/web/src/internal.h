// Shared state of the web engine module (UI process side).
#pragma once

#define WKE_BUILDING_MODULE 1
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engines/web/include/wke_api.h"
#include "engines/web/src/protocol.h"

struct wkeStringImpl {
  std::string utf8;
  std::u16string wide;
  bool wideValid = false;
  const char16_t* Wide();
  void Set(std::string text) {
    utf8 = std::move(text);
    wideValid = false;
  }
};

namespace wke {

std::u16string ToWide(const std::string& utf8);
std::string ToUtf8(const char16_t* wide);
std::string ToUtf8(const char16_t* wide, size_t length);

struct Channel;

}  // namespace wke

struct jsExecStateImpl {
  wkeWebView view = nullptr;
  std::shared_ptr<wke::Channel> channel;  // null: the view's current document
  uint32_t contextId = 0;                 // 0: the main frame
  bool fromPage = false;
  bool isMainFrame = false;
  std::string callerUrl;
  std::vector<jsValue> args;
};

namespace wke {

struct Channel {
  int fd = -1;
  guint watch = 0;
  wkeWebView view = nullptr;
  uint16_t generation = 0;  // document generation of the main frame it serves
  int waiting = 0;          // nesting of host-initiated calls on this channel
  int servingPage = 0;      // nesting of the page's own calls the host is serving
  uint32_t nextRequestId = 1;
  std::map<uint32_t, wire::Reader> earlyReplies;  // replies that belong to an outer wait
  void Close();
  ~Channel() { Close(); }
};

struct Callbacks {
  wkeTitleChangedCallback title = nullptr;
  void* titleParam = nullptr;
  wkeURLChangedCallback url = nullptr;
  void* urlParam = nullptr;
  wkePaintUpdatedCallback paint = nullptr;
  void* paintParam = nullptr;
  wkeAlertBoxCallback alert = nullptr;
  void* alertParam = nullptr;
  wkeConfirmBoxCallback confirm = nullptr;
  void* confirmParam = nullptr;
  wkePromptBoxCallback prompt = nullptr;
  void* promptParam = nullptr;
  wkeConsoleMessageCallback console = nullptr;
  void* consoleParam = nullptr;
  wkeNavigationCallback navigation = nullptr;
  void* navigationParam = nullptr;
  wkeCreateViewCallback createView = nullptr;
  void* createViewParam = nullptr;
  wkeDocumentReadyCallback ready = nullptr;
  void* readyParam = nullptr;
  wkeLoadingFinishCallback finish = nullptr;
  void* finishParam = nullptr;
  wkeWindowClosingCallback closing = nullptr;
  void* closingParam = nullptr;
  wkeWindowDestroyCallback destroy = nullptr;
  void* destroyParam = nullptr;
};

}  // namespace wke

struct wkeViewImpl {
  uint16_t id = 0;
  GtkWidget* window = nullptr;  // GtkOffscreenWindow, or a GtkWindow for web windows
  WebKitWebView* web = nullptr;
  bool windowed = false;
  bool destroyed = false;
  int busy = 0;            // calls into the view's callbacks in progress
  int inScriptDialog = 0;  // an alert/confirm/prompt of the page is being answered
  std::string name;
  std::string title;
  std::u16string titleWide;
  std::string cookie;
  std::u16string cookieWide;
  int width = 0;
  int height = 0;
  bool dirty = true;
  void* lastBits = nullptr;  // the caller's buffer last drawn into, its size and row length
  int lastWidth = 0;
  int lastHeight = 0;
  int lastPitch = 0;
  // What the offscreen window reported damaged since that copy; null: the whole
  // view is drawn next.
  cairo_region_t* damage = nullptr;
  bool transparent = false;
  bool awake = true;
  bool loadFailed = false;
  bool loadSucceeded = false;
  bool loadCompleted = false;
  bool documentReady = false;
  bool finishReported = false;
  std::string retryUri;          // loaded again once the load refused for its certificate has ended
  std::string droppedRepeatUri;  // repeated once after the network process dropped its request
  float volume = 1.0f;
  void* hostWindow = nullptr;
  unsigned modifiers = 0;  // keys held (shift, control, alt) as GdkModifierType bits
  uint16_t generation = 0;
  std::shared_ptr<wke::Channel> current;
  std::vector<std::shared_ptr<wke::Channel>> channels;
  std::map<uint32_t, jsNativeDescriptor*> natives;  // object id -> descriptor (current document)
  std::map<uint32_t, std::string> strings;          // string serial -> text (current document)
  jsExecStateImpl global;
  wke::Callbacks cb;
};

namespace wke {

// The engine's one web context (created by wkeInitialize).
WebKitWebContext* Context();
bool EnsureInitialized();

// Views by id, for script handles.
wkeWebView ViewById(uint16_t id);
bool IsLiveView(wkeWebView view);
void RegisterView(wkeWebView view);
void UnregisterView(wkeWebView view);
void DestroyAllViews();

// A page's alert, confirm or prompt answered by the view's handlers; WebKit's
// dialog request and the bridge's (made while the page answers a host call)
// both come here. Without a handler an alert shows nothing, a confirm is
// refused and a prompt answers null.
struct ScriptDialogAnswer {
  bool confirmed = false;
  bool hasText = false;  // a prompt's text; none is null
  std::string text;
};
ScriptDialogAnswer AnswerScriptDialog(wkeWebView view, wire::DialogKind kind,
                                      const std::string& message, const std::string& defaultText);

// Script bridge.
void AttachChannel(wkeWebView view, int fd);
void DropDocument(wkeWebView view);  // finalizes the native objects of the view's document
std::string VersionString();

// A view kept alive while its callbacks or a call into its page run (the page
// may destroy its own view meanwhile): destruction waits for the outermost.
class BusyScope {
 public:
  BusyScope() = default;
  explicit BusyScope(wkeWebView v) : view_(v) {
    if (view_)
      ++view_->busy;
  }
  BusyScope(BusyScope&& other) noexcept : view_(other.view_) { other.view_ = nullptr; }
  BusyScope& operator=(BusyScope&& other) noexcept {
    if (this != &other) {
      Release();
      view_ = other.view_;
      other.view_ = nullptr;
    }
    return *this;
  }
  ~BusyScope() { Release(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  void Release();
  wkeWebView view_ = nullptr;
};
void FreeView(wkeWebView view);

// TLS: certificates of a private authority the host trusts, for the named hosts only.
bool TrustCertificateFile(const char* file, const char* hosts);
bool VerifyAgainstTrusted(GTlsCertificate* certificate, const char* uri);

}  // namespace wke
