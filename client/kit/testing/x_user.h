// For tests that act on the client's windows as a user does, whether the windows
// are this process's own or another process's: the pointer moves and clicks and
// keys are pressed through the X server (XTest), so grabs, popup menus, focus and
// the pointer position the client reads are all real; another process's windows
// are found by title and process; this process's popup menu is found by its
// items' texts; the display is pictured around what the user sees. The X calls
// live in x_user.cpp: X11's macros clash with the client's names.
#pragma once

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanterna::xuser {

// Polls `done` every 50 ms until it holds or `ms` pass; false when the bound ended
// it. This process's own events are served meanwhile (e.g. another client
// asking for the clipboard this process holds).
bool WaitFor(const std::function<bool()>& done, int ms);

// Serves this process's events for `ms`.
void Pump(int ms);

// A top-level window of another client, in root coordinates.
struct XWin {
  unsigned long id = 0;  // the X window
  std::string title;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool shown = false;
};

// A connection of its own to the display the tests run on.
class Desktop {
 public:
  Desktop();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Whether the display is open and offers XTest.
  bool Usable() const;

  // The top-level windows of process `pid`, in stacking order (the topmost last);
  // only the shown ones unless `all`.
  std::vector<XWin> WindowsOf(pid_t pid, bool all = false);
  std::optional<XWin> Find(pid_t pid, std::string_view title);
  // Waits (bounded) until the process shows a window with this title.
  std::optional<XWin> WaitForWindow(pid_t pid, std::string_view title, int ms);
  bool WaitUntilGone(pid_t pid, std::string_view title, int ms);
  // The titles of the process's windows, for failure messages.
  std::string Titles(pid_t pid);
  // Every top-level window of the process, shown or not (failure messages).
  std::string AllWindows(pid_t pid);

  // Pointer to a root point, then a left click there (press and release, with the
  // short pauses a hand makes so that the widget under it sees the pointer enter).
  void ClickAt(int x, int y);
  void MoveTo(int x, int y);
  // A left click at the centre of a widget of this process; false when it is not
  // on screen.
  bool ClickWidget(GtkWidget* widget);

  // A key with modifiers held, by their X key names (e.g. Key("l", {"Control_L"})).
  void Key(std::string_view key, std::initializer_list<std::string_view> modifiers = {});

  // Pastes text with Ctrl+V into the focused field: this process offers the text
  // on the clipboard and serves it (bounded) until the other client has read it.
  // False when it was not read within `ms`.
  bool Paste(const std::string& text, int ms);

 private:
  struct Connection;
  struct Offer {
    std::string text;
    bool served = false;
  };

  void Settle();

  std::unique_ptr<Connection> x_;
  Offer offer_;
};

// This process's widgets on the display.

// The centre of a shown widget in screen coordinates; false when it is not on screen.
bool ScreenCentre(GtkWidget* widget, int* x, int* y);
// The screen rectangle of a widget's toplevel window.
GdkRectangle ScreenRect(GtkWidget* widget);
// The popup menu shown on the display, or null.
GtkMenu* ShownMenu();
// The texts of the shown menu's items, in order; empty when no menu is shown.
std::vector<std::string> ShownMenuTexts();
// The shown menu's item with this text, or null.
GtkWidget* ShownMenuItem(const std::string& text);

// Pictures.

// The bounding box of several windows (e.g. a dialog over the main window).
GdkRectangle Around(const std::vector<XWin>& windows);
// What the display shows in `area` (root coordinates, cut to the screen); null
// when nothing could be read. The caller unrefs it.
GdkPixbuf* ScreenShot(GdkRectangle area);
// The same saved as a PNG; false when it cannot be taken or written.
bool SaveScreenPicture(GdkRectangle area, const std::filesystem::path& file);
// A widget's toplevel window (a popup menu, say) drawn as it draws itself on
// the display, in its current state; null when it is not shown. The caller
// unrefs it.
GdkPixbuf* DrawWindow(GtkWidget* widget);
// The share of pixels (0 to 1) that two pictures of the same size have alike.
double AlikeShare(GdkPixbuf* a, GdkPixbuf* b);
// How many different colours a part of a picture holds (one: a plain area).
size_t ColoursIn(GdkPixbuf* picture, GdkRectangle part);

}  // namespace lanterna::xuser
