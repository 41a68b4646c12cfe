// Text controls: CLabelUI (one line, ellipsized) and CTextUI (wrapped).
#pragma once

#include "client/kit/control.h"

namespace lanterna {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  // Both label classes expose the GtkLabel itself as the text widget.
  GtkWidget* TextWidget() const override { return GetWidget(); }

 protected:
  // These overrides push the stored text and alignment into the GtkLabel.
  void ApplyText() override;
  void ApplyAlign() override;
};

// Reuses the label widget and changes only its wrapping.
class CTextUI : public CLabelUI {
 public:
  CTextUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
};

}  // namespace lanterna
