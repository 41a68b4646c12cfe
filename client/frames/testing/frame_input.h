// For tests of the web-view windows: what a user or a page does to a frame.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <string>
#include <string_view>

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
inline void RunScript(CWebFrame* frame, const std::string& script) {
  jsExecState es = g_wkeWrapper->wkeGlobalExec(frame->WebView()->GetWebView());
  g_wkeWrapper->jsEval(es, script.c_str());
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

}  // namespace lanterna::frametest
