// Views: a WebKitWebView inside a GtkOffscreenWindow (or a GtkWindow for web
// windows), painted into the caller's buffer and fed with synthesized input.
#include <cstring>
#include <unordered_map>

#include "engines/web/src/internal.h"

namespace wke {
namespace {

// Live views keyed by their id. Ids run from 1 to kMaxViewId, and ViewById and IsLiveView look
// views up here, so a view leaves the map in FreeView before its memory is released.
std::unordered_map<uint16_t, wkeWebView> g_views;
// Next id to try. It wraps from kMaxViewId back to 1, so 0 is never handed out and NewView can
// read an id of 0 as "no id was free".
uint16_t g_nextId = 1;
constexpr uint16_t kMaxViewId = 0x1FFF;  // 13 bits of a script handle

bool Alive(wkeWebView v) {
  return v && !v->destroyed;
}

// Releases the pending damage region. A null damage with dirty set means the next paint copies the
// whole view instead of clipping to a region.
void DropDamage(wkeWebView v) {
  if (v->damage != nullptr)
    cairo_region_destroy(v->damage);
  v->damage = nullptr;
}

// The whole view is drawn at the next paint.
void MarkDirty(wkeWebView v) {
  v->dirty = true;
  // With the region gone, Paint's partial path (which needs damage != nullptr) is skipped, so
  // every pixel is drawn again.
  DropDamage(v);
}

// Reports the end of a load at most once. finishReported is cleared on WEBKIT_LOAD_STARTED, and
// the handlers that must hide or force a report set or clear it beforehand.
void ReportFinish(wkeWebView v, const char* uri, wkeLoadingResult result,
                  const std::string& reason) {
  if (v->finishReported)
    return;
  v->finishReported = true;
  // The status flags are set before the host callback runs, so a host that queries
  // wkeIsLoadingSucceeded from inside the callback already sees the outcome.
  v->loadCompleted = true;
  v->loadSucceeded = result == WKE_LOADING_SUCCEEDED;
  v->loadFailed = result == WKE_LOADING_FAILED;
  if (!v->cb.finish)
    return;
  // The BusyScope keeps the view from being freed if the host destroys it from inside the
  // callback; wkeDestroyWebView then only marks it destroyed.
  BusyScope busy(v);
  wkeStringImpl url, why;
  url.Set(uri ? uri : "");
  why.Set(reason);
  v->cb.finish(v, v->cb.finishParam, &url, result, &why);
}

// Caches the page title on every notify::title, so wkeGetTitle works without a callback, then
// forwards it to the host if one is set.
void OnTitle(WebKitWebView* web, GParamSpec*, gpointer data) {
  auto* v = static_cast<wkeWebView>(data);
  if (!Alive(v))
    return;
  const char* t = webkit_web_view_get_title(web);
  v->title = t ? t : "";
  if (!v->cb.title)
    return;
  BusyScope busy(v);
  wkeStringImpl s;
  s.Set(v->title);
  v->cb.title(v, v->cb.titleParam, &s);
}

// A one-shot repeat load shared by an idle source and a timer. It holds the view id rather than
// the pointer, so a view destroyed meanwhile is simply not found.
struct Retry {
  uint16_t viewId;
  std::string uri;
  // Set by whichever source runs first, so the address is loaded once even though both sources
  // fire.
  bool done = false;
  int sources = 2;  // the idle source and the fallback timer
};

// Each source removes itself after one run. The second source to fire finds done set and does
// nothing.
gboolean RetryLoad(gpointer data) {
  auto* r = static_cast<Retry*>(data);
  if (!r->done) {
    r->done = true;
    wkeWebView v = ViewById(r->viewId);
    if (Alive(v))
      webkit_web_view_load_uri(v->web, r->uri.c_str());
  }
  return G_SOURCE_REMOVE;
}

// Destroy notify of both sources: the Retry is deleted only when the last of the two is removed.
// For example, the idle source runs and drops sources to 1, then the 250 ms timer runs and drops
// it to 0.
void ReleaseRetry(gpointer data) {
  auto* r = static_cast<Retry*>(data);
  if (--r->sources == 0)
    delete r;
}

// The repeat waits for the work WebKit left after the refused load (started
// before it, the repeat was now and then cancelled by it); a main loop that
// never goes idle still gets it from the timer.
void ScheduleRetry(wkeWebView v, std::string uri) {
  // The id is copied now; the uri is moved in, so the caller's string must not be relied on
  // afterwards.
  auto* r = new Retry{v->id, std::move(uri)};
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, RetryLoad, r, ReleaseRetry);
  g_timeout_add_full(G_PRIORITY_DEFAULT, 250, RetryLoad, r, ReleaseRetry);
}

// Drives the per-load state. A start resets every status flag for the new load; a finish reports
// success unless a handler already marked this load as reported, then launches any pending repeat.
void OnLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
  auto* v = static_cast<wkeWebView>(data);
  if (!Alive(v))
    return;
  if (event == WEBKIT_LOAD_STARTED) {
    v->retryUri.clear();  // another load went first: the refused one is not repeated
    // Cleared here so that ReportFinish will report this new load.
    v->finishReported = false;
    v->loadCompleted = v->loadFailed = v->loadSucceeded = false;
    v->documentReady = false;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    // finishReported is still false only when neither OnLoadFailed nor OnTlsErrors claimed this
    // load. The load ended well, so a later cancel of the same address may be repeated again.
    if (!v->finishReported)
      v->droppedRepeatUri.clear();  // this load succeeded
    ReportFinish(v, webkit_web_view_get_uri(web), WKE_LOADING_SUCCEEDED, "");
    // The repeat is scheduled only once the refused load has ended.
    if (!v->retryUri.empty()) {
      // The string is moved into the Retry and then cleared explicitly, leaving retryUri empty
      // whatever the move left behind.
      ScheduleRetry(v, std::move(v->retryUri));
      v->retryUri.clear();
    }
  }
}

