/*
 * Turns the GTK input signals of a focusable drawing area into TEventUI records passed through
 * DispatchEvent to DoEvent, and routes drawing to DoPaint with the clip rectangle. Each handler
 * builds a base event (type, sender, timestamp), fills mouse or key fields, and dispatches it.
 * Right-button release and printable key presses dispatch a second event built from a copy of the
 * first. Mouse positions are moved into window coordinates with GetPos() and packed into lParam.
 * Button, motion, key and handled scroll events return TRUE to stop further GTK handling; crossing
 * and focus events return FALSE.
 */
#include "client/kit/draw_surface.h"

#include <gtk/gtk.h>

#include <cmath>

#include "client/kit/keys.h"
#include "client/platform/text.h"

namespace lanterna {

namespace {

gboolean OnSurfaceDraw(GtkWidget* /*widget*/, cairo_t* cr, gpointer data) {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  // Clip extents are fractional; floor and ceil make the integer rectangle cover every partly
  // exposed pixel, so a clip from 2.5 to 10.2 becomes 2 to 11.
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  UiRect rc{static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
            static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2))};
  // Save and restore keep DoPaint's changes to the cairo state away from later handlers.
  cairo_save(cr);
  static_cast<CDrawSurfaceUI*>(data)->DoPaint(cr, rc);
  cairo_restore(cr);
  return FALSE;
}

TEventUI BaseEvent(CDrawSurfaceUI* self, int type, std::uint32_t time) {
  TEventUI event;
  event.Type = type;
  event.pSender = self;
  event.dwTimestamp = time;
  return event;
}

void FillMouse(CDrawSurfaceUI* self, TEventUI& event, double x, double y, guint state) {
  UiRect pos = self->GetPos();
  // GDK gives widget-relative positions; adding the control's origin gives window coordinates,
  // truncated toward zero: left 40 and x 12.7 give 52.
  event.ptMouse = {pos.left + static_cast<int>(x), pos.top + static_cast<int>(y)};
  event.wKeyState = kitkeys::KeyStateFromGdk(state);
  event.gdkState = state;
  event.wParam = event.wKeyState;
  // x fills the low 16 bits and y the high 16; negative values are cut to their low 16 bits.
  event.lParam =
      static_cast<LPARAM>((static_cast<std::uint32_t>(event.ptMouse.x) & 0xFFFF) |
                          ((static_cast<std::uint32_t>(event.ptMouse.y) & 0xFFFF) << 16));
}

gboolean OnButton(GtkWidget* widget, GdkEventButton* e, gpointer data) {
  auto* self = static_cast<CDrawSurfaceUI*>(data);
  int type = 0;
  if (e->type == GDK_BUTTON_PRESS) {
    // A click takes the keyboard focus, so the surface then receives key events.
    if (!gtk_widget_has_focus(widget))
      gtk_widget_grab_focus(widget);
    // Buttons other than 1 and 3 count as middle.
    type = e->button == 1   ? UIEVENT_BUTTONDOWN
           : e->button == 3 ? UIEVENT_RBUTTONDOWN
                            : UIEVENT_MBUTTONDOWN;
  } else if (e->type == GDK_2BUTTON_PRESS && e->button == 1) {
    type = UIEVENT_DBLCLICK;
  } else if (e->type == GDK_BUTTON_RELEASE) {
    type = e->button == 1   ? UIEVENT_BUTTONUP
           : e->button == 3 ? UIEVENT_RBUTTONUP
                            : UIEVENT_MBUTTONUP;
  }
  if (type == 0)
    return FALSE;
  TEventUI event = BaseEvent(self, type, e->time);
  FillMouse(self, event, e->x, e->y, e->state);
  event.button = static_cast<int>(e->button);
  // The state of a press does not yet hold its own button; a release still does.
  if (type == UIEVENT_BUTTONDOWN || type == UIEVENT_DBLCLICK)
    event.wKeyState |= MK_LBUTTON;
  if (type == UIEVENT_BUTTONUP)
    event.wKeyState &= ~MK_LBUTTON;
  if (type == UIEVENT_RBUTTONDOWN)
    event.wKeyState |= MK_RBUTTON;
  if (type == UIEVENT_RBUTTONUP)
    event.wKeyState &= ~MK_RBUTTON;
  // FillMouse copied wKeyState into wParam before the button bits were adjusted, so it is copied
  // again.
  event.wParam = event.wKeyState;
  self->DispatchEvent(event);
  // The context menu event follows the right-button release, with the same position and state.
  if (type == UIEVENT_RBUTTONUP) {
    TEventUI menu = event;
    menu.Type = UIEVENT_CONTEXTMENU;
    self->DispatchEvent(menu);
  }
  return TRUE;
}

gboolean OnMotion(GtkWidget* /*widget*/, GdkEventMotion* e, gpointer data) {
  auto* self = static_cast<CDrawSurfaceUI*>(data);
  TEventUI event = BaseEvent(self, UIEVENT_MOUSEMOVE, e->time);
  FillMouse(self, event, e->x, e->y, e->state);
  self->DispatchEvent(event);
  return TRUE;
}

