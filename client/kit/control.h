// CControlUI: the base of every control. A control owns one GTK widget (the
// widget carries the layout, drawing and accessibility); the control keeps the
// skin attributes, its name, text, user data and virtual window, and draws
// background colour, background image and border under the widget's own
// drawing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/kit/ui_types.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

namespace lanterna {

class CPaintManagerUI;
class CControlUI;

enum UiEventType {
  UIEVENT_MOUSEMOVE = 1,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_RBUTTONUP,
  UIEVENT_MBUTTONDOWN,
  UIEVENT_MBUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SETFOCUS,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
};

// One input or timer event for a control (see CControlUI::DoEvent).
struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  std::uint32_t dwTimestamp = 0;  // milliseconds, from the input event
  UiPoint ptMouse;                // window coordinates (control's GetPos() is in the same space)
  UINT chKey = 0;                 // KEYDOWN/KEYUP: virtual key (VK_*); CHAR: Unicode code point
  UINT wKeyState = 0;             // MK_* bits (buttons held, shift, control)
  // Mouse events: MK_* bits. SCROLLWHEEL: low word 0 = up, 1 = down.
  // TIMER: the timer id. Other kinds: 0.
  WPARAM wParam = 0;
  // Mouse events: x | y << 16 (window coordinates). Key events: the flags word
  // (repeat count 1 in bits 0..15, scan code in 16..23, bit 24 extended,
  // bit 30 previous state, bit 31 released).
  LPARAM lParam = 0;
  int wheelDelta = 0;  // +120 per notch up, -120 per notch down (smooth scrolling scaled)
  // The raw GDK data, for consumers that re-inject the input.
  UINT gdkKeyval = 0;
  UINT hardwareKeycode = 0;
  UINT gdkState = 0;
  int button = 0;  // 1 left, 2 middle, 3 right
};

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // Class name as the kit reports it ("ControlUI", "ButtonUI", "OptionUI", ...).
  virtual std::string_view GetClass() const;
  // This control for a matching interface name ("Control" for the base), else null.
  virtual void* GetInterface(std::string_view name);

  // Skin attributes; unknown names are ignored.
  virtual void SetAttribute(std::string_view name, std::string_view value);
  void ApplyAttributeList(std::string_view list);  // name="value" name2="value2"

  // Once the control is in a window (its paint manager is set).
  virtual void DoInit() {}
  // Input and timer events. The base answers SETCURSOR/TIMER by nothing.
  virtual void DoEvent(TEventUI& event);
  // The control's rectangle in window coordinates changed (from the layout).
  virtual void SetPos(const UiRect& rc, bool needInvalidate = true);
  // The control's rectangle in window coordinates, as laid out now.
  UiRect GetPos() const;
  // The rectangle last passed to SetPos.
  UiRect LastPos() const { return pos_; }

  const std::string& GetName() const { return name_; }
  void SetName(std::string_view name) { name_ = std::string(name); }
  const std::string& GetText() const { return text_; }
  virtual void SetText(std::string_view utf8);
  void SetText(std::u16string_view wide);
  void SetText(const char* utf8) { SetText(std::string_view(utf8 != nullptr ? utf8 : "")); }
  const std::string& GetToolTip() const { return toolTip_; }
  void SetToolTip(std::string_view text);
  const std::string& GetUserData() const { return userData_; }
  void SetUserData(std::string_view data) { userData_ = std::string(data); }
  void SetUserData(std::u16string_view wide);
  std::uintptr_t GetTag() const { return tag_; }
  void SetTag(std::uintptr_t tag) { tag_ = tag; }

  // The virtual window of this control: its own "virtualwnd" or its parent's.
  std::string GetVirtualWnd() const;
  void SetVirtualWnd(std::string_view name) { virtualWnd_ = std::string(name); }

  bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible = true);
  bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled = true);
  void SetFocus();
  bool IsFocused() const;

  int GetFixedWidth() const { return fixedWidth_; }
  int GetFixedHeight() const { return fixedHeight_; }
  void SetFixedWidth(int cx);
  void SetFixedHeight(int cy);
  void SetMinWidth(int cx);
  void SetMinHeight(int cy);
  UiRect GetPadding() const { return padding_; }
  void SetPadding(const UiRect& rc);

  std::uint32_t GetBkColor() const { return bkColor_; }  // 0xAARRGGBB, 0 = none
  void SetBkColor(std::uint32_t argb);
  const std::string& GetBkImage() const { return bkImage_; }
  void SetBkImage(std::string_view image);
  void SetBorderColor(std::uint32_t argb);
  void SetBorderSize(int size);
  std::uint32_t GetTextColor() const { return textColor_; }
  void SetTextColor(std::uint32_t argb);
  void SetFont(int id);
  void SetFontSize(int px);

  // Requests a redraw of this control.
  void Invalidate();
  // Re-applies the layout of this control inside its parent.
  void NeedUpdate();

  CControlUI* GetParent() const { return parent_; }
  CPaintManagerUI* GetManager() const { return manager_; }
  GtkWidget* GetWidget() const { return widget_; }

  // Children (containers answer these); the base has none.
  virtual int GetCount() const { return 0; }
  virtual CControlUI* GetItemAt(int /*index*/) const { return nullptr; }

  // Internal: attaches the control (and children) to a manager and parent,
  // and runs DoInit once a manager is known.
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
  // Internal: the draw hook (background, image, border) then PaintContent.
  void PaintBackground(cairo_t* cr, int width, int height);
  // The label whose colour and font follow textcolor/font (null when none).
  virtual GtkWidget* TextWidget() const { return nullptr; }
  // Internal: parent layouts call this when a child's sizing changed.
  virtual void ChildGeometryChanged(CControlUI* /*child*/) {}

 protected:
  // For subclasses: the widget this control owns (a floating reference is sunk).
  explicit CControlUI(GtkWidget* widget);
  // Drawn after the background, before the widget's own drawing.
  virtual void PaintContent(cairo_t* /*cr*/, int /*width*/, int /*height*/) {}
  // Text changed: update the widget.
  virtual void ApplyText() {}
  // Re-applies text colour and font to TextWidget().
  void ApplyTextStyle();
  void ApplyGeometry();

 private:
  void Attach(GtkWidget* widget);

  GtkWidget* widget_ = nullptr;
  CPaintManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  bool initialised_ = false;
  std::string name_;
  std::string text_;
  std::string toolTip_;
  std::string userData_;
  std::uintptr_t tag_ = 0;
  std::string virtualWnd_;
  bool visible_ = true;
  bool enabled_ = true;
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
  int minWidth_ = 0;
  int minHeight_ = 0;
  UiRect padding_;
  UiRect pos_;
  std::uint32_t bkColor_ = 0;
  std::string bkImage_;
  std::uint32_t borderColor_ = 0;
  int borderSize_ = 0;
  std::uint32_t textColor_ = 0;
  int fontId_ = -1;
  int fontSize_ = 0;
  bool bold_ = false;
  bool boldSet_ = false;

 protected:
  // Text alignment: 0 left, 1 center, 2 right; vertical 0 top, 1 center, 2 bottom.
  int align_ = 0;
  int valign_ = 1;
  virtual void ApplyAlign() {}
};

}  // namespace lanterna