// Returning TRUE in every case keeps WebKit from showing its error page. The repeat path returns
// without reporting; any other failure is reported as canceled or failed.
gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* v = static_cast<wkeWebView>(data);
  if (!Alive(v))
    return TRUE;
  // A request the network process dropped unasked (WebKit's own cancels are of
  // its network-error domain) - seen right after a certificate was refused for
  // the same server, when the load met the refused connection's leftovers: the
  // load is repeated once, after the failed one has ended.
  if (uri && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) &&
      v->droppedRepeatUri != uri) {
    v->droppedRepeatUri = uri;
    // Marking the load as reported hides both the failure and the LOAD_FINISHED that follows,
    // which checks finishReported before reporting success.
    v->finishReported = true;
    v->retryUri = uri;
    return TRUE;
  }
  v->droppedRepeatUri.clear();
  // WebKit's own cancels and policy interruptions become WKE_LOADING_CANCELED; every other error
  // is WKE_LOADING_FAILED.
  bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                   g_error_matches(error, WEBKIT_POLICY_ERROR,
                                   WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  ReportFinish(v, uri, cancelled ? WKE_LOADING_CANCELED : WKE_LOADING_FAILED,
               error ? error->message : "");
  return TRUE;  // no built-in error page: the host shows its own
}

// A certificate that VerifyAgainstTrusted rejects lets WebKit fail the load normally. An accepted
// one takes the same hidden-end-then-repeat path as OnLoadFailed's repeat.
gboolean OnTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                     gpointer data) {
  auto* v = static_cast<wkeWebView>(data);
  if (!Alive(v) || !VerifyAgainstTrusted(certificate, uri))
    return FALSE;  // reported as a failed load
  // The certificate is now allowed for its host: this load ends unreported and
  // the same address loads again once it has.
  v->finishReported = true;
  v->retryUri = uri;
  return TRUE;
}

// Maps WebKit navigation kinds onto wke ones; any kind without a counterpart becomes
// WKE_NAVIGATION_OTHER.
wkeNavigationType NavigationType(WebKitNavigationType t) {
  switch (t) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return WKE_NAVIGATION_LINK_CLICK;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return WKE_NAVIGATION_FORM_SUBMIT;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return WKE_NAVIGATION_BACK_FORWARD;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return WKE_NAVIGATION_RELOAD;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return WKE_NAVIGATION_FORM_RESUBMIT;
    default:
      return WKE_NAVIGATION_OTHER;
  }
}

gboolean OnDecidePolicy(WebKitWebView* web, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  auto* v = static_cast<wkeWebView>(data);
  // Response decisions are left to WebKit's default handling; only navigation and new-window
  // decisions reach the host.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  wkeNavigationType kind = NavigationType(webkit_navigation_action_get_navigation_type(action));
  // The decision is extracted before the liveness check, but a destroyed view gets every
  // navigation ignored so nothing loads into it.
  if (!Alive(v)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  BusyScope busy(v);
  wkeStringImpl url;
  url.Set(uri ? uri : "");
  // The new-window request is always ignored in this view. If the host returns a live view, that
  // view loads the address instead. With no createView callback, the popup is dropped.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A page asking for a new window: the host says which view shows it (maybe this one).
    wkeWebView target = nullptr;
    if (v->cb.createView) {
      wkeNewViewInfo info{};
      info.navigationType = kind;
      info.url = &url;
      wkeStringImpl frameName;
      const char* name = webkit_navigation_action_get_frame_name(action);
      frameName.Set(name ? name : "");
      info.target = &frameName;
      // Zero width and height: WebKit's request gives no window size here.
      info.width = info.height = 0;
      target = v->cb.createView(v, v->cb.createViewParam, &info);
    }
    webkit_policy_decision_ignore(decision);
    if (target && Alive(target) && uri)
      webkit_web_view_load_uri(target->web, uri);
    return TRUE;
  }
  bool allow = true;
  if (v->cb.navigation)
    allow = v->cb.navigation(v, v->cb.navigationParam, kind, &url) != 0;
  // The navigation callback may destroy the view; the recheck then refuses the navigation instead
  // of loading into a view being torn down.
  if (!Alive(v))
    allow = false;
  if (allow)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  (void)web;
  return TRUE;
}

// Answers the page's alert, confirm and prompt dialogs synchronously through AnswerScriptDialog
// and returns TRUE, so WebKit shows no dialog of its own.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* v = static_cast<wkeWebView>(data);
  if (!Alive(v))
    return TRUE;
  BusyScope busy(v);
  // The page waits inside WebKit for the answer and cannot serve the bridge
  // meanwhile: script calls into it fail at once instead of waiting forever.
  ++v->inScriptDialog;
  // The destructor decrements the counter on every path out of the function, keeping
  // inScriptDialog balanced however the switch exits.
  struct Leave {
    wkeWebView v;
    ~Leave() { --v->inScriptDialog; }
  } leave{v};
  const char* text = webkit_script_dialog_get_message(dialog);
  const std::string message = text ? text : "";
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      AnswerScriptDialog(v, wire::kAlert, message, {});
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(
          dialog, AnswerScriptDialog(v, wire::kConfirm, message, {}).confirmed);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      const char* d = webkit_script_dialog_prompt_get_default_text(dialog);
      // An empty default text is passed when WebKit gives none. A prompt the host declines
      // (hasText false) leaves WebKit's text untouched.
      const ScriptDialogAnswer answer = AnswerScriptDialog(v, wire::kPrompt, message, d ? d : "");
      if (answer.hasText)
        webkit_script_dialog_prompt_set_text(dialog, answer.text.c_str());
      break;
    }
    // Any other dialog type is answered as confirmed, so the page goes on without asking the host.
    default:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
  }
  return TRUE;
}

// Takes a file descriptor sent by the web process under the name "wke-channel". Other names return
// FALSE so other handlers may see the message.
gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* v = static_cast<wkeWebView>(data);
  if (g_strcmp0(webkit_user_message_get_name(message), "wke-channel") != 0)
    return FALSE;
  GUnixFDList* list = webkit_user_message_get_fd_list(message);
  // A channel message without exactly one descriptor is consumed and ignored.
  if (!list || g_unix_fd_list_get_length(list) != 1)
    return TRUE;
  // g_unix_fd_list_get returns a duplicate that this code owns: it is either handed to
  // AttachChannel or closed, so it never leaks.
  int fd = g_unix_fd_list_get(list, 0, nullptr);
  if (fd < 0)
    return TRUE;
  if (Alive(v))
    AttachChannel(v, fd);
  else
    close(fd);
  return TRUE;
}

