// CListUI: a scrolled list of item controls (each usually built from an item
// skin whose root is a ListContainerElement). Selecting an item notifies
// "itemselect" (wParam = new index, lParam = previous index or -1).
#pragma once

#include "client/kit/containers.h"

namespace lanterna {

class CListContainerElementUI : public CHorizontalLayoutUI {
 public:
  CListContainerElementUI() = default;
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
};

class CListUI : public CContainerUI {
 public:
  CListUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;

  int GetCurSel() const;
  // Selects an item (-1 clears); false when out of range.
  bool SelectItem(int index);
  void ChildGeometryChanged(CControlUI* child) override;

 protected:
  void InsertWidget(CControlUI* child, int index) override;
  void RemoveWidget(CControlUI* child) override;

 private:
  static void OnRowSelected(void* listBox, void* row, void* data);
  GtkWidget* listBox_ = nullptr;
  int lastSel_ = -1;
};

}  // namespace lanterna
