/*
 * C interface of the web engine module Web/Webkit.so.
 *
 * The client loads the module at run time and resolves these names; it does not
 * link against it. Wide text is UTF-16 in char16_t units; boolean results are
 * 32-bit integers (0 false, nonzero true). Every function is called on the UI
 * thread, and every callback arrives on it.
 */
#ifndef LANTERNA_WKE_API_H
#define LANTERNA_WKE_API_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(WKE_BUILDING_MODULE)
#define WKE_API __attribute__((visibility("default")))
#else
#define WKE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int wkeBool;
typedef char16_t wkeWChar;

/* Handle of one view (windowless, or a web window). */
typedef struct wkeViewImpl* wkeWebView;
/* Engine string handed to callbacks; read it with wkeGetString / wkeGetStringW. */
typedef struct wkeStringImpl* wkeString;
/* Script execution state of one page, or of one call from a page. */
typedef struct jsExecStateImpl* jsExecState;
/* A script value: primitives are held inline, page objects and strings as handles
 * into the page's document. A handle whose document has gone fails cleanly. */
typedef uint64_t jsValue;

typedef enum jsType {
  JSTYPE_NUMBER = 0,
  JSTYPE_STRING = 1,
  JSTYPE_BOOLEAN = 2,
  JSTYPE_OBJECT = 3,
  JSTYPE_FUNCTION = 4,
  JSTYPE_UNDEFINED = 5,
  JSTYPE_ARRAY = 6,
  JSTYPE_NULL = 7
} jsType;

/* Native objects: the host allocates a descriptor (with fields of its own behind it)
 * and hands its address to jsObject or jsFunction. The engine calls finalize once
 * the page's object is collected or its document goes. */
struct jsNativeDescriptor;
typedef jsValue (*jsGetPropertyCallback)(jsExecState es, jsValue object, const char* propertyName);
typedef wkeBool (*jsSetPropertyCallback)(jsExecState es, jsValue object, const char* propertyName,
                                         jsValue value);
typedef void (*jsFinalizeCallback)(struct jsNativeDescriptor* data);
typedef jsValue (*jsCallAsFunctionCallback)(jsExecState es, jsValue object, jsValue* args,
                                            int argCount);

typedef struct jsNativeDescriptor {
  char typeName[100];
  jsGetPropertyCallback propertyGet;
  jsSetPropertyCallback propertySet;
  jsFinalizeCallback finalize;
  jsCallAsFunctionCallback callAsFunction;
} jsNativeDescriptor;

typedef jsValue (*jsNativeFunction)(jsExecState es);

/* Settings block of wkeConfigure / wkeInitializeEx (1236 bytes; all zero = defaults). */
typedef struct wkeSettings {
  uint32_t mask;
  char reserved[1232];
} wkeSettings;

typedef struct wkeRect {
  int x;
  int y;
  int w;
  int h;
} wkeRect;

/* Navigation kinds handed to the navigation callback. */
typedef enum wkeNavigationType {
  WKE_NAVIGATION_LINK_CLICK = 0,
  WKE_NAVIGATION_FORM_SUBMIT = 1,
  WKE_NAVIGATION_BACK_FORWARD = 2,
  WKE_NAVIGATION_RELOAD = 3,
  WKE_NAVIGATION_FORM_RESUBMIT = 4,
  WKE_NAVIGATION_OTHER = 5
} wkeNavigationType;

typedef enum wkeLoadingResult {
  WKE_LOADING_SUCCEEDED = 0,
  WKE_LOADING_FAILED = 1,
  WKE_LOADING_CANCELED = 2
} wkeLoadingResult;

typedef enum wkeWindowType {
  WKE_WINDOW_TYPE_POPUP = 0,
  WKE_WINDOW_TYPE_TRANSPARENT = 1,
  WKE_WINDOW_TYPE_CONTROL = 2
} wkeWindowType;

/* Information records handed to callbacks (valid during the callback). */
typedef struct wkeNewViewInfo {
  wkeNavigationType navigationType;
  wkeString url;
  wkeString target;
  int x, y, width, height;
  wkeBool menuBarVisible, statusBarVisible, toolBarVisible, locationBarVisible;
  wkeBool scrollbarsVisible, resizable, fullscreen;
} wkeNewViewInfo;

typedef struct wkeDocumentReadyInfo {
  wkeString url;
  wkeBool isMainFrame;
} wkeDocumentReadyInfo;

