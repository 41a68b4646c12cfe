/*
 * Containers own their child controls in items_, put each child's widget into their GTK widget,
 * and free the children when they are removed or destroyed. Add and AddAt insert into items_
 * first, then call InsertWidget, SetManager and ChildGeometryChanged. Subclasses change the widget
 * and those hooks: a horizontal box, or a GtkStack for tab layouts. CTabLayoutUI shows one page,
 * tracks it in curSel_, and keeps it valid as pages are added and removed.
 */
#include "client/kit/containers.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "client/kit/style.h"
#include "client/platform/text.h"

namespace lanterna {

CContainerUI::CContainerUI() : CContainerUI(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)) {}

CContainerUI::CContainerUI(GtkWidget* widget) : CControlUI(widget) {}

// The children are deleted here, so a caller must not delete a control it added.
CContainerUI::~CContainerUI() {
  // Children go first, while this widget still exists.
  for (CControlUI* child : items_)
    delete child;
  items_.clear();
}

std::string_view CContainerUI::GetClass() const {
  return "ContainerUI";
}

void* CContainerUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "Container"))
    return this;
  return CControlUI::GetInterface(name);
}

void CContainerUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "inset")
    SetInset(kitstyle::ParseRect(value));
  else if (name == "childpadding")
    SetChildPadding(kitstyle::ParseInt(value));
  else
    CControlUI::SetAttribute(name, value);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount())
    return nullptr;
  return items_[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto it = std::find(items_.begin(), items_.end(), control);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool CContainerUI::Add(CControlUI* control) {
  return AddAt(control, GetCount());
}

// A null control is refused. An index outside 0..count is turned into an append: with three items,
// AddAt(c, 10) inserts at 3. items_ gets the child before InsertWidget runs, so the hook sees the
// new count. Duplicates are not checked.
bool CContainerUI::AddAt(CControlUI* control, int index) {
  if (control == nullptr)
    return false;
  if (index < 0 || index > GetCount())
    index = GetCount();
  items_.insert(items_.begin() + index, control);
  InsertWidget(control, index);
  control->SetManager(GetManager(), this, GetManager() != nullptr);
  ChildGeometryChanged(control);
  return true;
}

bool CContainerUI::Remove(CControlUI* control) {
  int index = GetItemIndex(control);
  if (index < 0)
    return false;
  return RemoveAt(index);
}

// The child is removed from items_ and from the widget, then deleted, so any pointer to it is
// invalid after this returns.
bool CContainerUI::RemoveAt(int index) {
  CControlUI* child = GetItemAt(index);
  if (child == nullptr)
    return false;
  items_.erase(items_.begin() + index);
  RemoveWidget(child);
  delete child;
  return true;
}

void CContainerUI::RemoveAll() {
  // Removing from the end avoids shifting the vector, and it goes through RemoveAt directly, never
  // through Remove.
  while (!items_.empty())
    RemoveAt(GetCount() - 1);
}

void CContainerUI::InsertWidget(CControlUI* child, int index) {
  // Packing appends the widget, then the reorder moves it to the same position it has in items_.
  gtk_box_pack_start(GTK_BOX(GetWidget()), child->GetWidget(), TRUE, TRUE, 0);
  gtk_box_reorder_child(GTK_BOX(GetWidget()), child->GetWidget(), index);
}

void CContainerUI::RemoveWidget(CControlUI* child) {
  if (gtk_widget_get_parent(child->GetWidget()) == GetWidget()) {
    gtk_container_remove(GTK_CONTAINER(GetWidget()), child->GetWidget());
  }
}

void CContainerUI::ChildGeometryChanged(CControlUI* child) {
  GtkWidget* w = child->GetWidget();
  if (!GTK_IS_BOX(GetWidget()) || gtk_widget_get_parent(w) != GetWidget())
    return;
  // A child with a fixed size along the box's axis does not expand. A child fixed across the axis
  // is aligned to the start instead of stretched. For example, in a vertical layout a child with a
  // fixed height of 32 gets expand=FALSE but still fills the width.
  bool fixedAlong = vertical_ ? child->GetFixedHeight() > 0 : child->GetFixedWidth() > 0;
  bool fixedAcross = vertical_ ? child->GetFixedWidth() > 0 : child->GetFixedHeight() > 0;
  gtk_box_set_child_packing(GTK_BOX(GetWidget()), w, !fixedAlong, TRUE, 0, GTK_PACK_START);
  if (vertical_)
    gtk_widget_set_halign(w, fixedAcross ? GTK_ALIGN_START : GTK_ALIGN_FILL);
  else
    gtk_widget_set_valign(w, fixedAcross ? GTK_ALIGN_START : GTK_ALIGN_FILL);
}

void CContainerUI::SetInset(const UiRect& rc) {
  inset_ = rc;
  // CSS padding order is top, right, bottom, left, so the rect {1,2,3,4} (left, top, right,
  // bottom) gives "2px 3px 4px 1px".
  kitstyle::SetWidgetCss(GetWidget(), "* { padding: " + std::to_string(rc.top) + "px " +
                                          std::to_string(rc.right) + "px " +
                                          std::to_string(rc.bottom) + "px " +
                                          std::to_string(rc.left) + "px; }");
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  // Negative padding is clamped to 0. Non-box widgets such as a tab layout's stack ignore it.
  if (GTK_IS_BOX(GetWidget()))
    gtk_box_set_spacing(GTK_BOX(GetWidget()), padding < 0 ? 0 : padding);
}

std::string_view CVerticalLayoutUI::GetClass() const {
  return "VerticalLayoutUI";
}

void* CVerticalLayoutUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "VerticalLayout"))
    return this;
  return CContainerUI::GetInterface(name);
}

