/*
 * Wraps a GTK button or check button as a kit control that draws skin state images and sends
 * notifications through the paint manager. The "clicked" signal becomes a "click" notify unless
 * suppressClick_ is set. A change made from code sets that flag, because GTK also reports such a
 * change as a click. COptionUI adds selection on top of the toggle button. Its "toggled" handler
 * keeps one option of a group selected and clears the group's others by walking the window's
 * control tree. The flags notifyToggle_, inSelected_, updating_ and suppressClick_ carry context
 * from Selected into that handler, which GTK runs synchronously.
 */
#include "client/kit/button.h"

#include <gtk/gtk.h>

#include <functional>

#include "client/kit/paint_manager.h"
#include "client/kit/style.h"
#include "client/platform/text.h"

namespace lanterna {

namespace {

void OnClicked(GtkWidget* /*widget*/, gpointer data) {
  auto* button = static_cast<CButtonUI*>(data);
  if (button->IsClickSuppressed())
    return;
  if (CPaintManagerUI* pm = button->GetManager())
    pm->SendNotify(button, "click");
}

// Redraws on hover or press changes so that PaintContent picks the state image matching the new
// flags.
void OnStateChanged(GtkWidget* widget, GtkStateFlags /*previous*/, gpointer /*data*/) {
  gtk_widget_queue_draw(widget);
}

// Visits every control of a tree in order.
void ForEachControl(CControlUI* root, const std::function<void(CControlUI*)>& visit) {
  if (root == nullptr)
    return;
  visit(root);
  for (int i = 0; i < root->GetCount(); ++i)
    ForEachControl(root->GetItemAt(i), visit);
}

}  // namespace

CButtonUI::CButtonUI() : CControlUI(gtk_button_new()) {
  Setup();
}

CButtonUI::CButtonUI(GtkWidget* widget) : CControlUI(widget) {
  Setup();
}

// Both constructors share this setup, so the label is the widget's only child for options as well.
// Centred horizontal alignment (align_ 1) is the default for buttons.
void CButtonUI::Setup() {
  label_ = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_END);
  gtk_container_add(GTK_CONTAINER(GetWidget()), label_);
  gtk_widget_show(label_);
  gtk_style_context_add_class(gtk_widget_get_style_context(GetWidget()), "lanterna-flat");
  gtk_widget_set_focus_on_click(GetWidget(), FALSE);
  g_signal_connect(GetWidget(), "clicked", G_CALLBACK(OnClicked), this);
  g_signal_connect(GetWidget(), "state-flags-changed", G_CALLBACK(OnStateChanged), this);
  align_ = 1;
  ApplyAlign();
}

std::string_view CButtonUI::GetClass() const {
  return "ButtonUI";
}

void* CButtonUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "Button"))
    return this;
  return CControlUI::GetInterface(name);
}

void CButtonUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "normalimage")
    SetNormalImage(value);
  else if (name == "hotimage")
    SetHotImage(value);
  else if (name == "pushedimage")
    SetPushedImage(value);
  else if (name == "disabledimage")
    SetDisabledImage(value);
  else
    CControlUI::SetAttribute(name, value);
}

// Does nothing for a disabled or hidden button. Otherwise it emits GTK's "clicked", which reaches
// OnClicked and sends "click" like a user click.
bool CButtonUI::Activate() {
  if (!IsEnabled() || !IsVisible())
    return false;
  gtk_button_clicked(GTK_BUTTON(GetWidget()));
  return true;
}

void CButtonUI::SetNormalImage(std::string_view image) {
  normalImage_ = std::string(image);
  Invalidate();
}
void CButtonUI::SetHotImage(std::string_view image) {
  hotImage_ = std::string(image);
  Invalidate();
}
void CButtonUI::SetPushedImage(std::string_view image) {
  pushedImage_ = std::string(image);
  Invalidate();
}
void CButtonUI::SetDisabledImage(std::string_view image) {
  disabledImage_ = std::string(image);
  Invalidate();
}

void CButtonUI::ApplyText() {
  gtk_label_set_text(GTK_LABEL(label_), GetText().c_str());
  gtk_widget_set_visible(label_, !GetText().empty());
}

void CButtonUI::ApplyAlign() {
  // Indexed by align_ and valign_, so both must be 0, 1 or 2, for start, centre or end.
  static constexpr float kAlign[] = {0.0f, 0.5f, 1.0f};
  gtk_label_set_xalign(GTK_LABEL(label_), kAlign[align_]);
  gtk_label_set_yalign(GTK_LABEL(label_), kAlign[valign_]);
}

bool CButtonUI::hovered() const {
  return (gtk_widget_get_state_flags(GetWidget()) & GTK_STATE_FLAG_PRELIGHT) != 0;
}

bool CButtonUI::pressed() const {
  return (gtk_widget_get_state_flags(GetWidget()) & GTK_STATE_FLAG_ACTIVE) != 0;
}

