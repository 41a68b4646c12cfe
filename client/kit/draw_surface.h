// CDrawSurfaceUI: the base of custom-drawn controls (the web view control
// derives from it). The control paints itself with cairo in DoPaint and gets
// every mouse, wheel, key and focus event as a TEventUI through DoEvent, plus
// its timers (CPaintManagerUI::SetTimer). Invalidate() asks for a repaint;
// SetPos reports size changes. It takes the keyboard focus when clicked.
#pragma once

#include "client/kit/control.h"

namespace lanterna {

class CDrawSurfaceUI : public CControlUI {
 public:
  CDrawSurfaceUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;

  // Paints the content after the background. cr's origin is the control's
  // top-left corner; paintRect is the area to repaint, in the same space.
  virtual void DoPaint(cairo_t* cr, const UiRect& paintRect);

  // Internal: delivers a built event to DoEvent.
  void DispatchEvent(TEventUI& event) { DoEvent(event); }
};

}  // namespace lanterna
