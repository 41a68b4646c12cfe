/*
 * Binds each control to one GTK widget: Attach takes a reference on the widget, stores the control
 * pointer on it, and hooks "draw" and "size-allocate", so PaintBackground runs under the widget's
 * own drawing and SetPos hears of each new window-relative rectangle. Skin attributes arrive as
 * name/value strings through SetAttribute or ApplyAttributeList and become widget state: size
 * requests, margins, tooltip, visibility and sensitivity, or CSS on TextWidget(). SetManager walks
 * the child tree to set manager and parent, re-applies the text style, and runs DoInit at most
 * once per control. The destructor undoes Attach.
 */
#include "client/kit/control.h"

#include <gtk/gtk.h>

#include "client/kit/paint_manager.h"
#include "client/kit/style.h"
#include "client/platform/text.h"

namespace lanterna {

using kitstyle::ParseBool;
using kitstyle::ParseColor;
using kitstyle::ParseInt;

namespace {

// Connected by Attach; the control comes from the signal's user data, and the size painted is the
// widget's current allocation.
gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* control = static_cast<CControlUI*>(data);
  control->PaintBackground(cr, gtk_widget_get_allocated_width(widget),
                           gtk_widget_get_allocated_height(widget));
  return FALSE;  // the widget's own drawing follows
}

// The widget's rectangle in its window's coordinates. Before realisation the
// allocation (relative to the window for widgets without their own) stands in.
UiRect WindowRect(GtkWidget* widget) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  int x = a.x;
  int y = a.y;
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  // Translation needs both the widget and its toplevel realized; if it fails, the allocation
  // origin is kept. A toplevel is measured in its own space, so its origin is 0,0.
  if (toplevel != widget && gtk_widget_get_realized(widget) && gtk_widget_get_realized(toplevel)) {
    int tx = 0;
    int ty = 0;
    if (gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &tx, &ty)) {
      x = tx;
      y = ty;
    }
  } else if (toplevel == widget) {
    x = 0;
    y = 0;
  }
  // Right and bottom are origin plus size: x 10 and width 50 give left 10, right 60.
  return {x, y, x + a.width, y + a.height};
}

void OnSizeAllocate(GtkWidget* widget, GdkRectangle* /*allocation*/, gpointer data) {
  auto* control = static_cast<CControlUI*>(data);
  UiRect rc = WindowRect(widget);
  // SetPos runs only when the rectangle differs from LastPos, so an allocation that repeats the
  // same geometry does not reach overriding SetPos implementations again.
  if (!(rc == control->LastPos()))
    control->SetPos(rc, true);
}

}  // namespace

CControlUI::CControlUI() {
  // A plain drawing area draws nothing itself, so only PaintBackground's output shows.
  Attach(gtk_drawing_area_new());
}

CControlUI::CControlUI(GtkWidget* widget) {
  Attach(widget);
}

