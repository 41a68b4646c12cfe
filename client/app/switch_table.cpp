/*
 * Keeps a fixed two-entry table of switch names, each starting unmarked; Mark only sets flags, and
 * Switches hands out one table built on first use.
 */
#include "client/app/switch_table.h"

namespace lanterna {

SwitchTable::SwitchTable() : entries_{{u"/fix", false}, {u"/icon", false}} {}

void SwitchTable::Mark(const std::vector<WideString>& args) {
  // Starts at 1 because element 0 is the program path; an argument matching no name is ignored.
  for (size_t i = 1; i < args.size(); ++i) {
    for (auto& [name, marked] : entries_) {
      if (name.size() == args[i].size() && EqualsIgnoreAsciiCase(name, args[i])) {
        marked = true;
        break;
      }
    }
  }
}

bool SwitchTable::IsMarked(WideStringView name) const {
  auto it = entries_.find(WideString(name));
  return it != entries_.end() && it->second;
}

SwitchTable& Switches() {
  static SwitchTable table;
  return table;
}

}  // namespace lanterna
