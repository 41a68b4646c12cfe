// CButtonUI (a click notifies "click") and COptionUI (a check box; options
// sharing a "group" in one window behave like radio buttons: selecting one
// clears the others, and clicking the selected one keeps it selected).
// Buttons are drawn flat: background colour/image and the state images of the
// skin (normal, hot, pushed, disabled) under the text.
#pragma once

#include "client/kit/control.h"

namespace lanterna {

class CButtonUI : public CControlUI {
 public:
  CButtonUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  GtkWidget* TextWidget() const override { return label_; }

  // Clicks the button from code (notifies "click" like a user click).
  virtual bool Activate();

  void SetNormalImage(std::string_view image);
  void SetHotImage(std::string_view image);
  void SetPushedImage(std::string_view image);
  void SetDisabledImage(std::string_view image);
  const std::string& GetNormalImage() const { return normalImage_; }
  const std::string& GetHotImage() const { return hotImage_; }
  const std::string& GetPushedImage() const { return pushedImage_; }
  // Internal: true while a change made from code runs (no "click").
  bool IsClickSuppressed() const { return suppressClick_; }

 protected:
  explicit CButtonUI(GtkWidget* widget);
  void ApplyText() override;
  void ApplyAlign() override;
  void PaintContent(cairo_t* cr, int width, int height) override;
  // The image for the current state ("" = none).
  virtual const std::string& StateImage() const;
  bool hovered() const;
  bool pressed() const;
  bool suppressClick_ = false;

 private:
  void Setup();
  GtkWidget* label_ = nullptr;
  std::string normalImage_;
  std::string hotImage_;
  std::string pushedImage_;
  std::string disabledImage_;
};

class COptionUI : public CButtonUI {
 public:
  COptionUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

  bool IsSelected() const;
  // Changes the selection; notifies "selectchanged" when it changed and
  // sendNotify is true. In a group, selecting clears the other options.
  void Selected(bool selected, bool sendNotify = true);
  const std::string& GetGroup() const { return group_; }
  void SetGroup(std::string_view group) { group_ = std::string(group); }
  void SetSelectedImage(std::string_view image);

 protected:
  const std::string& StateImage() const override;

 private:
  static void OnToggled(GtkWidget* widget, void* data);
  void ClearGroup();
  std::string group_;
  std::string selectedImage_;
  std::string selectedHotImage_;
  bool updating_ = false;
  bool notifyToggle_ = true;
  bool inSelected_ = false;
};

}  // namespace lanterna
