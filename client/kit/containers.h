// Containers: a container owns its child controls (Remove/RemoveAll delete
// them). Along a layout's axis a child with a fixed size keeps it and the
// others share the free space; across the axis a child fills unless it has a
// fixed size (it is then placed at the start).
#pragma once

#include <vector>

#include "client/kit/control.h"

namespace lanterna {

class CContainerUI : public CControlUI {
 public:
  CContainerUI();
  ~CContainerUI() override;
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

  int GetCount() const override { return static_cast<int>(items_.size()); }
  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const;
  // Takes ownership; false (and the control is deleted) for null.
  virtual bool Add(CControlUI* control);
  virtual bool AddAt(CControlUI* control, int index);
  // Deletes the child; false when it is not a child.
  virtual bool Remove(CControlUI* control);
  virtual bool RemoveAt(int index);
  virtual void RemoveAll();

  void SetInset(const UiRect& rc);
  UiRect GetInset() const { return inset_; }
  void SetChildPadding(int padding);

  void ChildGeometryChanged(CControlUI* child) override;

 protected:
  explicit CContainerUI(GtkWidget* widget);
  // Puts the child's widget into this container's widget at an index.
  virtual void InsertWidget(CControlUI* child, int index);
  virtual void RemoveWidget(CControlUI* child);
  bool vertical_ = true;
  std::vector<CControlUI*> items_;

 private:
  UiRect inset_;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  CVerticalLayoutUI() = default;
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  CHorizontalLayoutUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
};

// One child visible at a time (the tab pages).
class CTabLayoutUI : public CContainerUI {
 public:
  CTabLayoutUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

  // Shows page index; false when out of range (the selection is unchanged).
  bool SelectItem(int index);
  bool SelectItem(CControlUI* control);
  int GetCurSel() const { return curSel_; }

  bool Remove(CControlUI* control) override;
  void RemoveAll() override;
  void ChildGeometryChanged(CControlUI* child) override;

 protected:
  void InsertWidget(CControlUI* child, int index) override;
  void RemoveWidget(CControlUI* child) override;

 private:
  int curSel_ = -1;
  int initialSel_ = 0;
};

}  // namespace lanterna