void CControlUI::Attach(GtkWidget* widget) {
  widget_ = widget;
  // A newly created widget's reference is floating; sinking it gives the control one strong
  // reference of its own, which the destructor drops whatever containers the widget is later
  // packed into.
  g_object_ref_sink(widget_);
  // Lets code holding only the widget find its control; the destructor clears it again.
  g_object_set_data(G_OBJECT(widget_), "lanterna-control", this);
  g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(widget_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
  gtk_widget_show(widget_);
}

CControlUI::~CControlUI() {
  if (manager_ != nullptr)
    manager_->ForgetControl(this);
  // Runs before the widget is released, so no draw or size-allocate callback can reach this
  // control while it is being destroyed.
  g_signal_handlers_disconnect_by_data(widget_, this);
  g_object_set_data(G_OBJECT(widget_), "lanterna-control", nullptr);
  if (GtkWidget* parent = gtk_widget_get_parent(widget_))
    gtk_container_remove(GTK_CONTAINER(parent), widget_);
  g_object_unref(widget_);
}

std::string_view CControlUI::GetClass() const {
  return "ControlUI";
}

void* CControlUI::GetInterface(std::string_view name) {
  return EqualsIgnoreAsciiCase(name, "Control") ? this : nullptr;
}

// Names match case-sensitively, and unknown names are ignored. A colour that fails to parse
// becomes 0, which draws no background or border because its alpha byte is zero.
void CControlUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "name")
    SetName(value);
  else if (name == "text")
    SetText(value);
  else if (name == "tooltip")
    SetToolTip(value);
  else if (name == "userdata")
    SetUserData(value);
  else if (name == "tag")
    SetTag(static_cast<std::uintptr_t>(ParseInt(value)));
  else if (name == "virtualwnd")
    SetVirtualWnd(value);
  else if (name == "width")
    SetFixedWidth(ParseInt(value));
  else if (name == "height")
    SetFixedHeight(ParseInt(value));
  else if (name == "minwidth")
    SetMinWidth(ParseInt(value));
  else if (name == "minheight")
    SetMinHeight(ParseInt(value));
  else if (name == "padding")
    SetPadding(kitstyle::ParseRect(value));
  else if (name == "bkcolor")
    SetBkColor(ParseColor(value).value_or(0));
  else if (name == "bkimage")
    SetBkImage(value);
  else if (name == "bordercolor")
    SetBorderColor(ParseColor(value).value_or(0));
  else if (name == "bordersize")
    SetBorderSize(ParseInt(value));
  else if (name == "textcolor")
    SetTextColor(ParseColor(value).value_or(0));
  else if (name == "font")
    SetFont(ParseInt(value, -1));
  else if (name == "fontsize")
    SetFontSize(ParseInt(value));
  else if (name == "bold") {
    // boldSet_ is kept apart from bold_ so that bold="false" can override a bold manager font,
    // while leaving the attribute out keeps the font's own weight.
    bold_ = ParseBool(value);
    boldSet_ = true;
    ApplyTextStyle();
  } else if (name == "visible")
    SetVisible(ParseBool(value));
  else if (name == "enabled")
    SetEnabled(ParseBool(value));
  else if (name == "align") {
    // Any value but center or right means left; for valign any value but top or bottom means
    // center.
    align_ = value == "center" ? 1 : value == "right" ? 2 : 0;
    ApplyAlign();
  } else if (name == "valign") {
    valign_ = value == "top" ? 0 : value == "bottom" ? 2 : 1;
    ApplyAlign();
  }
}

// Pairs are separated by spaces; a value may be quoted with either quote, and the same quote
// closes it, so ' b=\'x"y\' ' sets b to x"y. Parsing stops silently at the first malformed pair,
// and pairs before it stay applied. Keys keep trailing spaces, so 'a ="1"' sets the key "a ".
void CControlUI::ApplyAttributeList(std::string_view list) {
  while (!list.empty()) {
    while (!list.empty() && list.front() == ' ')
      list.remove_prefix(1);
    size_t eq = list.find('=');
    // At least one character must follow '=' for the opening quote.
    if (eq == std::string_view::npos || eq + 1 >= list.size())
      return;
    std::string_view key = list.substr(0, eq);
    char quote = list[eq + 1];
    if (quote != '"' && quote != '\'')
      return;
    size_t close = list.find(quote, eq + 2);
    if (close == std::string_view::npos)
      return;
    // For a="1": eq 1, quote at 2, close 4, so the value is the one character at offset 3.
    SetAttribute(key, list.substr(eq + 2, close - eq - 2));
    list.remove_prefix(close + 1);
  }
}

void CControlUI::DoEvent(TEventUI& /*event*/) {}

// The base only records the rectangle; needInvalidate is not used here.
void CControlUI::SetPos(const UiRect& rc, bool /*needInvalidate*/) {
  pos_ = rc;
}