// Records what changed since the last paint and tells the host which rectangle to fetch. Returning
// FALSE lets GTK go on handling the damage.
gboolean OnDamage(GtkWidget*, GdkEventExpose* event, gpointer data) {
  auto* v = static_cast<wkeWebView>(data);
  if (!Alive(v))
    return FALSE;
  // A change after a copy starts a region of what to copy again; further
  // changes add to it. A view already due for a whole copy stays so.
  if (!v->dirty) {
    // Not dirty means the caller's buffer matched the view after the last Paint, so the region
    // starts over with this rectangle. For example, (0,0,10,10) then (20,20,5,5) leave a
    // two-rectangle region for the next partial paint.
    DropDamage(v);
    v->damage = cairo_region_create_rectangle(&event->area);
  } else if (v->damage != nullptr) {
    cairo_region_union_rectangle(v->damage, &event->area);
  }
  v->dirty = true;
  if (v->cb.paint) {
    BusyScope busy(v);
    v->cb.paint(v, v->cb.paintParam, event->area.x, event->area.y, event->area.width,
                event->area.height);
  }
  return FALSE;
}

// A web process that ends under a page leaves it blank: that counts as a failed load.
void OnWebProcessTerminated(WebKitWebView* web, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
  auto* v = static_cast<wkeWebView>(data);
  if (!Alive(v))
    return;
  // Cleared so the failure is reported even when the page had already finished loading.
  v->finishReported = false;
  ReportFinish(v, webkit_web_view_get_uri(web), WKE_LOADING_FAILED,
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                   ? "web process exceeded its memory limit"
                   : "web process ended");
}

// Returning TRUE suppresses the menu; a windowed view returns FALSE, so WebKit shows it.
gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                       gpointer data) {
  // A windowless view has nowhere to show the engine's own menu; a web window keeps it.
  return static_cast<wkeWebView>(data)->windowed ? FALSE : TRUE;
}

// With no closing callback the window closes. Otherwise a nonzero answer lets GTK go on to destroy
// it, and zero keeps it open.
gboolean OnDeleteWindow(GtkWidget*, GdkEvent*, gpointer data) {
  auto* v = static_cast<wkeWebView>(data);
  if (!Alive(v) || !v->cb.closing)
    return FALSE;
  BusyScope busy(v);
  return v->cb.closing(v, v->cb.closingParam) ? FALSE : TRUE;
}

// Runs when GTK destroys the window, either from a close or from FreeView. window and web are
// nulled so FreeView does not destroy them a second time; the host hears of it only if it did not
// start the destruction itself.
void OnWindowDestroyed(GtkWidget*, gpointer data) {
  auto* v = static_cast<wkeWebView>(data);
  v->window = nullptr;
  v->web = nullptr;
  if (v->cb.destroy && !v->destroyed)
    v->cb.destroy(v, v->cb.destroyParam);
}

// Creates and registers a view: it fails (nullptr) when the engine cannot initialize or all ids
// are taken. Every signal is connected with the view as data, which FreeView relies on to
// disconnect them all at once.
wkeWebView NewView(bool windowed) {
  if (!EnsureInitialized())
    return nullptr;
  auto* v = new wkeViewImpl;
  v->windowed = windowed;
  RegisterView(v);
  if (v->id == 0) {
    delete v;
    return nullptr;
  }
  v->global.view = v;
  v->web = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(Context()));
  WebKitSettings* settings = webkit_web_view_get_settings(v->web);
  // Software rendering only, so the page can be drawn with gtk_widget_draw into the caller's image
  // surface in Paint.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  v->window = windowed ? gtk_window_new(GTK_WINDOW_TOPLEVEL) : gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(v->window), GTK_WIDGET(v->web));
  // Starts at 1x1 until the host calls wkeResize; wkeCreateWebWindow resizes at once.
  v->width = 1;
  v->height = 1;
  gtk_window_set_default_size(GTK_WINDOW(v->window), v->width, v->height);
  g_signal_connect(v->web, "notify::title", G_CALLBACK(OnTitle), v);
  g_signal_connect(v->web, "load-changed", G_CALLBACK(OnLoadChanged), v);
  g_signal_connect(v->web, "load-failed", G_CALLBACK(OnLoadFailed), v);
  g_signal_connect(v->web, "load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors), v);
  g_signal_connect(v->web, "decide-policy", G_CALLBACK(OnDecidePolicy), v);
  g_signal_connect(v->web, "script-dialog", G_CALLBACK(OnScriptDialog), v);
  g_signal_connect(v->web, "user-message-received", G_CALLBACK(OnUserMessage), v);
  g_signal_connect(v->web, "context-menu", G_CALLBACK(OnContextMenu), v);
  g_signal_connect(v->web, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), v);
  g_signal_connect(v->window, "damage-event", G_CALLBACK(OnDamage), v);
  g_signal_connect(v->window, "delete-event", G_CALLBACK(OnDeleteWindow), v);
  g_signal_connect(v->window, "destroy", G_CALLBACK(OnWindowDestroyed), v);
  gtk_widget_show(GTK_WIDGET(v->web));
  // An offscreen window is shown at once so it is realized and can render; a web window stays
  // hidden until wkeShowWindow.
  if (!windowed)
    gtk_widget_show(v->window);
  return v;
}

GdkDevice* Pointer() {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}
GdkDevice* Keyboard() {
  return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
}

// Monotonic microseconds turned into milliseconds and truncated to 32 bits. For example, 5,000,000
// µs gives 5000.
guint32 EventTime() {
  return static_cast<guint32>(g_get_monotonic_time() / 1000);
}

// Builds a GDK state from wke mouse flags: 0x01 button 1, 0x02 button 3, 0x04 shift, 0x08 control,
// 0x10 button 2. Only Alt is taken from the tracked modifiers. For example, flags 0x09 give button
// 1 plus control.
unsigned MouseState(unsigned flags, unsigned modifiers) {
  unsigned state = modifiers & (GDK_MOD1_MASK);
  if (flags & 0x01)
    state |= GDK_BUTTON1_MASK;
  if (flags & 0x02)
    state |= GDK_BUTTON3_MASK;
  if (flags & 0x04)
    state |= GDK_SHIFT_MASK;
  if (flags & 0x08)
    state |= GDK_CONTROL_MASK;
  if (flags & 0x10)
    state |= GDK_BUTTON2_MASK;
  return state;
}

