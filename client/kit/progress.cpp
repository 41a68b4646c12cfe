/*
 * Wraps a GTK progress bar as a kit control. Skin attributes set its range, value and colour, and
 * each setter runs Update, which puts the range in order and pushes the fraction to the widget.
 */
#include "client/kit/progress.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "client/kit/style.h"
#include "client/platform/text.h"

namespace lanterna {

CProgressUI::CProgressUI() : CControlUI(gtk_progress_bar_new()) {}

std::string_view CProgressUI::GetClass() const {
  return "ProgressUI";
}

void* CProgressUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "Progress"))
    return this;
  return CControlUI::GetInterface(name);
}

// A max that is not a number falls back to 100, and a bad colour becomes 0, which CssColor turns
// into fully transparent black.
void CProgressUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "min")
    SetMinValue(kitstyle::ParseInt(value));
  else if (name == "max")
    SetMaxValue(kitstyle::ParseInt(value, 100));
  else if (name == "value")
    SetValue(kitstyle::ParseInt(value));
  else if (name == "forecolor")
    SetForeColor(kitstyle::ParseColor(value).value_or(0));
  else
    CControlUI::SetAttribute(name, value);
}

void CProgressUI::SetMinValue(int value) {
  min_ = value;
  Update();
}

void CProgressUI::SetMaxValue(int value) {
  max_ = value;
  Update();
}

void CProgressUI::SetValue(int value) {
  value_ = value;
  Update();
}

// Example: min 0, max 100 and value 150 give value 100 and fraction 1.0. A max below min is raised
// to min, which pins the value and makes the fraction 0. The clamp overwrites value_, so widening
// the range later does not bring back the old value.
void CProgressUI::Update() {
  if (max_ < min_)
    max_ = min_;
  value_ = std::clamp(value_, min_, max_);
  double fraction = max_ == min_ ? 0.0 : static_cast<double>(value_ - min_) / (max_ - min_);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(GetWidget()), fraction);
}

// The colour goes through a per-widget CSS provider that replaces any earlier one set on this bar.
void CProgressUI::SetForeColor(std::uint32_t argb) {
  std::string color = kitstyle::CssColor(argb);
  kitstyle::SetWidgetCss(GetWidget(),
                         "progress { background-color: " + color + "; border-color: " + color +
                             "; background-image: none; } trough, progress { min-height: 2px; }");
}

}  // namespace lanterna
