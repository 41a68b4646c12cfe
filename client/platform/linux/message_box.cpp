/*
 * Shows a modal message as a GTK dialog, or writes it to stderr when no display can be opened.
 * When LANTERNA_MESSAGE_BOX_LOG names a file, the message is appended there as one line instead
 * and nothing is shown.
 */
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "client/platform/message_box.h"

namespace lanterna {
namespace {

std::string EscapeLineBreaks(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

void ShowSystemMessageBox(const std::string& text, const std::string& caption,
                          MessageBoxIcon icon) {
  // Line breaks are escaped so that each message stays one tab-separated line of the log.
  if (const char* log = std::getenv("LANTERNA_MESSAGE_BOX_LOG"); log && *log) {
    std::ofstream out(log, std::ios::app | std::ios::binary);
    out << EscapeLineBreaks(caption) << '\t' << EscapeLineBreaks(text) << '\n';
    return;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return;
  }
  // The text is passed through "%s" so that a percent sign in it is not read as a format
  // directive.
  GtkWidget* dialog = gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL,
      icon == MessageBoxIcon::kStop ? GTK_MESSAGE_ERROR : GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK,
      "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending())
    gtk_main_iteration();
}

}  // namespace lanterna