// Takes ownership of ev: gdk_event_free also releases the window reference and the strings the
// event holds, which is why every caller gives it its own ref.
bool Deliver(wkeWebView v, GdkEvent* ev, GdkDevice* device) {
  gdk_event_set_device(ev, device);
  gboolean handled = gtk_widget_event(GTK_WIDGET(v->web), ev);
  gdk_event_free(ev);
  return handled != FALSE;
}

// Returns an extra reference (or nullptr before the widget is realized), released when the event
// built on it is freed.
GdkWindow* EventWindow(wkeWebView v) {
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(v->web));
  return w ? GDK_WINDOW(g_object_ref(w)) : nullptr;
}

bool Button(wkeWebView v, GdkEventType type, guint button, int x, int y, unsigned state) {
  GdkWindow* w = EventWindow(v);
  if (!w)
    return false;
  GdkEvent* ev = gdk_event_new(type);
  ev->button.window = w;
  ev->button.time = EventTime();
  ev->button.x = x;
  ev->button.y = y;
  // The root coordinates repeat the view coordinates, since an offscreen view has no position on
  // screen.
  ev->button.x_root = x;
  ev->button.y_root = y;
  ev->button.button = button;
  ev->button.state = state;
  return Deliver(v, ev, Pointer());
}

bool Motion(wkeWebView v, int x, int y, unsigned state) {
  GdkWindow* w = EventWindow(v);
  if (!w)
    return false;
  GdkEvent* ev = gdk_event_new(GDK_MOTION_NOTIFY);
  ev->motion.window = w;
  ev->motion.time = EventTime();
  ev->motion.x = x;
  ev->motion.y = y;
  ev->motion.x_root = x;
  ev->motion.y_root = y;
  ev->motion.state = state;
  return Deliver(v, ev, Pointer());
}

// Win32 virtual key codes of keys that produce no character.
guint KeyvalForVirtualKey(unsigned vk) {
  static const std::unordered_map<unsigned, guint> table = {
      {0x08, GDK_KEY_BackSpace}, {0x09, GDK_KEY_Tab},       {0x0D, GDK_KEY_Return},
      {0x10, GDK_KEY_Shift_L},   {0x11, GDK_KEY_Control_L}, {0x12, GDK_KEY_Alt_L},
      {0x13, GDK_KEY_Pause},     {0x14, GDK_KEY_Caps_Lock}, {0x1B, GDK_KEY_Escape},
      {0x20, GDK_KEY_space},     {0x21, GDK_KEY_Page_Up},   {0x22, GDK_KEY_Page_Down},
      {0x23, GDK_KEY_End},       {0x24, GDK_KEY_Home},      {0x25, GDK_KEY_Left},
      {0x26, GDK_KEY_Up},        {0x27, GDK_KEY_Right},     {0x28, GDK_KEY_Down},
      {0x2D, GDK_KEY_Insert},    {0x2E, GDK_KEY_Delete},    {0x70, GDK_KEY_F1},
      {0x71, GDK_KEY_F2},        {0x72, GDK_KEY_F3},        {0x73, GDK_KEY_F4},
      {0x74, GDK_KEY_F5},        {0x75, GDK_KEY_F6},        {0x76, GDK_KEY_F7},
      {0x77, GDK_KEY_F8},        {0x78, GDK_KEY_F9},        {0x79, GDK_KEY_F10},
      {0x7A, GDK_KEY_F11},       {0x7B, GDK_KEY_F12},
  };
  auto it = table.find(vk);
  return it == table.end() ? 0 : it->second;
}

// Only shift, control and alt (0x10, 0x11, 0x12) change the tracked modifier state.
unsigned ModifierOf(unsigned vk) {
  switch (vk) {
    case 0x10:
      return GDK_SHIFT_MASK;
    case 0x11:
      return GDK_CONTROL_MASK;
    case 0x12:
      return GDK_MOD1_MASK;
    default:
      return 0;
  }
}

// Sends one key press or release with the tracked modifiers. The hardware keycode is the first
// keymap entry for the keyval, and stays unset when the keymap has none.
bool Key(wkeWebView v, bool press, guint keyval) {
  GdkWindow* w = EventWindow(v);
  if (!w)
    return false;
  GdkEvent* ev = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  ev->key.window = w;
  ev->key.time = EventTime();
  ev->key.state = v->modifiers;
  ev->key.keyval = keyval;
  // The event frees its string, so an empty heap copy is given rather than a literal.
  ev->key.string = g_strdup("");
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        keyval, &keys, &n) &&
      n > 0)
    ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  return Deliver(v, ev, Keyboard());
}

// Letters and digits with control or alt held produce no character message, so
// their key-down carries the shortcut (copy, paste, select all).
guint ShortcutKeyval(wkeWebView v, unsigned vk) {
  // For example, vk 'C' with control held gives GDK_KEY_a + 2, which is GDK_KEY_c. Without control
  // or alt, letters and digits return 0 and wait for their character message.
  if (!(v->modifiers & (GDK_CONTROL_MASK | GDK_MOD1_MASK)))
    return 0;
  if (vk >= 'A' && vk <= 'Z')
    return GDK_KEY_a + (vk - 'A');
  if (vk >= '0' && vk <= '9')
    return GDK_KEY_0 + (vk - '0');
  return 0;
}

void Focus(wkeWebView v, bool in) {
  // Only the web view gets the focus change. A focus-in to the offscreen
  // toplevel itself makes GTK query every keyboard of the seat on the offscreen
  // GdkWindow, which the X11 backend cannot (GLib "invalid cast" warnings); the
  // page counts as focused without it.
  if (in)
    gtk_window_set_focus(GTK_WINDOW(v->window), GTK_WIDGET(v->web));
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(v->web));
  if (!w)
    return;
  GdkEvent* ev = gdk_event_new(GDK_FOCUS_CHANGE);
  ev->focus_change.window = GDK_WINDOW(g_object_ref(w));
  // Marked as sent, since it is synthesized and not read from the display.
  ev->focus_change.send_event = TRUE;
  ev->focus_change.in = in;
  gdk_event_set_device(ev, Keyboard());
  gtk_widget_send_focus_change(GTK_WIDGET(v->web), ev);
  gdk_event_free(ev);
}

