/*
 * Shows an AppIndicator status icon with a GTK menu. Each menu item stores its numeric id as
 * object data under "lanterna-id", and activating an item posts the configured message to the
 * target handle. Create must come first, because SetMenu does nothing while there is no indicator,
 * and Create itself installs an empty menu. menu_ holds the object's own reference to the current
 * menu; each SetMenu replaces it, and Remove, which the destructor calls, drops it. HostPresent is
 * static and uses no instance state.
 */
#include "client/kit/tray_icon.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "client/kit/window.h"
#include "client/platform/linux/glib_ptr.h"

namespace lanterna {

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon() {
  Remove();
}

bool CTrayIcon::Create(HWND target, UINT message, const std::string& id,
                       const std::filesystem::path& iconFile, const std::string& tooltip) {
  // Releases any earlier indicator and menu, so calling Create again replaces the icon instead of
  // leaking the previous one.
  Remove();
  target_ = target;
  message_ = message;
  // An empty path falls back to a named theme icon; otherwise the path string itself is passed as
  // the icon name.
  std::string icon = iconFile.empty() ? "application-x-executable" : iconFile.string();
  AppIndicator* indicator =
      app_indicator_new(id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr)
    return false;
  app_indicator_set_title(indicator, tooltip.c_str());
  // indicator_ must be set before SetMenu, which returns early while it is null.
  indicator_ = indicator;
  // The indicator shows only with a menu.
  SetMenu({});
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return true;
}

void CTrayIcon::SetMenu(const std::vector<TrayMenuItem>& items) {
  if (indicator_ == nullptr)
    return;
  GtkWidget* menu = gtk_menu_new();
  for (const TrayMenuItem& item : items) {
    // Id 0 becomes a separator: it still gets the data key (value 0) but no activate handler, so
    // it can never post a message.
    GtkWidget* entry = item.id == 0 ? gtk_separator_menu_item_new()
                                    : gtk_menu_item_new_with_label(item.text.c_str());
    g_object_set_data(G_OBJECT(entry), "lanterna-id", GUINT_TO_POINTER(item.id));
    if (item.id != 0)
      g_signal_connect(entry, "activate", G_CALLBACK(OnItem), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    gtk_widget_show(entry);
  }
  app_indicator_set_menu(static_cast<AppIndicator*>(indicator_), GTK_MENU(menu));
  // Activating the icon itself chooses the first item.
  const GListPtr entries(gtk_container_get_children(GTK_CONTAINER(menu)));
  for (GList* e = entries.get(); e != nullptr; e = e->next) {
    if (GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(e->data), "lanterna-id")) != 0) {
      app_indicator_set_secondary_activate_target(static_cast<AppIndicator*>(indicator_),
                                                  GTK_WIDGET(e->data));
      break;
    }
  }
  // The old menu is destroyed only after the indicator has been given the new one.
  if (menu_ != nullptr) {
    gtk_widget_destroy(static_cast<GtkWidget*>(menu_));
    g_object_unref(menu_);
  }
  // This extra reference keeps the menu usable by ChooseItem and Remove for as long as it is
  // current.
  menu_ = g_object_ref(menu);
}

void CTrayIcon::Remove() {
  if (indicator_ != nullptr) {
    auto* indicator = static_cast<AppIndicator*>(indicator_);
    // Disconnects any handler that carries this object as its data before the indicator is hidden
    // and released.
    g_signal_handlers_disconnect_by_data(indicator, this);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator);
    indicator_ = nullptr;
  }
  if (menu_ != nullptr) {
    g_signal_handlers_disconnect_by_data(menu_, this);
    gtk_widget_destroy(static_cast<GtkWidget*>(menu_));
    g_object_unref(menu_);
    menu_ = nullptr;
  }
}

bool CTrayIcon::ChooseItem(UINT id) {
  // Id 0 marks separators, so it is never looked up.
  if (menu_ == nullptr || id == 0)
    return false;
  const GListPtr entries(gtk_container_get_children(GTK_CONTAINER(menu_)));
  GtkWidget* found = nullptr;
  // The first entry with a matching id wins when ids repeat.
  for (GList* e = entries.get(); e != nullptr && found == nullptr; e = e->next) {
    if (GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(e->data), "lanterna-id")) == id)
      found = GTK_WIDGET(e->data);
  }
  if (found == nullptr)
    return false;
  // Emits "activate", so the choice travels through OnItem exactly as a real click would.
  gtk_menu_item_activate(GTK_MENU_ITEM(found));
  return true;
}

bool CTrayIcon::HostPresent() {
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus)
    return false;
  // Reads the watcher's IsStatusNotifierHostRegistered property, with a 500 ms timeout.
  // NO_AUTO_START keeps the query from launching a watcher service.
  const GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, nullptr));
  if (!reply)
    return false;
  GVariant* inner = nullptr;
  g_variant_get(reply.get(), "(v)", &inner);
  // The unpacked inner variant is owned here. Anything but a true boolean counts as no host.
  const GVariantPtr value(inner);
  return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
         g_variant_get_boolean(value.get());
}

void CTrayIcon::OnItem(void* widget, void* data) {
  auto* self = static_cast<CTrayIcon*>(data);
  UINT id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), "lanterna-id"));
  // Posting instead of sending means the target handles the choice later, from the kit's queue. A
  // handle that no longer names a window makes the post fail silently.
  PostMessage(self->target_, self->message_, id, static_cast<LPARAM>(WM_COMMAND));
}

}  // namespace lanterna