typedef enum wkeConsoleLevel {
  WKE_CONSOLE_LOG = 1,
  WKE_CONSOLE_WARNING = 2,
  WKE_CONSOLE_ERROR = 3,
  WKE_CONSOLE_DEBUG = 4,
  WKE_CONSOLE_INFO = 5
} wkeConsoleLevel;

typedef struct wkeConsoleMessage {
  wkeConsoleLevel level;
  wkeString message;
  wkeString url;
  unsigned lineNumber;
} wkeConsoleMessage;

/* Who called: the document address of the calling frame and whether it is the
 * main frame. Filled for calls that came from a page (bound functions and native
 * object callbacks); the text is valid during the call. */
typedef struct wkeCallerInfo {
  const char* url;
  wkeBool isMainFrame;
} wkeCallerInfo;

typedef void (*wkeTitleChangedCallback)(wkeWebView view, void* param, const wkeString title);
typedef void (*wkeURLChangedCallback)(wkeWebView view, void* param, const wkeString url);
typedef void (*wkePaintUpdatedCallback)(wkeWebView view, void* param, int x, int y, int cx, int cy);
typedef void (*wkeAlertBoxCallback)(wkeWebView view, void* param, const wkeString msg);
typedef wkeBool (*wkeConfirmBoxCallback)(wkeWebView view, void* param, const wkeString msg);
typedef wkeBool (*wkePromptBoxCallback)(wkeWebView view, void* param, const wkeString msg,
                                        const wkeString defaultResult, wkeString result);
typedef void (*wkeConsoleMessageCallback)(wkeWebView view, void* param,
                                          const wkeConsoleMessage* message);
typedef wkeBool (*wkeNavigationCallback)(wkeWebView view, void* param,
                                         wkeNavigationType navigationType, wkeString url);
typedef wkeWebView (*wkeCreateViewCallback)(wkeWebView view, void* param,
                                            const wkeNewViewInfo* info);
typedef void (*wkeDocumentReadyCallback)(wkeWebView view, void* param,
                                         const wkeDocumentReadyInfo* info);
typedef void (*wkeLoadingFinishCallback)(wkeWebView view, void* param, const wkeString url,
                                         wkeLoadingResult result, const wkeString failedReason);
typedef wkeBool (*wkeWindowClosingCallback)(wkeWebView view, void* param);
typedef void (*wkeWindowDestroyCallback)(wkeWebView view, void* param);

/* File system hooks of wkeSetFileSystem (accepted and ignored: pages use the real files). */
typedef void* (*wkeFileOpen)(const char* path);
typedef void (*wkeFileClose)(void* handle);
typedef size_t (*wkeFileSize)(void* handle);
typedef int (*wkeFileRead)(void* handle, void* buffer, size_t size);
typedef int (*wkeFileSeek)(void* handle, int offset, int origin);

/* ---- engine ---- */
WKE_API void wkeInitialize(void);
WKE_API void wkeInitializeEx(const wkeSettings* settings);
WKE_API void wkeConfigure(const wkeSettings* settings);
WKE_API void wkeFinalize(void);
WKE_API void wkeUpdate(void);
WKE_API unsigned wkeGetVersion(void);
WKE_API const char* wkeGetVersionString(void);
WKE_API void wkeSetFileSystem(wkeFileOpen pfnOpen, wkeFileClose pfnClose, wkeFileSize pfnSize,
                              wkeFileRead pfnRead, wkeFileSeek pfnSeek);