// Draws the view into the caller's buffer. When the buffer is the one last
// drawn into, with the same size and layout, only the areas damaged since are
// drawn again: the rest still holds the last copy.
void Paint(wkeWebView v, void* bits, int pitch) {
  // The view's own size decides the surface, so the caller's buffer must hold height rows of pitch
  // bytes.
  int w = v->width, h = v->height;
  if (!bits || w <= 0 || h <= 0)
    return;
  // Zero or negative pitch means tightly packed rows: for a width of 800 that is 3200 bytes per
  // row.
  if (pitch <= 0)
    pitch = w * 4;
  // Partial drawing needs a damage region and the very same buffer, size and row pitch as the last
  // paint; any change falls back to drawing everything.
  const bool partial = v->damage != nullptr && bits == v->lastBits && w == v->lastWidth &&
                       h == v->lastHeight && pitch == v->lastPitch;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(bits),
                                                                 CAIRO_FORMAT_ARGB32, w, h, pitch);
  cairo_t* cr = cairo_create(surface);
  if (partial) {
    gdk_cairo_region(cr, v->damage);
    cairo_clip(cr);
  }
  // A transparent view first clears its area (only the damaged part when clipped), then composites
  // the page over it.
  if (v->transparent) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  } else {
    // An opaque page replaces the buffer: no read of what was there.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  }
  gtk_widget_draw(GTK_WIDGET(v->web), cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  // From here on, the buffer counts as matching the view; the next OnDamage starts a new region.
  DropDamage(v);
  v->lastPitch = pitch;
  v->dirty = false;
  v->lastBits = bits;
  v->lastWidth = w;
  v->lastHeight = h;
}

std::string UriFromText(const std::string& text) {
  if (!text.empty() && text[0] == '/') {
    gchar* uri = g_filename_to_uri(text.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
  }
  return text;
}

void Load(wkeWebView v, const std::string& url) {
  if (!Alive(v))
    return;
  std::string uri = UriFromText(url);
  if (!uri.empty())
    webkit_web_view_load_uri(v->web, uri.c_str());
}

void LoadHtml(wkeWebView v, const std::string& html) {
  if (Alive(v))
    webkit_web_view_load_html(v->web, html.c_str(), nullptr);
}

std::string Narrow(const wkeWChar* w) {
  return ToUtf8(w);
}

}  // namespace

// Turns a page dialog into the host's alert, confirm or prompt callback. A missing callback or a
// destroyed view answers not confirmed and no text.
ScriptDialogAnswer AnswerScriptDialog(wkeWebView v, wire::DialogKind kind,
                                      const std::string& message, const std::string& defaultText) {
  ScriptDialogAnswer answer;
  if (!Alive(v))
    return answer;
  BusyScope busy(v);
  wkeStringImpl msg;
  msg.Set(message);
  switch (kind) {
    case wire::kAlert:
      if (v->cb.alert)
        v->cb.alert(v, v->cb.alertParam, &msg);
      break;
    case wire::kConfirm:
      answer.confirmed = v->cb.confirm && v->cb.confirm(v, v->cb.confirmParam, &msg);
      break;
    case wire::kPrompt: {
      wkeStringImpl def, result;
      def.Set(defaultText);
      answer.hasText = v->cb.prompt && v->cb.prompt(v, v->cb.promptParam, &msg, &def, &result);
      if (answer.hasText)
        answer.text = result.utf8;
      // A prompt counts as confirmed only when the host supplied text.
      answer.confirmed = answer.hasText;
      break;
    }
  }
  return answer;
}

// Compares pointers without dereferencing them, so a handle already freed can be checked without
// touching its memory.
bool IsLiveView(wkeWebView view) {
  if (!view)
    return false;
  for (const auto& [id, v] : g_views)
    if (v == view)
      return true;
  return false;
}

wkeWebView ViewById(uint16_t id) {
  auto it = g_views.find(id);
  return it == g_views.end() ? nullptr : it->second;
}

// Tries at most kMaxViewId ids starting at g_nextId, which covers every id. When all are taken,
// view->id is left as it was, and NewView treats 0 as failure.
void RegisterView(wkeWebView view) {
  for (int tries = 0; tries < kMaxViewId; ++tries) {
    uint16_t id = g_nextId;
    // Example: with g_nextId at 0x1FFF, this view takes 0x1FFF and the next search starts at 1.
    g_nextId = g_nextId >= kMaxViewId ? 1 : g_nextId + 1;
    if (!g_views.count(id)) {
      view->id = id;
      g_views[id] = view;
      return;
    }
  }
}

void UnregisterView(wkeWebView view) {
  g_views.erase(view->id);
}

// Releases everything a view holds. It is called when the view is not busy, so no callback is
// running on it.
void FreeView(wkeWebView v) {
  DropDamage(v);
  DropDocument(v);
  for (auto& c : v->channels)
    c->Close();
  v->channels.clear();
  v->current.reset();
  UnregisterView(v);
  // The handlers are disconnected before destruction, so OnWindowDestroyed and the others never
  // run on a view about to be deleted.
  if (v->window) {
    g_signal_handlers_disconnect_by_data(v->window, v);
    if (v->web)
      g_signal_handlers_disconnect_by_data(v->web, v);
    gtk_widget_destroy(v->window);
  }
  delete v;
}

// Works on a copy, because each destruction erases its entry from g_views.
void DestroyAllViews() {
  std::vector<wkeWebView> all;
  for (auto& [id, v] : g_views)
    all.push_back(v);
  for (wkeWebView v : all) {
    if (!v->destroyed)
      wkeDestroyWebView(v);
  }
}

}  // namespace wke

using wke::Alive;

