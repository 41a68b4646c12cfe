// "Sales" (the pay frame's page) and "Orders" (the pay-for frame's page): the
// text the frame was opened with, and for "Sales" the plans, a drag and the
// frame's own close. Both are bound to their frame's window.
#include "client/app/app_context.h"
#include "client/frames/pay_frame.h"
#include "client/kit/window.h"
#include "client/platform/text.h"
#include "client/service/json_error.h"
#include "client/service/json_text.h"
#include "client/web/script_values.h"
#include "client/web/store_host.h"

namespace lanterna {
namespace {

// The item text as a catalogue entry; a text that does not parse gives an
// empty entry (one with a member of the wrong type keeps what came before it).
jsValue SalesOrder(ScriptCall& call) {
  StoreItem item;
  try {
    // A text without any member gives the empty entry as well.
    (void)DecodeJsonText(call.self.text, item);
  } catch (const JsonError&) {
  }
  return ScriptObjectOf(call, item);
}

jsValue SalesMember(ScriptCall& call) {
  const AppContext* app = App();
  return ScriptValueOf(call, app != nullptr ? app->store.vips : std::vector<VipPlan>());
}

jsValue SalesDragMove(ScriptCall& call) {
  return WindowDragMove(call);
}

bool SalesSet(ScriptCall& call, std::string_view name, jsValue value) {
  if (name != "Order")
    return false;
  call.self.text = call.Narrow(value);
  return true;
}

const ScriptProperty kSalesProperties[] = {
    {"Order", &SalesOrder, nullptr},
    {"Member", &SalesMember, nullptr},
    {"DragMove", nullptr, &SalesDragMove},
    {"CloseFrame", nullptr, &FrameCloseFrame},
};

// The order text as the page handed it to "PayOrder" (through the ANSI code page).
jsValue Payfor(ScriptCall& call) {
  return call.String(call.self.text);
}

bool PayforSet(ScriptCall& call, std::string_view name, jsValue value) {
  if (name != "Payfor")
    return false;
  call.self.text = WideToAnsi(call.Wide(value));
  return true;
}

const ScriptProperty kPayforProperties[] = {
    {"Payfor", &Payfor, nullptr},
};

}  // namespace

// The frame variant of "CloseFrame": status 1 ends the frame with 1; status 2
// closes the main window (the frame goes with it); anything else ends the frame
// with 0.
jsValue FrameCloseFrame(ScriptCall& call) {
  const HWND frame = call.self.window;
  if (!IsWindow(frame))
    return call.Bool(false);
  const jsValue options = call.Arg(0);
  if (call.Count() == 1 && call.IsObject(options)) {
    const jsValue status = call.Get(options, "status");
    if (call.IsNumber(status) && call.Int(status) == 1) {
      PostClose(frame, 1);
      return call.Bool(true);
    }
    if (call.IsNumber(status) && call.Int(status) == 2) {
      if (IStoreHost* host = StoreHost(); host != nullptr && IsWindow(host->StoreWindow()))
        PostClose(host->StoreWindow(), 0);
      return call.Bool(false);
    }
  }
  PostClose(frame, 0);
  return call.Bool(false);
}

const ScriptKindTable& SalesObjectTable() {
  static const ScriptKindTable table{"Sales", kSalesProperties, &SalesSet};
  return table;
}

const ScriptKindTable& PayForObjectTable() {
  static const ScriptKindTable table{"Orders", kPayforProperties, &PayforSet};
  return table;
}

}  // namespace lanterna
