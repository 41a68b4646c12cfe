/*
 * Implements the engine callbacks behind every published native object. PublishScriptObjects wraps
 * one ScriptFields per kind with MakeScriptObject. From then on the engine sends property reads to
 * GetProperty, writes to SetProperty, and calls of the function records GetProperty makes to
 * CallFunction. Each callback checks IsTrustedCaller again before it looks up the kind's table.
 * The store host, the registered tables and the record counter are process-wide state shared by
 * all views.
 */
#include "client/web/script_bridge.h"

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "client/platform/text.h"
#include "client/web/page_origin.h"
#include "client/web/script_object.h"
#include "client/web/store_host.h"

namespace lanterna {
namespace {

// Raised for each new record and lowered in the finalizers, so it equals records made minus
// records finalized.
std::atomic<size_t> g_liveRecords{0};
// The kinds' tables by ScriptKind; the frames register theirs.
std::array<const ScriptKindTable*, 7> g_tables{};
IStoreHost* g_storeHost = nullptr;

// Deleting the record releases its share of the fields; a function record made from this object
// may still hold them.
void FinalizeObject(jsNativeDescriptor* data) {
  delete reinterpret_cast<ScriptObject*>(data);
  --g_liveRecords;
}

void FinalizeFunction(jsNativeDescriptor* data) {
  delete reinterpret_cast<ScriptFunction*>(data);
  --g_liveRecords;
}

// With no engine this returns a raw 0, because there is no engine from which to take undefined.
jsValue CallFunction(jsExecState es, jsValue object, jsValue* args, int argCount) {
  CWkeWrapper* engine = g_wkeWrapper;
  if (engine == nullptr)
    return 0;
  if (!IsTrustedCaller(es))
    return engine->jsUndefined();
  auto* fn = reinterpret_cast<ScriptFunction*>(engine->jsGetData(es, object));
  // Only records made by GetProperty set callAsFunction to this callback, so the test rejects data
  // attached by any other path.
  if (fn == nullptr || fn->descriptor.callAsFunction != &CallFunction || !fn->object)
    return engine->jsUndefined();
  // The routine may run modal windows during which the page drops the function
  // and the engine finalizes it: keep what it needs.
  std::shared_ptr<ScriptFields> fields = fn->object;
  // The routine is copied for the same reason: fn itself may be deleted while the routine runs.
  ScriptRoutine routine = fn->routine;
  // A null args pointer or a non-positive count gives an empty vector rather than a bad range.
  const std::vector<jsValue> arguments(args,
                                       args + (args != nullptr && argCount > 0 ? argCount : 0));
  ScriptCall call{*engine, es, *fields, arguments};
  return routine(call);
}

// Scans the kind's table by name. A value property is built anew with empty args, and a function
// property wraps a new record on every read; unknown names read undefined.
jsValue GetProperty(jsExecState es, jsValue object, const char* name) {
  CWkeWrapper* engine = g_wkeWrapper;
  if (engine == nullptr)
    return 0;
  if (!IsTrustedCaller(es) || name == nullptr)
    return engine->jsUndefined();
  auto* record = reinterpret_cast<ScriptObject*>(engine->jsGetData(es, object));
  if (record == nullptr || !record->fields)
    return engine->jsUndefined();
  const ScriptKindTable* table = KindTable(record->fields->kind);
  if (table == nullptr)
    return engine->jsUndefined();
  for (const ScriptProperty& property : table->properties) {
    if (std::strcmp(property.name, name) != 0)
      continue;
    if (property.value != nullptr) {
      ScriptCall read{*engine, es, *record->fields, {}};
      return property.value(read);
    }
    auto* fn = new ScriptFunction();
    ++g_liveRecords;
    std::strcpy(fn->descriptor.typeName, "Function");
    fn->descriptor.finalize = &FinalizeFunction;
    fn->descriptor.callAsFunction = &CallFunction;
    fn->routine = property.function;
    // Sharing the fields keeps the function callable after the object that made it has been
    // finalized.
    fn->object = record->fields;
    return engine->jsFunction(es, &fn->descriptor);
  }
  return engine->jsUndefined();
}

// Answers 0 (not handled) for an untrusted caller, a missing table or a table without a set
// handler; otherwise it returns the handler's verdict.
wkeBool SetProperty(jsExecState es, jsValue object, const char* name, jsValue value) {
  CWkeWrapper* engine = g_wkeWrapper;
  if (engine == nullptr || name == nullptr || !IsTrustedCaller(es))
    return 0;
  auto* record = reinterpret_cast<ScriptObject*>(engine->jsGetData(es, object));
  if (record == nullptr || !record->fields)
    return 0;
  const ScriptKindTable* table = KindTable(record->fields->kind);
  if (table == nullptr || table->set == nullptr)
    return 0;
  ScriptCall call{*engine, es, *record->fields, {}};
  return table->set(call, name, value) ? 1 : 0;
}

}  // namespace

IStoreHost* StoreHost() {
  return g_storeHost;
}

void SetStoreHost(IStoreHost* host) {
  g_storeHost = host;
}

const char* ScriptKindName(ScriptKind kind) {
  switch (kind) {
    case ScriptKind::kWindow:
      return "WkeGlobal";
    case ScriptKind::kStore:
      return "Lanterna";
    case ScriptKind::kDialog:
      return "Custom";
    case ScriptKind::kLogin:
      return "Login";
    case ScriptKind::kNetDisk:
      return "NetDisk";
    case ScriptKind::kPayFor:
      return "Orders";
    case ScriptKind::kPay:
      return "Sales";
  }
  return "";
}

void RegisterKindTable(ScriptKind kind, const ScriptKindTable& table) {
  // at() throws std::out_of_range for a kind outside the seven slots instead of writing past the
  // array.
  g_tables.at(static_cast<size_t>(kind)) = &table;
}

// The three built-in kinds always have tables; any other kind stays null until a frame registers
// it.
const ScriptKindTable* KindTable(ScriptKind kind) {
  switch (kind) {
    case ScriptKind::kWindow:
      return &WindowObjectTable();
    case ScriptKind::kStore:
      return &StoreObjectTable();
    case ScriptKind::kDialog:
      return &DialogObjectTable();
    default: {
      const size_t index = static_cast<size_t>(kind);
      return index < g_tables.size() ? g_tables[index] : nullptr;
    }
  }
}

std::string ScriptCall::Narrow(jsValue v) const {
  // The engine's temporary string is copied at once; a null result gives an empty string.
  const char* text = engine.jsToTempString(es, v);
  return text != nullptr ? std::string(text) : std::string();
}

std::u16string ScriptCall::Wide(jsValue v) const {
  const wkeWChar* text = engine.jsToTempStringW(es, v);
  return text != nullptr ? std::u16string(text) : std::u16string();
}

jsValue ScriptCall::String(std::string_view ansi) const {
  return engine.jsStringW(es, AnsiToWide(ansi).c_str());
}

jsValue ScriptCall::CallBack(jsValue function, std::span<jsValue> arguments) const {
  return engine.jsCallGlobal(es, function, arguments.data(), static_cast<int>(arguments.size()));
}

// The counter is raised before wrapping and is balanced by FinalizeObject once the engine releases
// the object.
jsValue MakeScriptObject(CWkeWrapper& engine, jsExecState es,
                         std::shared_ptr<ScriptFields> fields) {
  auto* record = new ScriptObject();
  ++g_liveRecords;
  std::strcpy(record->descriptor.typeName, "Object");
  record->descriptor.propertyGet = &GetProperty;
  record->descriptor.propertySet = &SetProperty;
  record->descriptor.finalize = &FinalizeObject;
  record->fields = std::move(fields);
  return engine.jsObject(es, &record->descriptor);
}

size_t LiveScriptRecords() {
  return g_liveRecords;
}

// All three are required: an engine with caller info, the main frame, and a URL whose origin is
// the trusted one.
bool IsTrustedCaller(jsExecState es) {
  CWkeWrapper* engine = g_wkeWrapper;
  if (engine == nullptr || es == nullptr)
    return false;
  wkeCallerInfo caller{};
  if (!engine->wkeGetCallerInfo(es, &caller) || !caller.isMainFrame || caller.url == nullptr)
    return false;
  return IsTrustedPageUrl(caller.url);
}

void PublishScriptObjects(wkeWebView view, const wkeWChar* url, HWND window,
                          std::initializer_list<ScriptKind> kinds, std::string_view text) {
  CWkeWrapper* engine = g_wkeWrapper;
  if (engine == nullptr || view == nullptr || url == nullptr)
    return;
  // The trust check comes first, so an untrusted document gets neither "WkeEngine" nor any object.
  if (!IsTrustedPageUrl(WideToUtf8(url)))
    return;
  jsExecState es = engine->wkeGlobalExec(view);
  if (es == nullptr)
    return;
  const char* version = engine->wkeGetVersionString();
  engine->jsSetGlobal(es, "WkeEngine", engine->jsString(es, version != nullptr ? version : ""));
  for (ScriptKind kind : kinds) {
    // A kind with no table is skipped, so an unregistered frame kind publishes nothing.
    if (KindTable(kind) == nullptr)
      continue;
    auto fields = std::make_shared<ScriptFields>();
    fields->kind = kind;
    switch (kind) {
      case ScriptKind::kWindow:
        fields->window = window;
        break;
      case ScriptKind::kStore:
        // Every store object is bound to the main window.
        fields->window = StoreHost() != nullptr ? StoreHost()->StoreWindow() : 0;
        break;
      default:
        fields->window = window;
        // Only the dialog and frame kinds receive the text; the window and store objects start
        // with an empty one.
        fields->text = std::string(text);
        break;
    }
    engine->jsSetGlobal(es, ScriptKindName(kind), MakeScriptObject(*engine, es, std::move(fields)));
  }
}

}  // namespace lanterna
