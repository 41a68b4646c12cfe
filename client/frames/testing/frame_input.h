// For tests of the web-view windows: what a user or a page does to a frame.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <string>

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

}  // namespace lanterna::frametest