gboolean OnCrossing(GtkWidget* /*widget*/, GdkEventCrossing* e, gpointer data) {
  auto* self = static_cast<CDrawSurfaceUI*>(data);
  TEventUI event = BaseEvent(
      self, e->type == GDK_ENTER_NOTIFY ? UIEVENT_MOUSEENTER : UIEVENT_MOUSELEAVE, e->time);
  FillMouse(self, event, e->x, e->y, e->state);
  self->DispatchEvent(event);
  return FALSE;
}

gboolean OnScroll(GtkWidget* /*widget*/, GdkEventScroll* e, gpointer data) {
  auto* self = static_cast<CDrawSurfaceUI*>(data);
  int delta = 0;
  // A notch is 120 in either direction. Smooth deltas are scaled and flipped, since GDK's positive
  // delta_y scrolls down: delta_y 0.5 gives -60. Sideways scrolling gives 0 and is not handled.
  if (e->direction == GDK_SCROLL_UP)
    delta = 120;
  else if (e->direction == GDK_SCROLL_DOWN)
    delta = -120;
  else if (e->direction == GDK_SCROLL_SMOOTH)
    delta = static_cast<int>(std::lround(-e->delta_y * 120));
  if (delta == 0)
    return FALSE;
  TEventUI event = BaseEvent(self, UIEVENT_SCROLLWHEEL, e->time);
  FillMouse(self, event, e->x, e->y, e->state);
  event.wheelDelta = delta;
  // Matches the wParam layout in TEventUI: 0 up, 1 down.
  event.wParam = delta > 0 ? 0 : 1;
  self->DispatchEvent(event);
  return TRUE;
}

gboolean OnKey(GtkWidget* /*widget*/, GdkEventKey* e, gpointer data) {
  auto* self = static_cast<CDrawSurfaceUI*>(data);
  bool released = e->type == GDK_KEY_RELEASE;
  TEventUI event = BaseEvent(self, released ? UIEVENT_KEYUP : UIEVENT_KEYDOWN, e->time);
  event.chKey = kitkeys::VirtualKeyFromGdk(e->keyval);
  event.wKeyState = kitkeys::KeyStateFromGdk(e->state);
  event.lParam = kitkeys::KeyFlags(e->hardware_keycode, released);
  event.gdkKeyval = e->keyval;
  event.hardwareKeycode = e->hardware_keycode;
  event.gdkState = e->state;
  self->DispatchEvent(event);
  // A character follows only a press that maps to a Unicode character, with Ctrl and Alt up; Shift
  // is allowed. It copies the key event and swaps in the code point.
  gunichar ch = gdk_keyval_to_unicode(e->keyval);
  if (!released && ch != 0 && (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0) {
    TEventUI chr = event;
    chr.Type = UIEVENT_CHAR;
    chr.chKey = ch;
    self->DispatchEvent(chr);
  }
  // Tab stays inside the surface (pages move their own focus).
  return TRUE;
}

gboolean OnFocus(GtkWidget* /*widget*/, GdkEventFocus* e, gpointer data) {
  auto* self = static_cast<CDrawSurfaceUI*>(data);
  // Focus events carry no timestamp, so GDK_CURRENT_TIME is used.
  TEventUI event = BaseEvent(self, e->in ? UIEVENT_SETFOCUS : UIEVENT_KILLFOCUS, GDK_CURRENT_TIME);
  self->DispatchEvent(event);
  return FALSE;
}

}  // namespace

CDrawSurfaceUI::CDrawSurfaceUI() : CControlUI(gtk_drawing_area_new()) {
  GtkWidget* w = GetWidget();
  // Key events reach only a widget that can take focus.
  gtk_widget_set_can_focus(w, TRUE);
  // A drawing area gets none of these events unless they are added to its mask.
  gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                               GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                               GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                               GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  // Connected after the base class's draw handler, so DoPaint paints over the background, image
  // and border.
  g_signal_connect(w, "draw", G_CALLBACK(OnSurfaceDraw), this);
  g_signal_connect(w, "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(w, "button-release-event", G_CALLBACK(OnButton), this);
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(w, "enter-notify-event", G_CALLBACK(OnCrossing), this);
  g_signal_connect(w, "leave-notify-event", G_CALLBACK(OnCrossing), this);
  g_signal_connect(w, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(w, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(w, "key-release-event", G_CALLBACK(OnKey), this);
  g_signal_connect(w, "focus-in-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(w, "focus-out-event", G_CALLBACK(OnFocus), this);
}

std::string_view CDrawSurfaceUI::GetClass() const {
  return "DrawSurfaceUI";
}

void* CDrawSurfaceUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "DrawSurface"))
    return this;
  return CControlUI::GetInterface(name);
}

void CDrawSurfaceUI::DoPaint(cairo_t* /*cr*/, const UiRect& /*paintRect*/) {}

}  // namespace lanterna
