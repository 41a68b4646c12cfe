// "Custom": the web dialog's object; its "Name" is the dialog's window-options text.
#include "client/web/script_object.h"

namespace lanterna {
namespace {

jsValue Name(ScriptCall& call) {
  return call.String(call.self.text);
}

const ScriptProperty kProperties[] = {
    {"Name", &Name, nullptr},
};

}  // namespace

const ScriptKindTable& DialogObjectTable() {
  static const ScriptKindTable table{"Custom", kProperties, nullptr};
  return table;
}

}  // namespace lanterna
