// The script bridge: the native objects that windows publish into their pages
// ("WkeGlobal", "Lanterna", "Custom", and the frames' own objects), on one
// mechanism (script_object.h).
//
// The bridge answers only the store's own pages: objects are published only
// into a document of the configured UI host, and every property read, write and
// function call is checked again against the calling frame, which must be the
// main frame showing a document of that host. Anything else reads undefined,
// and its calls return undefined and do nothing.
#pragma once

#include <initializer_list>
#include <string_view>

#include "client/kit/ui_types.h"
#include "engines/web/include/wke_api.h"

namespace lanterna {

enum class ScriptKind {
  kWindow,   // "WkeGlobal": the window whose page it serves
  kStore,    // "Lanterna": the store, through the main window
  kDialog,   // "Custom": the web dialog's options
  kLogin,    // "Login"
  kNetDisk,  // "NetDisk"
  kPayFor,   // "Orders"
  kPay,      // "Sales"
};

// The global name a kind is published as.
const char* ScriptKindName(ScriptKind kind);

// Called from a window's OnUrlChanged with the view's new address. Sets
// "WkeEngine" (the engine's version text), then one object per kind in the
// order given (the window object last, by convention). Publishes nothing unless
// url is a document of the configured UI host. window: the handle the window
// object acts on (CloseFrame, DragMove, Prompt). text: the kind's text ("Custom":
// the window-options text as received; the frames: their own texts).
void PublishScriptObjects(wkeWebView view, const wkeWChar* url, HWND window,
                          std::initializer_list<ScriptKind> kinds, std::string_view text = {});

// True only for a call from a page's main frame whose document is the UI
// host's (the per-call lock of every bound function and object callback).
bool IsTrustedCaller(jsExecState es);

}  // namespace lanterna
