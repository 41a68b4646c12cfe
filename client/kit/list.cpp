/*
 * Implements a list control as a GtkListBox inside a scrolled window that scrolls only vertically.
 * Child controls become list-box rows, and their wrapping row widgets get transparent, hover and
 * selected styles. Selection is read from and written to the list box. Its row-selected signal
 * reports each new selection as an itemselect notification that carries the previous index,
 * tracked in lastSel_.
 */
#include "client/kit/list.h"

#include <gtk/gtk.h>

#include "client/kit/paint_manager.h"
#include "client/kit/style.h"
#include "client/platform/text.h"

namespace lanterna {

std::string_view CListContainerElementUI::GetClass() const {
  return "ListContainerElementUI";
}

void* CListContainerElementUI::GetInterface(std::string_view name) {
  // Answers to both names, so either interface query finds an item.
  if (EqualsIgnoreAsciiCase(name, "ListContainerElement") ||
      EqualsIgnoreAsciiCase(name, "ListItem"))
    return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

CListUI::CListUI() : CContainerUI(gtk_scrolled_window_new(nullptr, nullptr)) {
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(GetWidget()), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  // Children are placed in this inner list box, not directly in the scrolled window.
  listBox_ = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(listBox_), GTK_SELECTION_SINGLE);
  // The list and its rows paint no background of their own: the control's
  // bkcolor (or its parent's background) shows through, as with every control.
  kitstyle::SetWidgetCss(listBox_, "* { background-color: transparent; }");
  gtk_container_add(GTK_CONTAINER(GetWidget()), listBox_);
  gtk_widget_show(listBox_);
  g_signal_connect(listBox_, "row-selected", G_CALLBACK(OnRowSelected), this);
}

std::string_view CListUI::GetClass() const {
  return "ListUI";
}

void* CListUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "List"))
    return this;
  return CContainerUI::GetInterface(name);
}

void CListUI::InsertWidget(CControlUI* child, int index) {
  gtk_list_box_insert(GTK_LIST_BOX(listBox_), child->GetWidget(), index);
  // gtk_list_box_insert wraps a plain child in a new GtkListBoxRow (index -1 appends), so the
  // parent is that row, which needs its own style and show.
  if (GtkWidget* row = gtk_widget_get_parent(child->GetWidget())) {
    kitstyle::SetWidgetCss(row,
                           "* { background-color: transparent; }"
                           " *:hover { background-color: rgba(255, 255, 255, 0.04); }"
                           " *:selected { background-color: rgba(255, 255, 255, 0.08); }");
    gtk_widget_show(row);
  }
}

void CListUI::RemoveWidget(CControlUI* child) {
  GtkWidget* row = gtk_widget_get_parent(child->GetWidget());
  // Skips children whose row does not belong to this list box.
  if (row == nullptr || gtk_widget_get_parent(row) != listBox_)
    return;
  // Read before the row is removed; dropping the selected row resets lastSel_, so the next
  // itemselect reports -1 as the previous index.
  bool wasSelected = gtk_list_box_row_is_selected(GTK_LIST_BOX_ROW(row));
  gtk_container_remove(GTK_CONTAINER(row), child->GetWidget());
  gtk_container_remove(GTK_CONTAINER(listBox_), row);
  if (wasSelected)
    lastSel_ = -1;
}

void CListUI::ChildGeometryChanged(CControlUI* child) {
  // A child with a fixed width keeps that width at the start of its row; any other stretches
  // across the row.
  gtk_widget_set_halign(child->GetWidget(),
                        child->GetFixedWidth() > 0 ? GTK_ALIGN_START : GTK_ALIGN_FILL);
}

int CListUI::GetCurSel() const {
  GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(listBox_));
  return row == nullptr ? -1 : gtk_list_box_row_get_index(row);
}

bool CListUI::SelectItem(int index) {
  // Any negative index clears the selection and counts as success.
  if (index < 0) {
    gtk_list_box_unselect_all(GTK_LIST_BOX(listBox_));
    return true;
  }
  GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(listBox_), index);
  if (row == nullptr)
    return false;
  gtk_list_box_select_row(GTK_LIST_BOX(listBox_), row);
  return true;
}

void CListUI::OnRowSelected(void* /*listBox*/, void* row, void* data) {
  auto* self = static_cast<CListUI*>(data);
  // row is null when the selection is cleared, which gives -1.
  int index = row == nullptr ? -1 : gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(row));
  int previous = self->lastSel_;
  self->lastSel_ = index;
  // Clearing updates lastSel_ but sends nothing. For example, selecting item 2 after item 0 sends
  // wParam 2 and lParam 0.
  if (index >= 0 && self->GetManager() != nullptr) {
    self->GetManager()->SendNotify(self, "itemselect", static_cast<WPARAM>(index), previous);
  }
}

}  // namespace lanterna