/* ---- views ---- */
WKE_API wkeWebView wkeCreateWebView(void);
WKE_API void wkeDestroyWebView(wkeWebView view);
WKE_API const char* wkeGetName(wkeWebView view);
WKE_API void wkeSetName(wkeWebView view, const char* name);
WKE_API wkeBool wkeIsTransparent(wkeWebView view);
WKE_API void wkeSetTransparent(wkeWebView view, wkeBool transparent);
WKE_API void wkeSetUserAgent(wkeWebView view, const char* userAgent);
WKE_API void wkeSetUserAgentW(wkeWebView view, const wkeWChar* userAgent);
WKE_API void wkeLoadURL(wkeWebView view, const char* url);
WKE_API void wkeLoadURLW(wkeWebView view, const wkeWChar* url);
WKE_API void wkePostURL(wkeWebView view, const char* url, const char* postData, int postLen);
WKE_API void wkePostURLW(wkeWebView view, const wkeWChar* url, const char* postData, int postLen);
WKE_API void wkeLoadHTML(wkeWebView view, const char* html);
WKE_API void wkeLoadHTMLW(wkeWebView view, const wkeWChar* html);
WKE_API void wkeLoadFile(wkeWebView view, const char* fileName);
WKE_API void wkeLoadFileW(wkeWebView view, const wkeWChar* fileName);
WKE_API void wkeLoad(wkeWebView view, const char* url);
WKE_API void wkeLoadW(wkeWebView view, const wkeWChar* url);
WKE_API wkeBool wkeIsLoadingSucceeded(wkeWebView view);
WKE_API wkeBool wkeIsLoadingFailed(wkeWebView view);
WKE_API wkeBool wkeIsLoadingCompleted(wkeWebView view);
WKE_API wkeBool wkeIsDocumentReady(wkeWebView view);
WKE_API void wkeStopLoading(wkeWebView view);
WKE_API void wkeReload(wkeWebView view);
WKE_API const char* wkeGetTitle(wkeWebView view);
WKE_API const wkeWChar* wkeGetTitleW(wkeWebView view);
WKE_API void wkeResize(wkeWebView view, int width, int height);
WKE_API int wkeGetWidth(wkeWebView view);
WKE_API int wkeGetHeight(wkeWebView view);
WKE_API int wkeGetContentWidth(wkeWebView view);
WKE_API int wkeGetContentHeight(wkeWebView view);
WKE_API void wkeSetDirty(wkeWebView view, wkeBool dirty);
WKE_API wkeBool wkeIsDirty(wkeWebView view);
WKE_API void wkeAddDirtyArea(wkeWebView view, int x, int y, int w, int h);
WKE_API void wkeLayoutIfNeeded(wkeWebView view);
/* Paints the view into a top-down 32-bit BGRA buffer (premultiplied alpha) of the
 * view's size; pitch 0 means width * 4. wkePaint always paints; wkePaint2 paints
 * only when the view has a new frame (or the buffer changed) and says so. */
WKE_API void wkePaint(wkeWebView view, void* bits, int pitch);
WKE_API wkeBool wkePaint2(wkeWebView view, void* bits, int pitch);
WKE_API wkeBool wkeRepaintIfNeeded(wkeWebView view);
WKE_API void* wkeGetViewDC(wkeWebView view);
WKE_API wkeBool wkeCanGoBack(wkeWebView view);
WKE_API wkeBool wkeGoBack(wkeWebView view);
WKE_API wkeBool wkeCanGoForward(wkeWebView view);
WKE_API wkeBool wkeGoForward(wkeWebView view);
WKE_API void wkeEditorSelectAll(wkeWebView view);
WKE_API void wkeEditorCopy(wkeWebView view);
WKE_API void wkeEditorCut(wkeWebView view);
WKE_API void wkeEditorPaste(wkeWebView view);
WKE_API void wkeEditorDelete(wkeWebView view);
WKE_API const wkeWChar* wkeGetCookieW(wkeWebView view);
WKE_API const char* wkeGetCookie(wkeWebView view);
WKE_API void wkeSetCookieEnabled(wkeWebView view, wkeBool enable);
WKE_API wkeBool wkeIsCookieEnabled(wkeWebView view);
WKE_API void wkeSetMediaVolume(wkeWebView view, float volume);
WKE_API float wkeGetMediaVolume(wkeWebView view);
/* Input. message: 0x0200 move, 0x0201/0x0202/0x0203 left down/up/double click,
 * 0x0204/0x0205/0x0206 right, 0x0207/0x0208/0x0209 middle. flags: 0x01 left,
 * 0x02 right, 0x04 shift, 0x08 control, 0x10 middle. */
WKE_API wkeBool wkeFireMouseEvent(wkeWebView view, unsigned message, int x, int y, unsigned flags);
WKE_API wkeBool wkeFireContextMenuEvent(wkeWebView view, int x, int y, unsigned flags);
WKE_API wkeBool wkeFireMouseWheelEvent(wkeWebView view, int x, int y, int delta, unsigned flags);
WKE_API wkeBool wkeFireKeyUpEvent(wkeWebView view, unsigned virtualKeyCode, unsigned flags,
                                  wkeBool systemKey);
