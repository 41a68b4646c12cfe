// The X server side of the test input: XTest moves the pointer and presses its
// button as the mouse would (kept out of the header: X11's macros clash with
// the client's names).
#include "client/download/testing/user_input.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace lanterna::dltest {

namespace {

Display* XDisplay() {
  return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

}  // namespace

void MovePointer(int x, int y) {
  XTestFakeMotionEvent(XDisplay(), -1, x, y, CurrentTime);
  XFlush(XDisplay());
}

void ClickPointer() {
  XTestFakeButtonEvent(XDisplay(), 1, True, CurrentTime);
  XTestFakeButtonEvent(XDisplay(), 1, False, CurrentTime);
  XFlush(XDisplay());
}

}  // namespace lanterna::dltest
