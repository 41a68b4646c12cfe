// CProgressUI: a progress bar between min and max (default 0..100).
#pragma once

#include "client/kit/control.h"

namespace lanterna {

class CProgressUI : public CControlUI {
 public:
  CProgressUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  int GetValue() const { return value_; }
  void SetMinValue(int value);
  void SetMaxValue(int value);
  // Clamped to [min, max].
  void SetValue(int value);
  void SetForeColor(std::uint32_t argb);

 private:
  void Update();
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
};

}  // namespace lanterna