UiRect CControlUI::GetPos() const {
  // A realized widget reports its live rectangle; before that the last SetPos value stands in.
  if (gtk_widget_get_realized(widget_))
    return WindowRect(widget_);
  return pos_;
}

void CControlUI::SetText(std::string_view utf8) {
  text_ = std::string(utf8);
  ApplyText();
}

void CControlUI::SetText(std::u16string_view wide) {
  SetText(std::string_view(WideToUtf8(wide)));
}

void CControlUI::SetUserData(std::u16string_view wide) {
  userData_ = WideToUtf8(wide);
}

void CControlUI::SetToolTip(std::string_view text) {
  toolTip_ = std::string(text);
  // An empty text clears the tooltip by passing null.
  gtk_widget_set_tooltip_text(widget_, toolTip_.empty() ? nullptr : toolTip_.c_str());
}

std::string CControlUI::GetVirtualWnd() const {
  // The first non-empty name on the way up the parent chain wins; the result is empty if no
  // control sets one.
  for (const CControlUI* c = this; c != nullptr; c = c->parent_) {
    if (!c->virtualWnd_.empty())
      return c->virtualWnd_;
  }
  return {};
}

void CControlUI::SetVisible(bool visible) {
  visible_ = visible;
  gtk_widget_set_visible(widget_, visible);
}

void CControlUI::SetEnabled(bool enabled) {
  enabled_ = enabled;
  gtk_widget_set_sensitive(widget_, enabled);
}

void CControlUI::SetFocus() {
  // grab_focus does nothing on a widget that cannot take focus, so focusability is turned on
  // first.
  gtk_widget_set_can_focus(widget_, TRUE);
  gtk_widget_grab_focus(widget_);
}

// The focus widget of its window (whether or not the window is active).
bool CControlUI::IsFocused() const {
  return gtk_widget_is_focus(widget_);
}

void CControlUI::SetFixedWidth(int cx) {
  // Negative sizes are clamped to 0, which ApplyGeometry treats as unset.
  fixedWidth_ = cx < 0 ? 0 : cx;
  ApplyGeometry();
}

void CControlUI::SetFixedHeight(int cy) {
  fixedHeight_ = cy < 0 ? 0 : cy;
  ApplyGeometry();
}

void CControlUI::SetMinWidth(int cx) {
  minWidth_ = cx < 0 ? 0 : cx;
  ApplyGeometry();
}

void CControlUI::SetMinHeight(int cy) {
  minHeight_ = cy < 0 ? 0 : cy;
  ApplyGeometry();
}

void CControlUI::SetPadding(const UiRect& rc) {
  padding_ = rc;
  ApplyGeometry();
}

void CControlUI::ApplyGeometry() {
  // A fixed size wins over a minimum; -1 leaves that axis to GTK. With fixedWidth_ 0 and minWidth_
  // 80 the width request is 80.
  int w = fixedWidth_ > 0 ? fixedWidth_ : (minWidth_ > 0 ? minWidth_ : -1);
  int h = fixedHeight_ > 0 ? fixedHeight_ : (minHeight_ > 0 ? minHeight_ : -1);
  gtk_widget_set_size_request(widget_, w, h);
  // Padding becomes the widget's margins, the space around it inside the parent.
  gtk_widget_set_margin_start(widget_, padding_.left);
  gtk_widget_set_margin_top(widget_, padding_.top);
  gtk_widget_set_margin_end(widget_, padding_.right);
  gtk_widget_set_margin_bottom(widget_, padding_.bottom);
  // Lets a parent container re-pack the child with the new sizing.
  if (parent_ != nullptr)
    parent_->ChildGeometryChanged(this);
}

void CControlUI::SetBkColor(std::uint32_t argb) {
  bkColor_ = argb;
  Invalidate();
}

void CControlUI::SetBkImage(std::string_view image) {
  bkImage_ = std::string(image);
  Invalidate();
}

void CControlUI::SetBorderColor(std::uint32_t argb) {
  borderColor_ = argb;
  Invalidate();
}