WKE_API wkeBool wkeFireKeyDownEvent(wkeWebView view, unsigned virtualKeyCode, unsigned flags,
                                    wkeBool systemKey);
WKE_API wkeBool wkeFireKeyPressEvent(wkeWebView view, unsigned charCode, unsigned flags,
                                     wkeBool systemKey);
WKE_API void wkeSetFocus(wkeWebView view);
WKE_API void wkeKillFocus(wkeWebView view);
WKE_API wkeRect wkeGetCaretRect(wkeWebView view);
WKE_API jsValue wkeRunJS(wkeWebView view, const char* script);
WKE_API jsValue wkeRunJSW(wkeWebView view, const wkeWChar* script);
WKE_API jsExecState wkeGlobalExec(wkeWebView view);
WKE_API void wkeSleep(wkeWebView view);
WKE_API void wkeWake(wkeWebView view);
WKE_API wkeBool wkeIsAwake(wkeWebView view);
WKE_API void wkeSetZoomFactor(wkeWebView view, float factor);
WKE_API float wkeGetZoomFactor(wkeWebView view);
WKE_API void wkeSetEditable(wkeWebView view, wkeBool editable);
WKE_API void wkeSetHostWindow(wkeWebView view, void* hostWindow);
WKE_API void* wkeGetHostWindow(wkeWebView view);

/* ---- strings ---- */
WKE_API const char* wkeGetString(const wkeString string);
WKE_API const wkeWChar* wkeGetStringW(const wkeString string);
WKE_API void wkeSetString(wkeString string, const char* text, size_t length);
WKE_API void wkeSetStringW(wkeString string, const wkeWChar* text, size_t length);

/* ---- view callbacks ---- */
WKE_API void wkeOnTitleChanged(wkeWebView view, wkeTitleChangedCallback callback, void* param);
WKE_API void wkeOnURLChanged(wkeWebView view, wkeURLChangedCallback callback, void* param);
WKE_API void wkeOnPaintUpdated(wkeWebView view, wkePaintUpdatedCallback callback, void* param);
WKE_API void wkeOnAlertBox(wkeWebView view, wkeAlertBoxCallback callback, void* param);
WKE_API void wkeOnConfirmBox(wkeWebView view, wkeConfirmBoxCallback callback, void* param);
WKE_API void wkeOnPromptBox(wkeWebView view, wkePromptBoxCallback callback, void* param);
WKE_API void wkeOnConsoleMessage(wkeWebView view, wkeConsoleMessageCallback callback, void* param);
WKE_API void wkeOnNavigation(wkeWebView view, wkeNavigationCallback callback, void* param);
WKE_API void wkeOnCreateView(wkeWebView view, wkeCreateViewCallback callback, void* param);
WKE_API void wkeOnDocumentReady(wkeWebView view, wkeDocumentReadyCallback callback, void* param);
WKE_API void wkeOnLoadingFinish(wkeWebView view, wkeLoadingFinishCallback callback, void* param);

/* ---- web windows (a view in a top-level window of its own) ---- */
WKE_API wkeWebView wkeCreateWebWindow(wkeWindowType type, void* parent, int x, int y, int width,
                                      int height);
WKE_API void wkeDestroyWebWindow(wkeWebView view);
WKE_API void* wkeGetWindowHandle(wkeWebView view);
WKE_API void wkeOnWindowClosing(wkeWebView view, wkeWindowClosingCallback callback, void* param);
WKE_API void wkeOnWindowDestroy(wkeWebView view, wkeWindowDestroyCallback callback, void* param);
WKE_API void wkeShowWindow(wkeWebView view, wkeBool show);
WKE_API void wkeEnableWindow(wkeWebView view, wkeBool enable);
WKE_API void wkeMoveWindow(wkeWebView view, int x, int y, int width, int height);
WKE_API void wkeMoveToCenter(wkeWebView view);
WKE_API void wkeResizeWindow(wkeWebView view, int width, int height);
WKE_API void wkeSetWindowTitle(wkeWebView view, const char* title);
WKE_API void wkeSetWindowTitleW(wkeWebView view, const wkeWChar* title);