extern "C" {

wkeWebView wkeCreateWebView(void) {
  return wke::NewView(false);
}

// Marks the view destroyed and silences it at once. Freeing waits while a BusyScope holds it, so a
// callback can destroy its own view.
void wkeDestroyWebView(wkeWebView v) {
  // A handle the engine no longer knows (already destroyed, or gone with
  // wkeFinalize) is ignored rather than touched.
  if (!wke::IsLiveView(v) || v->destroyed)
    return;
  v->destroyed = true;
  // Replacing the callbacks stops any further host notification from signals still pending for
  // this view.
  v->cb = wke::Callbacks{};
  if (v->web)
    webkit_web_view_stop_loading(v->web);
  if (v->busy == 0)
    wke::FreeView(v);
}

const char* wkeGetName(wkeWebView v) {
  return v ? v->name.c_str() : "";
}
void wkeSetName(wkeWebView v, const char* name) {
  if (v)
    v->name = name ? name : "";
}
wkeBool wkeIsTransparent(wkeWebView v) {
  return v && v->transparent;
}
void wkeSetTransparent(wkeWebView v, wkeBool transparent) {
  if (!Alive(v))
    return;
  v->transparent = transparent != 0;
  // Only the alpha differs; the white color shows through only when the view is opaque.
  GdkRGBA color{1, 1, 1, v->transparent ? 0.0 : 1.0};
  webkit_web_view_set_background_color(v->web, &color);
  wke::MarkDirty(v);
}

void wkeSetUserAgent(wkeWebView v, const char* ua) {
  if (Alive(v))
    webkit_settings_set_user_agent(webkit_web_view_get_settings(v->web), ua);
}
void wkeSetUserAgentW(wkeWebView v, const wkeWChar* ua) {
  wkeSetUserAgent(v, wke::Narrow(ua).c_str());
}

void wkeLoadURL(wkeWebView v, const char* url) {
  wke::Load(v, url ? url : "");
}
void wkeLoadURLW(wkeWebView v, const wkeWChar* url) {
  wke::Load(v, wke::Narrow(url));
}
// WebKitGTK's request interface cannot carry a body: posting is not supported.
void wkePostURL(wkeWebView, const char*, const char*, int) {}
void wkePostURLW(wkeWebView, const wkeWChar*, const char*, int) {}
void wkeLoadHTML(wkeWebView v, const char* html) {
  wke::LoadHtml(v, html ? html : "");
}
void wkeLoadHTMLW(wkeWebView v, const wkeWChar* html) {
  wke::LoadHtml(v, wke::Narrow(html));
}
void wkeLoadFile(wkeWebView v, const char* file) {
  if (file && *file == '/')
    wke::Load(v, file);
}
void wkeLoadFileW(wkeWebView v, const wkeWChar* file) {
  wkeLoadFile(v, wke::Narrow(file).c_str());
}
void wkeLoad(wkeWebView v, const char* url) {
  wke::Load(v, url ? url : "");
}
void wkeLoadW(wkeWebView v, const wkeWChar* url) {
  wke::Load(v, wke::Narrow(url));
}

wkeBool wkeIsLoadingSucceeded(wkeWebView v) {
  return v && v->loadSucceeded;
}
wkeBool wkeIsLoadingFailed(wkeWebView v) {
  return v && v->loadFailed;
}
wkeBool wkeIsLoadingCompleted(wkeWebView v) {
  return v && v->loadCompleted;
}
wkeBool wkeIsDocumentReady(wkeWebView v) {
  return v && v->documentReady;
}
void wkeStopLoading(wkeWebView v) {
  if (Alive(v))
    webkit_web_view_stop_loading(v->web);
}
void wkeReload(wkeWebView v) {
  if (Alive(v))
    webkit_web_view_reload(v->web);
}
const char* wkeGetTitle(wkeWebView v) {
  return v ? v->title.c_str() : "";
}
const wkeWChar* wkeGetTitleW(wkeWebView v) {
  if (!v)
    return u"";
  // The wide title is rebuilt on each call and kept in the view, so the pointer stays valid until
  // the next call on the same view.
  v->titleWide = wke::ToWide(v->title);
  return v->titleWide.c_str();
}

// Zero or negative sizes and an unchanged size are ignored. A real change forces a whole-view copy
// at the next paint.
void wkeResize(wkeWebView v, int width, int height) {
  if (!Alive(v) || width <= 0 || height <= 0)
    return;
  if (width == v->width && height == v->height)
    return;
  v->width = width;
  v->height = height;
  wke::MarkDirty(v);
  gtk_widget_set_size_request(GTK_WIDGET(v->web), width, height);
  gtk_window_resize(GTK_WINDOW(v->window), width, height);
  // Lay out now so the next paint already has the new size.
  GtkAllocation alloc{0, 0, width, height};
  gtk_widget_size_allocate(v->window, &alloc);
}
int wkeGetWidth(wkeWebView v) {
  return v ? v->width : 0;
}
int wkeGetHeight(wkeWebView v) {
  return v ? v->height : 0;
}
void wkeSetDirty(wkeWebView v, wkeBool dirty) {
  if (v == nullptr)
    return;
  wke::MarkDirty(v);  // a whole copy when dirty; nothing left to copy otherwise
  // Dirty asks for a whole copy. Clean leaves no damage and no dirty flag, so wkePaint2 skips the
  // buffer until OnDamage reports a new change.
  v->dirty = dirty != 0;
}
wkeBool wkeIsDirty(wkeWebView v) {
  return v && v->dirty;
}
void wkeAddDirtyArea(wkeWebView v, int, int, int, int) {
  if (v)
    wke::MarkDirty(v);
}
void wkeLayoutIfNeeded(wkeWebView) {}

void wkePaint(wkeWebView v, void* bits, int pitch) {
  if (Alive(v))
    wke::Paint(v, bits, pitch);
}

wkeBool wkePaint2(wkeWebView v, void* bits, int pitch) {
  if (!Alive(v) || !bits)
    return 0;
  // A different buffer or size still triggers a paint even when nothing changed in the page.
  if (!v->dirty && bits == v->lastBits && v->width == v->lastWidth && v->height == v->lastHeight)
    return 0;
  wke::Paint(v, bits, pitch);
  return 1;
}
wkeBool wkeRepaintIfNeeded(wkeWebView v) {
  return v && v->dirty;
}
void* wkeGetViewDC(wkeWebView) {
  return nullptr;
}

wkeBool wkeCanGoBack(wkeWebView v) {
  return Alive(v) && webkit_web_view_can_go_back(v->web);
}
wkeBool wkeGoBack(wkeWebView v) {
  if (!wkeCanGoBack(v))
    return 0;
  webkit_web_view_go_back(v->web);
  return 1;
}
wkeBool wkeCanGoForward(wkeWebView v) {
  return Alive(v) && webkit_web_view_can_go_forward(v->web);
}
wkeBool wkeGoForward(wkeWebView v) {
  if (!wkeCanGoForward(v))
    return 0;
  webkit_web_view_go_forward(v->web);
  return 1;
}

static void Edit(wkeWebView v, const char* command) {
  if (Alive(v))
    webkit_web_view_execute_editing_command(v->web, command);
}
void wkeEditorSelectAll(wkeWebView v) {
  Edit(v, WEBKIT_EDITING_COMMAND_SELECT_ALL);
}
void wkeEditorCopy(wkeWebView v) {
  Edit(v, WEBKIT_EDITING_COMMAND_COPY);
}
void wkeEditorCut(wkeWebView v) {
  Edit(v, WEBKIT_EDITING_COMMAND_CUT);
}
void wkeEditorPaste(wkeWebView v) {
  Edit(v, WEBKIT_EDITING_COMMAND_PASTE);
}
void wkeEditorDelete(wkeWebView v) {
  Edit(v, "Delete");
}

static bool g_cookiesEnabled = true;
// The setting is process-wide, on the shared context: the view argument is ignored. Enabled still
// refuses third-party cookies.
void wkeSetCookieEnabled(wkeWebView, wkeBool enable) {
  if (!wke::EnsureInitialized())
    return;
  g_cookiesEnabled = enable != 0;
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(
      webkit_web_context_get_website_data_manager(wke::Context()));
  webkit_cookie_manager_set_accept_policy(cookies, g_cookiesEnabled
                                                       ? WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY
                                                       : WEBKIT_COOKIE_POLICY_ACCEPT_NEVER);
}
wkeBool wkeIsCookieEnabled(wkeWebView) {
  return g_cookiesEnabled;
}

void wkeSetMediaVolume(wkeWebView v, float volume) {
  if (!Alive(v))
    return;
  // Clamped to 0..1, so 1.5 becomes 1 and -0.2 becomes 0. WebKit only receives mute or unmute, and
  // only 0 mutes.
  v->volume = volume < 0 ? 0 : (volume > 1 ? 1 : volume);
  webkit_web_view_set_is_muted(v->web, v->volume <= 0.0f);
}
float wkeGetMediaVolume(wkeWebView v) {
  return v ? v->volume : 0.0f;
}

wkeBool wkeFireMouseEvent(wkeWebView v, unsigned message, int x, int y, unsigned flags) {
  if (!Alive(v))
    return 0;
  // The message numbers map to motion, then press, release and double-click for buttons 1, 3 and 2
  // in turn. Unknown messages return 0.
  unsigned state = wke::MouseState(flags, v->modifiers);
  switch (message) {
    case 0x0200:
      return wke::Motion(v, x, y, state);
    case 0x0201:
      return wke::Button(v, GDK_BUTTON_PRESS, 1, x, y, state);
    case 0x0202:
      return wke::Button(v, GDK_BUTTON_RELEASE, 1, x, y, state);
    // GDK reports a double click as a plain press followed by a 2BUTTON press; only the second
    // result is returned.
    case 0x0203:
      wke::Button(v, GDK_BUTTON_PRESS, 1, x, y, state);
      return wke::Button(v, GDK_2BUTTON_PRESS, 1, x, y, state);
    case 0x0204:
      return wke::Button(v, GDK_BUTTON_PRESS, 3, x, y, state);
    case 0x0205:
      return wke::Button(v, GDK_BUTTON_RELEASE, 3, x, y, state);
    case 0x0206:
      wke::Button(v, GDK_BUTTON_PRESS, 3, x, y, state);
      return wke::Button(v, GDK_2BUTTON_PRESS, 3, x, y, state);
    case 0x0207:
      return wke::Button(v, GDK_BUTTON_PRESS, 2, x, y, state);
    case 0x0208:
      return wke::Button(v, GDK_BUTTON_RELEASE, 2, x, y, state);
    case 0x0209:
      wke::Button(v, GDK_BUTTON_PRESS, 2, x, y, state);
      return wke::Button(v, GDK_2BUTTON_PRESS, 2, x, y, state);
    default:
      return 0;
  }
}

// The page's "contextmenu" event comes with the right button press itself.
wkeBool wkeFireContextMenuEvent(wkeWebView v, int, int, unsigned) {
  return Alive(v) ? 1 : 0;
}

// Only the sign of delta is used: each call is one scroll step up (positive) or down (negative),
// and zero sends nothing.
wkeBool wkeFireMouseWheelEvent(wkeWebView v, int x, int y, int delta, unsigned flags) {
  if (!Alive(v) || delta == 0)
    return 0;
  GdkWindow* w = wke::EventWindow(v);
  if (!w)
    return 0;
  GdkEvent* ev = gdk_event_new(GDK_SCROLL);
  ev->scroll.window = w;
  ev->scroll.time = wke::EventTime();
  ev->scroll.x = x;
  ev->scroll.y = y;
  ev->scroll.x_root = x;
  ev->scroll.y_root = y;
  ev->scroll.state = wke::MouseState(flags, v->modifiers);
  ev->scroll.direction = delta > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
  return wke::Deliver(v, ev, wke::Pointer());
}

// The modifier is recorded before mapping so ShortcutKeyval sees it. Space is left to its
// character message, and keys without a keyval return 0.
wkeBool wkeFireKeyDownEvent(wkeWebView v, unsigned vk, unsigned, wkeBool) {
  if (!Alive(v))
    return 0;
  v->modifiers |= wke::ModifierOf(vk);
  guint keyval = wke::KeyvalForVirtualKey(vk);
  if (!keyval)
    keyval = wke::ShortcutKeyval(v, vk);
  // Character keys are sent with the character message that follows.
  return keyval && vk != 0x20 ? wke::Key(v, true, keyval) : 0;
}

wkeBool wkeFireKeyUpEvent(wkeWebView v, unsigned vk, unsigned, wkeBool) {
  if (!Alive(v))
    return 0;
  guint keyval = wke::KeyvalForVirtualKey(vk);
  if (!keyval)
    keyval = wke::ShortcutKeyval(v, vk);
  // Plain letters and digits get a release even without modifiers.
  if (!keyval && vk >= 'A' && vk <= 'Z')
    keyval = GDK_KEY_a + (vk - 'A');
  if (!keyval && vk >= '0' && vk <= '9')
    keyval = GDK_KEY_0 + (vk - '0');
  bool handled = keyval && wke::Key(v, false, keyval);
  // The modifier is cleared only after the release was sent, so the release of Shift still carries
  // the shift state.
  v->modifiers &= ~wke::ModifierOf(vk);
  return handled;
}

// Sends each printable character as a press followed by a release, and returns whether the press
// was handled.
wkeBool wkeFireKeyPressEvent(wkeWebView v, unsigned charCode, unsigned, wkeBool) {
  if (!Alive(v))
    return 0;
  // Control characters come from keys already sent with their key-down.
  if (charCode < 0x20 || charCode == 0x7F)
    return 0;
  guint keyval = gdk_unicode_to_keyval(charCode);
  bool handled = wke::Key(v, true, keyval);
  wke::Key(v, false, keyval);
  return handled;
}

void wkeSetFocus(wkeWebView v) {
  if (Alive(v))
    wke::Focus(v, true);
}
void wkeKillFocus(wkeWebView v) {
  if (Alive(v))
    wke::Focus(v, false);
}
wkeRect wkeGetCaretRect(wkeWebView) {
  return wkeRect{0, 0, 0, 0};
}

void wkeSleep(wkeWebView v) {
  if (v)
    v->awake = false;
}
void wkeWake(wkeWebView v) {
  if (v)
    v->awake = true;
}
wkeBool wkeIsAwake(wkeWebView v) {
  return v && v->awake;
}
// The factor is passed through unchanged as WebKit's zoom level; zero and negative values are
// ignored.
void wkeSetZoomFactor(wkeWebView v, float factor) {
  if (Alive(v) && factor > 0)
    webkit_web_view_set_zoom_level(v->web, factor);
}
float wkeGetZoomFactor(wkeWebView v) {
  return Alive(v) ? static_cast<float>(webkit_web_view_get_zoom_level(v->web)) : 0.0f;
}
void wkeSetEditable(wkeWebView v, wkeBool editable) {
  if (Alive(v))
    webkit_web_view_set_editable(v->web, editable != 0);
}
void wkeSetHostWindow(wkeWebView v, void* host) {
  if (v)
    v->hostWindow = host;
}
void* wkeGetHostWindow(wkeWebView v) {
  return v ? v->hostWindow : nullptr;
}

// Defines a callback setter per field, with the callback type taken from the field itself. A
// destroyed view keeps the empty callbacks set by wkeDestroyWebView.
#define WKE_SETTER(fn, field)                                    \
  void fn(wkeWebView v, decltype(v->cb.field) cb, void* param) { \
    if (!v || v->destroyed)                                      \
      return;                                                    \
    v->cb.field = cb;                                            \
    v->cb.field##Param = param;                                  \
  }
WKE_SETTER(wkeOnTitleChanged, title)
WKE_SETTER(wkeOnURLChanged, url)
WKE_SETTER(wkeOnPaintUpdated, paint)
WKE_SETTER(wkeOnAlertBox, alert)
WKE_SETTER(wkeOnConfirmBox, confirm)
WKE_SETTER(wkeOnPromptBox, prompt)
WKE_SETTER(wkeOnConsoleMessage, console)
WKE_SETTER(wkeOnNavigation, navigation)
WKE_SETTER(wkeOnCreateView, createView)
WKE_SETTER(wkeOnDocumentReady, ready)
WKE_SETTER(wkeOnLoadingFinish, finish)
WKE_SETTER(wkeOnWindowClosing, closing)
WKE_SETTER(wkeOnWindowDestroy, destroy)
#undef WKE_SETTER

wkeWebView wkeCreateWebWindow(wkeWindowType type, void* parent, int x, int y, int width,
                              int height) {
  // Window views are created hidden at 1x1; the size below is applied through wkeResize, which
  // defaults to 640x480 when a size is not positive.
  wkeWebView v = wke::NewView(true);
  if (!v)
    return nullptr;
  GtkWindow* win = GTK_WINDOW(v->window);
  // Only popups keep the window manager's decorations.
  if (type != WKE_WINDOW_TYPE_POPUP)
    gtk_window_set_decorated(win, FALSE);
  if (type == WKE_WINDOW_TYPE_TRANSPARENT)
    wkeSetTransparent(v, 1);
  if (parent && GTK_IS_WINDOW(parent))
    gtk_window_set_transient_for(win, GTK_WINDOW(parent));
  gtk_window_move(win, x, y);
  wkeResize(v, width > 0 ? width : 640, height > 0 ? height : 480);
  return v;
}
void wkeDestroyWebWindow(wkeWebView v) {
  wkeDestroyWebView(v);
}
void* wkeGetWindowHandle(wkeWebView v) {
  return v && v->windowed ? v->window : nullptr;
}
void wkeShowWindow(wkeWebView v, wkeBool show) {
  if (!Alive(v) || !v->windowed || !v->window)
    return;
  if (show)
    gtk_widget_show(v->window);
  else
    gtk_widget_hide(v->window);
}
void wkeEnableWindow(wkeWebView v, wkeBool enable) {
  if (Alive(v) && v->windowed && v->window)
    gtk_widget_set_sensitive(v->window, enable != 0);
}
// wkeResize ignores non-positive sizes, so such a call only moves the window.
void wkeMoveWindow(wkeWebView v, int x, int y, int width, int height) {
  if (!Alive(v) || !v->windowed || !v->window)
    return;
  gtk_window_move(GTK_WINDOW(v->window), x, y);
  wkeResize(v, width, height);
}
void wkeMoveToCenter(wkeWebView v) {
  if (Alive(v) && v->windowed && v->window)
    gtk_window_set_position(GTK_WINDOW(v->window), GTK_WIN_POS_CENTER);
}
void wkeResizeWindow(wkeWebView v, int width, int height) {
  if (Alive(v) && v->windowed)
    wkeResize(v, width, height);
}
void wkeSetWindowTitle(wkeWebView v, const char* title) {
  if (Alive(v) && v->windowed && v->window)
    gtk_window_set_title(GTK_WINDOW(v->window), title ? title : "");
}
void wkeSetWindowTitleW(wkeWebView v, const wkeWChar* title) {
  wkeSetWindowTitle(v, wke::Narrow(title).c_str());
}

}  // extern "C"