void CControlUI::SetBorderSize(int size) {
  borderSize_ = size < 0 ? 0 : size;
  Invalidate();
}

void CControlUI::SetTextColor(std::uint32_t argb) {
  textColor_ = argb;
  ApplyTextStyle();
}

void CControlUI::SetFont(int id) {
  fontId_ = id;
  ApplyTextStyle();
}

void CControlUI::SetFontSize(int px) {
  fontSize_ = px;
  ApplyTextStyle();
}

// Builds the font from the manager's default, then the font id, size and bold overrides, and
// writes it into a single CSS rule for the label. Without a manager the font starts from
// FontInfo{} and font ids are ignored.
void CControlUI::ApplyTextStyle() {
  GtkWidget* label = TextWidget();
  if (label == nullptr)
    return;
  FontInfo font = manager_ != nullptr ? manager_->GetDefaultFont() : FontInfo{};
  if (fontId_ >= 0 && manager_ != nullptr) {
    if (auto f = manager_->GetFont(fontId_))
      font = *f;
  }
  if (fontSize_ > 0)
    font.size = fontSize_;
  if (boldSet_)
    font.bold = bold_;
  std::string css = "* {";
  // A text colour of 0 adds no colour rule, so the label keeps its theme colour.
  if (textColor_ != 0)
    css += " color: " + kitstyle::CssColor(textColor_) + ";";
  if (font.size > 0)
    css += " font-size: " + std::to_string(font.size) + "px;";
  if (font.bold)
    css += " font-weight: bold;";
  css += " }";
  kitstyle::SetWidgetCss(label, css);
}

void CControlUI::Invalidate() {
  gtk_widget_queue_draw(widget_);
}

void CControlUI::NeedUpdate() {
  // Asks GTK to redo the size negotiation, then a redraw.
  gtk_widget_queue_resize(widget_);
  Invalidate();
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  manager_ = manager;
  parent_ = parent;
  // Text style is re-applied here because the default font and font ids come from the manager.
  ApplyTextStyle();
  for (int i = 0; i < GetCount(); ++i)
    GetItemAt(i)->SetManager(manager, this, init);
  // initialised_ makes DoInit run once, and only when init is true and a manager is set; later
  // moves to another manager do not run it again.
  if (init && manager_ != nullptr && !initialised_) {
    initialised_ = true;
    DoInit();
  }
}

// Paint order is colour, image, PaintContent, then border, so the border lies on top of the
// content.
void CControlUI::PaintBackground(cairo_t* cr, int width, int height) {
  // The alpha byte gates the fill: 0x80FF0000 paints red at 128/255 opacity, while any value below
  // 0x01000000 paints nothing.
  if ((bkColor_ >> 24) != 0) {
    cairo_set_source_rgba(cr, ((bkColor_ >> 16) & 0xFF) / 255.0, ((bkColor_ >> 8) & 0xFF) / 255.0,
                          (bkColor_ & 0xFF) / 255.0, (bkColor_ >> 24) / 255.0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
  }
  if (!bkImage_.empty())
    kitstyle::DrawImage(cr, bkImage_, width, height);
  PaintContent(cr, width, height);
  if (borderSize_ > 0 && (borderColor_ >> 24) != 0) {
    cairo_set_source_rgba(cr, ((borderColor_ >> 16) & 0xFF) / 255.0,
                          ((borderColor_ >> 8) & 0xFF) / 255.0, (borderColor_ & 0xFF) / 255.0,
                          (borderColor_ >> 24) / 255.0);
    cairo_set_line_width(cr, borderSize_);
    // The stroke straddles its path, so the path is inset by half the line width to keep it
    // inside: size 2 on a width of 100 strokes x from 1 to 99, covering 0 to 100.
    double half = borderSize_ / 2.0;
    cairo_rectangle(cr, half, half, width - borderSize_, height - borderSize_);
    cairo_stroke(cr);
  }
}

}  // namespace lanterna
