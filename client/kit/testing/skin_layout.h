// For end-to-end tests that drive the client in a process of its own: lays a
// skin out in the test process, never shown, to learn where a control of the
// other process's window of that skin lies (clicked there with x_user.h).
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/kit/builder.h"
#include "client/kit/containers.h"
#include "client/kit/control.h"
#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/platform/linux/glib_ptr.h"

namespace lanterna::xuser {

// A skin laid out in this process at a window's size, never shown: the same
// skin files, fonts and kit as the client's, so a control lies where it lies in
// the client's window of that size.
class SkinLayout : public CWindowWnd {
 public:
  // `hidden`: controls the client hides at run time (e.g. by a page) before it
  // is looked at.
  SkinLayout(std::string skin, std::vector<std::string> hidden = {})
      : skin_(std::move(skin)), hidden_(std::move(hidden)) {}
  ~SkinLayout() override {
    if (IsWindow())
      DestroyWindow();
  }

  // Control name -> rectangle in window coordinates, laid out at width x height.
  // Empty when the skin cannot be built.
  std::map<std::string, UiRect> LayOut(int width, int height) {
    std::map<std::string, UiRect> rects;
    if (Create(0, "layout", WS_POPUP) == 0 || root_ == nullptr)
      return rects;
    GtkWindow* window = GetGtkWindow();
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
    if (content == nullptr)
      return rects;
    const GObjectPtr<GtkWidget> held(GTK_WIDGET(g_object_ref(content)));
    gtk_container_remove(GTK_CONTAINER(window), content);
    GtkWidget* offscreen = gtk_offscreen_window_new();
    gtk_widget_set_size_request(offscreen, width, height);
    gtk_container_add(GTK_CONTAINER(offscreen), content);
    gtk_widget_show(offscreen);
    for (int i = 0; i < 500 && gtk_events_pending(); ++i)
      gtk_main_iteration_do(FALSE);
    Collect(root_, rects);
    gtk_container_remove(GTK_CONTAINER(offscreen), content);
    gtk_widget_destroy(offscreen);
    gtk_container_add(GTK_CONTAINER(window), content);
    return rects;
  }

 protected:
  std::string_view GetWindowClassName() const override { return "SkinLayout"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CREATE) {
      pm_.Init(this);
      CDialogBuilder builder;
      root_ = builder.Create(skin_, nullptr, &pm_);
      if (!pm_.AttachDialog(root_))
        return -1;
      for (const std::string& name : hidden_) {
        if (CControlUI* control = pm_.FindControl(name))
          control->SetVisible(false);
      }
      return 0;
    }
    LRESULT result = 0;
    if (pm_.MessageHandler(msg, wParam, lParam, result))
      return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }

 private:
  void Collect(CControlUI* control, std::map<std::string, UiRect>& rects) {
    if (control == nullptr)
      return;
    if (!control->GetName().empty())
      rects.emplace(control->GetName(), control->GetPos());
    if (auto* container = dynamic_cast<CContainerUI*>(control)) {
      for (int i = 0; i < container->GetCount(); ++i)
        Collect(container->GetItemAt(i), rects);
    }
  }

  std::string skin_;
  std::vector<std::string> hidden_;
  CPaintManagerUI pm_;
  CControlUI* root_ = nullptr;
};

}  // namespace lanterna::xuser