/* ---- script values ---- */
WKE_API void jsBindFunction(const char* name, jsNativeFunction fn, unsigned argCount);
WKE_API void jsBindGetter(const char* name, jsNativeFunction fn);
WKE_API void jsBindSetter(const char* name, jsNativeFunction fn);
WKE_API int jsArgCount(jsExecState es);
WKE_API jsType jsArgType(jsExecState es, int index);
WKE_API jsValue jsArg(jsExecState es, int index);
WKE_API jsType jsTypeOf(jsValue v);
WKE_API wkeBool jsIsNumber(jsValue v);
WKE_API wkeBool jsIsString(jsValue v);
WKE_API wkeBool jsIsBoolean(jsValue v);
WKE_API wkeBool jsIsObject(jsValue v);
WKE_API wkeBool jsIsFunction(jsValue v);
WKE_API wkeBool jsIsUndefined(jsValue v);
WKE_API wkeBool jsIsNull(jsValue v);
WKE_API wkeBool jsIsArray(jsValue v);
WKE_API wkeBool jsIsTrue(jsValue v);
WKE_API wkeBool jsIsFalse(jsValue v);
WKE_API int jsToInt(jsExecState es, jsValue v);
WKE_API float jsToFloat(jsExecState es, jsValue v);
WKE_API double jsToDouble(jsExecState es, jsValue v);
WKE_API wkeBool jsToBoolean(jsExecState es, jsValue v);
/* Text valid until the next jsToTempString / jsToTempStringW call. */
WKE_API const char* jsToTempString(jsExecState es, jsValue v);
WKE_API const wkeWChar* jsToTempStringW(jsExecState es, jsValue v);
WKE_API jsValue jsInt(int n);
WKE_API jsValue jsFloat(float f);
WKE_API jsValue jsDouble(double d);
WKE_API jsValue jsBoolean(wkeBool b);
WKE_API jsValue jsUndefined(void);
WKE_API jsValue jsNull(void);
WKE_API jsValue jsTrue(void);
WKE_API jsValue jsFalse(void);
WKE_API jsValue jsString(jsExecState es, const char* str);
WKE_API jsValue jsStringW(jsExecState es, const wkeWChar* str);
WKE_API jsValue jsEmptyObject(jsExecState es);
WKE_API jsValue jsEmptyArray(jsExecState es);
WKE_API jsValue jsObject(jsExecState es, jsNativeDescriptor* data);
WKE_API jsValue jsFunction(jsExecState es, jsNativeDescriptor* data);
WKE_API jsNativeDescriptor* jsGetData(jsExecState es, jsValue object);
WKE_API jsValue jsGet(jsExecState es, jsValue object, const char* prop);
WKE_API void jsSet(jsExecState es, jsValue object, const char* prop, jsValue v);
WKE_API jsValue jsGetAt(jsExecState es, jsValue object, int index);
WKE_API void jsSetAt(jsExecState es, jsValue object, int index, jsValue v);
WKE_API int jsGetLength(jsExecState es, jsValue object);
WKE_API void jsSetLength(jsExecState es, jsValue object, int length);
WKE_API jsValue jsGlobalObject(jsExecState es);
WKE_API wkeWebView jsGetWebView(jsExecState es);
WKE_API jsValue jsEval(jsExecState es, const char* str);
WKE_API jsValue jsEvalW(jsExecState es, const wkeWChar* str);
WKE_API jsValue jsCall(jsExecState es, jsValue func, jsValue thisObject, jsValue* args,
                       int argCount);
WKE_API jsValue jsCallGlobal(jsExecState es, jsValue func, jsValue* args, int argCount);
WKE_API jsValue jsGetGlobal(jsExecState es, const char* prop);
WKE_API void jsSetGlobal(jsExecState es, const char* prop, jsValue v);
WKE_API void jsGC(void);

/* ---- additions of this module (not in the resolution list) ---- */
/* Fills info for an execution state that belongs to a call from a page; returns 0
 * (and clears info) for any other state. */
WKE_API wkeBool wkeGetCallerInfo(jsExecState es, wkeCallerInfo* info);
/* Trusts the PEM certificate authorities in file for pages' TLS connections to
 * the named hosts, in addition to the system store; verification stays on, and
 * for any other host the authorities count for nothing. hosts: host names or
 * base addresses ("127.0.0.1 localhost", "https://store.example:8443"),
 * separated by blanks or commas. Each call replaces the previous file and hosts.
 * Returns 0 when the file cannot be read. */
WKE_API wkeBool wkeSetTrustedCertificateFile(const char* file, const char* hosts);

#ifdef __cplusplus
}
#endif

#endif /* LANTERNA_WKE_API_H */
