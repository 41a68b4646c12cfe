/*
 * Translates GDK key input into the kit's Windows-style codes: keyval to virtual key, hardware
 * keycode to a packed flags word, and modifier mask to MK_* bits. Ranges are tested before the
 * switch of named keys, and anything unmatched yields 0.
 */
#include "client/kit/keys.h"

#include <gdk/gdk.h>

namespace lanterna::kitkeys {

UINT VirtualKeyFromGdk(UINT keyval) {
  // Lower and upper case map to the same capital; for example GDK_KEY_q gives 'A' + 16 = 'Q'.
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
    return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
    return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
    return '0' + (keyval - GDK_KEY_0);
  // F1 gives 0x70 and F12 gives 0x70 + 11 = 0x7B.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
    return 0x70 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
    return 0x60 + (keyval - GDK_KEY_KP_0);
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return VK_BACK;
    case GDK_KEY_Tab:
    // Shift+Tab arrives from GDK as ISO_Left_Tab and still maps to VK_TAB.
    case GDK_KEY_ISO_Left_Tab:
      return VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return VK_RETURN;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
      return VK_MENU;
    case GDK_KEY_Escape:
      return VK_ESCAPE;
    case GDK_KEY_space:
      return VK_SPACE;
    case GDK_KEY_Page_Up:
      return VK_PRIOR;
    case GDK_KEY_Page_Down:
      return VK_NEXT;
    case GDK_KEY_End:
      return VK_END;
    case GDK_KEY_Home:
      return VK_HOME;
    case GDK_KEY_Left:
      return VK_LEFT;
    case GDK_KEY_Up:
      return VK_UP;
    case GDK_KEY_Right:
      return VK_RIGHT;
    case GDK_KEY_Down:
      return VK_DOWN;
    case GDK_KEY_Insert:
      return 0x2D;
    case GDK_KEY_Delete:
      return VK_DELETE;
    default:
      return 0;
  }
}

LPARAM KeyFlags(UINT hardwareKeycode, bool released) {
  // X key codes start at 8, so keycodes below 8 give scan 0; for example keycode 38 gives scan 30,
  // stored as 30 << 16 = 0x1E0000.
  std::uint32_t scan = hardwareKeycode >= 8 ? (hardwareKeycode - 8) & 0xFF : 0;
  std::uint32_t flags = 1u | (scan << 16);
  // On release, bits 30 and 31 are set together.
  if (released)
    flags |= 0xC0000000u;
  return static_cast<LPARAM>(flags);
}

UINT KeyStateFromGdk(UINT state) {
  UINT keys = 0;
  // GDK numbers the right button 3 and the middle button 2, hence the crossed order of the checks.
  if (state & GDK_BUTTON1_MASK)
    keys |= MK_LBUTTON;
  if (state & GDK_BUTTON3_MASK)
    keys |= MK_RBUTTON;
  if (state & GDK_BUTTON2_MASK)
    keys |= MK_MBUTTON;
  if (state & GDK_SHIFT_MASK)
    keys |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK)
    keys |= MK_CONTROL;
  return keys;
}

}  // namespace lanterna::kitkeys