// The order of precedence is disabled, pushed, hot, then normal, and an empty image falls through
// to the next. For example, a pressed and hovered button with no pushed image shows its hot image.
const std::string& CButtonUI::StateImage() const {
  if (!IsEnabled() && !disabledImage_.empty())
    return disabledImage_;
  if (pressed() && !pushedImage_.empty())
    return pushedImage_;
  if (hovered() && !hotImage_.empty())
    return hotImage_;
  return normalImage_;
}

void CButtonUI::PaintContent(cairo_t* cr, int width, int height) {
  const std::string& image = StateImage();
  if (!image.empty())
    kitstyle::DrawImage(cr, image, width, height);
}

// Options start left-aligned, unlike buttons. Toggling is handled in OnToggled on top of the click
// handling inherited from CButtonUI.
COptionUI::COptionUI() : CButtonUI(gtk_check_button_new()) {
  align_ = 0;
  ApplyAlign();
  g_signal_connect(GetWidget(), "toggled", G_CALLBACK(OnToggled), this);
}

std::string_view COptionUI::GetClass() const {
  return "OptionUI";
}

void* COptionUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "Option"))
    return this;
  return CButtonUI::GetInterface(name);
}

void COptionUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "group")
    SetGroup(value);
  else if (name == "selected")
    Selected(kitstyle::ParseBool(value), false);
  else if (name == "selectedimage")
    SetSelectedImage(value);
  else if (name == "selectedhotimage") {
    selectedHotImage_ = std::string(value);
    Invalidate();
  } else {
    CButtonUI::SetAttribute(name, value);
    // An option drawn with images shows no check mark of its own.
    if (name == "normalimage")
      gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(GetWidget()), FALSE);
  }
}

void COptionUI::SetSelectedImage(std::string_view image) {
  selectedImage_ = std::string(image);
  gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(GetWidget()), FALSE);
  Invalidate();
}

bool COptionUI::IsSelected() const {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(GetWidget()));
}

// Does nothing when already in the wanted state. The flags are saved and restored rather than
// reset, because ClearGroup calls this on other options from inside this option's own toggled
// handler. inSelected_ tells OnToggled that code made this change, so a deselect is allowed.
void COptionUI::Selected(bool selected, bool sendNotify) {
  if (IsSelected() == selected)
    return;
  bool savedNotify = notifyToggle_;
  bool savedInSelected = inSelected_;
  bool savedSuppress = suppressClick_;
  notifyToggle_ = sendNotify;
  inSelected_ = true;
  // GTK reports a change from code as a click too; only the user clicks.
  suppressClick_ = true;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(GetWidget()), selected);
  notifyToggle_ = savedNotify;
  inSelected_ = savedInSelected;
  suppressClick_ = savedSuppress;
}

void COptionUI::ClearGroup() {
  if (group_.empty() || GetManager() == nullptr)
    return;
  // Searches the whole window tree from the manager's root, not just the siblings. An option not
  // attached to a manager clears nothing. The option's own notifyToggle_ is passed on, so a silent
  // selection also clears the others silently.
  ForEachControl(GetManager()->GetRoot(), [this](CControlUI* c) {
    if (c == this || c->GetInterface("Option") == nullptr)
      return;
    auto* other = static_cast<COptionUI*>(c);
    if (other->group_ == group_ && other->IsSelected())
      other->Selected(false, notifyToggle_);
  });
}

void COptionUI::OnToggled(GtkWidget* /*widget*/, void* data) {
  auto* self = static_cast<COptionUI*>(data);
  // Set only while the handler re-selects the option itself, so the toggled signal from that
  // re-selection is ignored.
  if (self->updating_)
    return;
  bool selected = self->IsSelected();
  // A user click on the selected option of a group turns it off. Since inSelected_ is false in
  // that case, the option is turned back on, with clicks suppressed so no second "click" goes out.
  if (!selected && !self->group_.empty() && !self->inSelected_) {
    // A click on the selected option of a group keeps it selected.
    self->updating_ = true;
    bool savedSuppress = self->suppressClick_;
    self->suppressClick_ = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->GetWidget()), TRUE);
    self->suppressClick_ = savedSuppress;
    self->updating_ = false;
    return;
  }
  if (selected)
    self->ClearGroup();
  self->Invalidate();
  if (self->notifyToggle_ && self->GetManager() != nullptr)
    self->GetManager()->SendNotify(self, "selectchanged");
}

// A selected option prefers its selected-hot image while hovered, then its selected image. An
// unselected option, or a selected one without those images, uses the button's state images.
const std::string& COptionUI::StateImage() const {
  if (IsSelected()) {
    if (hovered() && !selectedHotImage_.empty())
      return selectedHotImage_;
    if (!selectedImage_.empty())
      return selectedImage_;
  }
  return CButtonUI::StateImage();
}

}  // namespace lanterna
