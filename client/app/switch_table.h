// The command-line switches the client accepts: "/fix" (the relaunch after
// installing and the desktop shortcut pass it) and "/icon" (the autostart entry
// passes it). Both are marked when present and change nothing.
#pragma once

#include <map>
#include <vector>

#include "client/platform/text.h"

namespace lanterna {

class SwitchTable {
 public:
  SwitchTable();

  // For every argument after the program path: marks the first switch, in key
  // order, of the same length that equals it ignoring ASCII case.
  void Mark(const std::vector<WideString>& args);
  bool IsMarked(WideStringView name) const;

  const std::map<WideString, bool>& Entries() const { return entries_; }

 private:
  std::map<WideString, bool> entries_;
};

// The process-wide table.
SwitchTable& Switches();

}  // namespace lanterna
