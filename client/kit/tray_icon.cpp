#include "client/kit/tray_icon.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "client/kit/window.h"

namespace lanterna {

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon() {
  Remove();
}

bool CTrayIcon::Create(HWND target, UINT message, const std::string& id,
                       const std::filesystem::path& iconFile, const std::string& tooltip) {
  Remove();
  target_ = target;
  message_ = message;
  std::string icon = iconFile.empty() ? "application-x-executable" : iconFile.string();
  AppIndicator* indicator =
      app_indicator_new(id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr)
    return false;
  app_indicator_set_title(indicator, tooltip.c_str());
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
    GtkWidget* entry = item.id == 0 ? gtk_separator_menu_item_new()
                                    : gtk_menu_item_new_with_label(item.text.c_str());
    g_object_set_data(G_OBJECT(entry), "lanterna-id", GUINT_TO_POINTER(item.id));
    if (item.id != 0)
      g_signal_connect(entry, "activate", G_CALLBACK(OnItem), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    gtk_widget_show(entry);
  }
  app_indicator_set_menu(static_cast<AppIndicator*>(indicator_), GTK_MENU(menu));
  if (menu_ != nullptr) {
    gtk_widget_destroy(static_cast<GtkWidget*>(menu_));
    g_object_unref(menu_);
  }
  menu_ = g_object_ref(menu);
}

void CTrayIcon::Remove() {
  if (indicator_ != nullptr) {
    auto* indicator = static_cast<AppIndicator*>(indicator_);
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

void CTrayIcon::OnItem(void* widget, void* data) {
  auto* self = static_cast<CTrayIcon*>(data);
  UINT id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), "lanterna-id"));
  PostMessage(self->target_, self->message_, id, static_cast<LPARAM>(WM_COMMAND));
}

}  // namespace lanterna