CHorizontalLayoutUI::CHorizontalLayoutUI()
    : CContainerUI(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)) {
  vertical_ = false;
}

std::string_view CHorizontalLayoutUI::GetClass() const {
  return "HorizontalLayoutUI";
}

void* CHorizontalLayoutUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "HorizontalLayout"))
    return this;
  return CContainerUI::GetInterface(name);
}

CTabLayoutUI::CTabLayoutUI() : CContainerUI(gtk_stack_new()) {
  gtk_stack_set_homogeneous(GTK_STACK(GetWidget()), TRUE);
}

std::string_view CTabLayoutUI::GetClass() const {
  return "TabLayoutUI";
}

void* CTabLayoutUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "TabLayout"))
    return this;
  return CContainerUI::GetInterface(name);
}

// When the skin sets selectedid before any pages exist, SelectItem fails here. The stored value
// then applies in InsertWidget once enough pages have been added.
void CTabLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "selectedid") {
    initialSel_ = kitstyle::ParseInt(value);
    SelectItem(initialSel_);
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

void CTabLayoutUI::InsertWidget(CControlUI* child, int /*index*/) {
  gtk_container_add(GTK_CONTAINER(GetWidget()), child->GetWidget());
  // The first page, or the page the skin asked for, is shown once it exists.
  if (curSel_ < 0 && GetCount() > initialSel_)
    SelectItem(initialSel_);
  else if (curSel_ >= 0)
    SelectItem(curSel_);
}

void CTabLayoutUI::RemoveWidget(CControlUI* child) {
  if (gtk_widget_get_parent(child->GetWidget()) == GetWidget()) {
    gtk_container_remove(GTK_CONTAINER(GetWidget()), child->GetWidget());
  }
}

// Pages fill the homogeneous stack, so box packing does not apply.
void CTabLayoutUI::ChildGeometryChanged(CControlUI* /*child*/) {}

bool CTabLayoutUI::SelectItem(int index) {
  CControlUI* page = GetItemAt(index);
  if (page == nullptr)
    return false;
  curSel_ = index;
  // A hidden page cannot be the visible child of a stack.
  gtk_widget_show(page->GetWidget());
  gtk_stack_set_visible_child(GTK_STACK(GetWidget()), page->GetWidget());
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control) {
  return SelectItem(GetItemIndex(control));
}

// The index is taken before removal. Removing the current page selects page 0; if no pages are
// left, curSel_ stays -1. Removing an earlier page shifts curSel_ down so it keeps pointing at the
// same page.
bool CTabLayoutUI::Remove(CControlUI* control) {
  int index = GetItemIndex(control);
  if (!CContainerUI::Remove(control))
    return false;
  if (index == curSel_) {
    curSel_ = -1;
    SelectItem(0);
  } else if (index < curSel_) {
    --curSel_;
  }
  return true;
}

// The base RemoveAll removes through RemoveAt, which leaves curSel_ untouched, so it is reset
// afterwards.
void CTabLayoutUI::RemoveAll() {
  CContainerUI::RemoveAll();
  curSel_ = -1;
}

}  // namespace lanterna
