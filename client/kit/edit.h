// CEditUI: a one-line text entry; every change notifies "textchanged".
#pragma once

#include "client/kit/control.h"

namespace lanterna {

class CEditUI : public CControlUI {
 public:
  CEditUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  GtkWidget* TextWidget() const override { return GetWidget(); }

  void SetPasswordMode(bool on);
  void SetReadOnly(bool on);
  void SetMaxChar(int count);

 protected:
  void ApplyText() override;

 private:
  static void OnChanged(GtkWidget* widget, void* data);
  bool syncing_ = false;
};

}  // namespace lanterna
