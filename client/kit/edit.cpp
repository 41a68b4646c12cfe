/*
 * Wraps a GtkEntry and keeps its text and the control's text equal in both directions. syncing_
 * breaks the loop that would otherwise arise, since each side's update triggers the other. Only
 * edits made in the entry send the "textchanged" notification; text set through SetText does not.
 */
#include "client/kit/edit.h"

#include <gtk/gtk.h>

#include "client/kit/paint_manager.h"
#include "client/kit/style.h"
#include "client/platform/text.h"

namespace lanterna {

CEditUI::CEditUI() : CControlUI(gtk_entry_new()) {
  // A width of one character keeps the entry's natural width small, so the layout decides its
  // size.
  gtk_entry_set_width_chars(GTK_ENTRY(GetWidget()), 1);
  g_signal_connect(GetWidget(), "changed", G_CALLBACK(OnChanged), this);
}

std::string_view CEditUI::GetClass() const {
  return "EditUI";
}

void* CEditUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "Edit"))
    return this;
  return CControlUI::GetInterface(name);
}

void CEditUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "password")
    SetPasswordMode(kitstyle::ParseBool(value));
  else if (name == "readonly")
    SetReadOnly(kitstyle::ParseBool(value));
  else if (name == "maxchar")
    SetMaxChar(kitstyle::ParseInt(value));
  else
    CControlUI::SetAttribute(name, value);
}

void CEditUI::SetPasswordMode(bool on) {
  gtk_entry_set_visibility(GTK_ENTRY(GetWidget()), !on);
}

void CEditUI::SetReadOnly(bool on) {
  gtk_editable_set_editable(GTK_EDITABLE(GetWidget()), !on);
}

void CEditUI::SetMaxChar(int count) {
  // Negative counts become 0, which a GtkEntry treats as no limit.
  gtk_entry_set_max_length(GTK_ENTRY(GetWidget()), count < 0 ? 0 : count);
}

void CEditUI::ApplyText() {
  if (syncing_)
    return;
  // gtk_entry_set_text emits "changed"; with syncing_ set, OnChanged returns at once instead of
  // calling SetText again.
  syncing_ = true;
  gtk_entry_set_text(GTK_ENTRY(GetWidget()), GetText().c_str());
  syncing_ = false;
}

void CEditUI::OnChanged(GtkWidget* widget, void* data) {
  auto* self = static_cast<CEditUI*>(data);
  if (self->syncing_)
    return;
  self->syncing_ = true;
  // SetText stores the entry's text; its ApplyText call returns early because syncing_ is set, so
  // the entry is not rewritten while it is being edited.
  self->SetText(std::string_view(gtk_entry_get_text(GTK_ENTRY(widget))));
  self->syncing_ = false;
  if (CPaintManagerUI* pm = self->GetManager())
    pm->SendNotify(self, "textchanged");
}

}  // namespace lanterna
