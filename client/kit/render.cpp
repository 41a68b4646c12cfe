/*
 * Snapshots a window's content to a PNG. The content widget is moved into a GTK offscreen window
 * at the window's size, and pending events are run so it gets laid out. It is then drawn over the
 * theme background into a Cairo image surface and written out. The widget goes back into the
 * original window whether or not the write succeeds.
 */
#include "client/kit/render.h"

#include <gtk/gtk.h>

#include "client/kit/cairo_ptr.h"
#include "client/kit/window.h"
#include "client/platform/linux/glib_ptr.h"

namespace lanterna {

namespace {

// Lets each early exit set the optional message and return false in one statement.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr)
    *error = text;
  return false;
}

}  // namespace

bool RenderWindowToPng(CWindowWnd& window, const std::filesystem::path& file, std::string* error) {
  GtkWindow* gtkWindow = window.GetGtkWindow();
  if (gtkWindow == nullptr)
    return Fail(error, "the window does not exist");
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(gtkWindow));
  if (content == nullptr)
    return Fail(error, "the window has no content");
  int width = 0;
  int height = 0;
  gtk_window_get_size(gtkWindow, &width, &height);
  if (width <= 0 || height <= 0)
    return Fail(error, "the window has no size");

  // The content moves into an offscreen window for the snapshot and back.
  const GObjectPtr<GtkWidget> held(GTK_WIDGET(g_object_ref(content)));
  gtk_container_remove(GTK_CONTAINER(gtkWindow), content);
  GtkWidget* offscreen = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(offscreen), width, height);
  gtk_widget_set_size_request(offscreen, width, height);
  gtk_container_add(GTK_CONTAINER(offscreen), content);
  gtk_widget_show(offscreen);
  // At most 200 non-blocking iterations, so a steady stream of events cannot stall the snapshot.
  for (int i = 0; i < 200 && gtk_events_pending(); ++i)
    gtk_main_iteration_do(FALSE);
  // The allocated size can differ from the requested one, so the surface uses the size GTK
  // actually gave.
  width = gtk_widget_get_allocated_width(offscreen);
  height = gtk_widget_get_allocated_height(offscreen);

  const CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  {
    const CairoPtr cr(cairo_create(surface.get()));
    // The theme's window background under the content, as on screen.
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(gtkWindow));
    gtk_render_background(style, cr.get(), 0, 0, width, height);
    gtk_widget_draw(content, cr.get());
  }
  const cairo_status_t status = cairo_surface_write_to_png(surface.get(), file.c_str());

  gtk_container_remove(GTK_CONTAINER(offscreen), content);
  gtk_widget_destroy(offscreen);
  gtk_container_add(GTK_CONTAINER(gtkWindow), content);
  if (status != CAIRO_STATUS_SUCCESS)
    return Fail(error, std::string("cannot write PNG: ") + cairo_status_to_string(status));
  return true;
}

}  // namespace lanterna
