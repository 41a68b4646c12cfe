/*
 * Implements two GtkLabel controls: CLabelUI keeps its text on one line with an ellipsis at the
 * end, and CTextUI reconfigures the same label to wrap. Text and alignment reach GTK through the
 * ApplyText and ApplyAlign overrides.
 */
#include "client/kit/label.h"

#include <gtk/gtk.h>

#include "client/kit/style.h"
#include "client/platform/text.h"

namespace lanterna {

CLabelUI::CLabelUI() : CControlUI(gtk_label_new("")) {
  gtk_label_set_ellipsize(GTK_LABEL(GetWidget()), PANGO_ELLIPSIZE_END);
  ApplyAlign();
}

std::string_view CLabelUI::GetClass() const {
  return "LabelUI";
}

void* CLabelUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "Label"))
    return this;
  return CControlUI::GetInterface(name);
}

void CLabelUI::ApplyText() {
  gtk_label_set_text(GTK_LABEL(GetWidget()), GetText().c_str());
}

void CLabelUI::ApplyAlign() {
  // Index 0, 1 and 2 mean left or top, center, and right or bottom, so align_ and valign_ must lie
  // in 0..2. For example, align_ 2 gives xalign 1.0 and right justification.
  static constexpr float kAlign[] = {0.0f, 0.5f, 1.0f};
  gtk_label_set_xalign(GTK_LABEL(GetWidget()), kAlign[align_]);
  gtk_label_set_yalign(GTK_LABEL(GetWidget()), kAlign[valign_]);
  // Justification aligns the lines inside multi-line text, which matters once CTextUI wraps.
  gtk_label_set_justify(GTK_LABEL(GetWidget()), align_ == 1   ? GTK_JUSTIFY_CENTER
                                                : align_ == 2 ? GTK_JUSTIFY_RIGHT
                                                              : GTK_JUSTIFY_LEFT);
}

// Runs after CLabelUI's constructor, so the settings here replace the ellipsizing set there.
CTextUI::CTextUI() {
  GtkLabel* label = GTK_LABEL(GetWidget());
  gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_NONE);
  gtk_label_set_line_wrap(label, TRUE);
  gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
  // Wrapped text asks for little width, so the skin's sizes decide.
  gtk_label_set_width_chars(label, 1);
  gtk_label_set_max_width_chars(label, 1);
}

std::string_view CTextUI::GetClass() const {
  return "TextUI";
}

void* CTextUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "Text"))
    return this;
  return CLabelUI::GetInterface(name);
}

void CTextUI::SetAttribute(std::string_view name, std::string_view value) {
  // Either attribute name toggles wrapping. Ellipsizing is kept opposite to it, so with wrapping
  // off the label behaves as a CLabelUI.
  if (name == "wordbreak" || name == "multiline") {
    bool wrap = kitstyle::ParseBool(value);
    gtk_label_set_line_wrap(GTK_LABEL(GetWidget()), wrap);
    gtk_label_set_ellipsize(GTK_LABEL(GetWidget()),
                            wrap ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

}  // namespace lanterna
