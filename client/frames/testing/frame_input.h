// For tests of the web-view windows: what a user or a page does to a frame.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "client/platform/testing/main_loop.h"

#include "client/frames/web_frame.h"
#include "client/web/wke_webkit_ui.h"
#include "client/web/wke_wrapper.h"

namespace lanterna::frametest {

// A real Escape key press on the window.
inline void PressEscape(CWindowWnd* window) {
  GtkWidget* widget = GTK_WIDGET(window->GetGtkWindow());
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  key->key.keyval = GDK_KEY_Escape;
  key->key.hardware_keycode = 9;
  gdk_event_set_device(
      key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(widget, key);
  gdk_event_free(key);
}

// Runs a script in the frame's page (use setTimeout for anything that may block).
inline void RunScript(CWkeWebkitUI* web, const std::string& script) {
  jsExecState es = g_wkeWrapper->wkeGlobalExec(web->GetWebView());
  g_wkeWrapper->jsEval(es, script.c_str());
}
inline void RunScript(CWebFrame* frame, const std::string& script) {
  RunScript(frame->WebView(), script);
}

// Input as GDK events into the web view's widget, as the pointer and the
// keyboard deliver them (the page then sees real mouse and key events).
inline void SendToWeb(CWkeWebkitUI* web, GdkEvent* event, bool keyboard) {
  GtkWidget* widget = web->GetWidget();
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  gdk_event_set_device(event, keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat));
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

// A left click at a point of the page (the view's own coordinates).
inline void ClickWeb(CWkeWebkitUI* web, int x, int y) {
  for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      e->motion.x = x;
      e->motion.y = y;
    } else {
      e->button.x = x;
      e->button.y = y;
      e->button.button = 1;
      e->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    }
    SendToWeb(web, e, false);
  }
}

// One key press and release by its GDK key value. The view takes one key at a
// time: wait for the page to show a key's effect before pressing the next.
inline void PressKey(CWkeWebkitUI* web, guint keyval) {
  guint16 keycode = 0;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        keyval, &keys, &count) &&
      count > 0)
    keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->key.keyval = keyval;
    e->key.hardware_keycode = keycode;
    SendToWeb(web, e, true);
  }
}

// The value of a page expression in a view: "undefined", "function",
// "<typeof>:<JSON>", or "error:<message>" when it throws.
inline std::string Show(CWkeWebkitUI* web, const std::string& expression) {
  const std::string script =
      "(function(){try{var v=(" + expression +
      ");if(v===undefined)return 'undefined';if(typeof v==='function')return 'function';"
      "return typeof v+':'+JSON.stringify(v);}catch(e){return 'error:'+e.message;}})()";
  CWkeWrapper& engine = *g_wkeWrapper;
  jsExecState es = engine.wkeGlobalExec(web->GetWebView());
  const jsValue value = engine.jsEval(es, script.c_str());
  return engine.jsIsString(value) ? engine.jsToTempString(es, value) : "<not a string>";
}

inline std::string Quoted(const std::string& text) {
  return "string:\"" + text + "\"";
}

// Scrolls the first element matching a CSS selector into view and clicks its
// centre; false when there is none.
inline bool ClickElement(CWkeWebkitUI* web, const std::string& selector) {
  const std::string text =
      Show(web, "(function(){var e=document.querySelector('" + selector +
                    "');if(!e)return '';e.scrollIntoView({block:'center'});var r=e."
                    "getBoundingClientRect();return Math.round(r.left+r.width/2)+','+Math.round("
                    "r.top+r.height/2)})()");
  int x = -1, y = -1;
  if (std::sscanf(text.c_str(), "string:\"%d,%d\"", &x, &y) != 2)
    return false;
  ClickWeb(web, x, y);
  return true;
}

// Clicks a text field (by id), erases it with BackSpace and types the text key
// by key, each key once the one before has reached the field.
inline bool TypeInto(CWkeWebkitUI* web, const std::string& id, const std::string& text) {
  using lanterna::testing::RunUntil;
  const std::string value = "document.getElementById('" + id + "').value";
  if (!ClickElement(web, "#" + id) ||
      !RunUntil([&] { return Show(web, "document.activeElement.id") == Quoted(id); }, 5000))
    return false;
  for (int guard = 0; guard < 64 && Show(web, value) != Quoted(""); ++guard) {
    const std::string before = Show(web, value);
    PressKey(web, GDK_KEY_BackSpace);
    if (!RunUntil([&] { return Show(web, value) != before; }, 5000))
      return false;
  }
  std::string typed;
  for (char c : text) {
    typed += c;
    PressKey(web, gdk_unicode_to_keyval(static_cast<guint32>(c)));
    if (!RunUntil([&] { return Show(web, value) == Quoted(typed); }, 5000))
      return false;
  }
  return true;
}

}  // namespace lanterna::frametest
