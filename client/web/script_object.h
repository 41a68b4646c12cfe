// The records behind the bridge's native objects and functions, and the table
// of properties each kind answers. Every kind works the same way: a page reads
// a property, the kind's table says whether it is a value (built anew at each
// read) or a function (a new function record at each read). A new kind adds a
// table of its properties and nothing else.
//
// Ownership: the engine owns every record from the moment jsObject or
// jsFunction wraps it and deletes it through its finalize callback; the client
// keeps no pointer. A function's back-reference shares the object's fields, so
// a page that keeps a function after dropping its object still calls safely.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "client/web/script_bridge.h"
#include "client/web/wke_wrapper.h"

namespace lanterna {

// What an object captured when it was published; shared with the functions
// its properties made.
struct ScriptFields {
  ScriptKind kind = ScriptKind::kWindow;
  HWND window = 0;   // "WkeGlobal": its window; "Lanterna": the main window
  std::string text;  // "Custom": the window-options text; "Lanterna": the order text
};

struct ScriptObject {
  jsNativeDescriptor descriptor{};  // first: the engine hands its address back
  std::shared_ptr<ScriptFields> fields;
};

// One read of a property or one call of a function, from a trusted page.
struct ScriptCall {
  CWkeWrapper& engine;
  jsExecState es;
  ScriptFields& self;
  std::span<const jsValue> args;

  size_t Count() const { return args.size(); }
  jsValue Arg(size_t i) const { return i < args.size() ? args[i] : engine.jsUndefined(); }
  bool IsNumber(jsValue v) const { return engine.jsIsNumber(v) != 0; }
  bool IsString(jsValue v) const { return engine.jsIsString(v) != 0; }
  bool IsBoolean(jsValue v) const { return engine.jsIsBoolean(v) != 0; }
  bool IsObject(jsValue v) const { return engine.jsIsObject(v) != 0; }
  bool IsFunction(jsValue v) const { return engine.jsIsFunction(v) != 0; }
  // A string of at least one character.
  bool IsText(jsValue v) const { return IsString(v) && engine.jsGetLength(es, v) > 0; }
  int Int(jsValue v) const { return engine.jsToInt(es, v); }
  bool Truth(jsValue v) const { return engine.jsToBoolean(es, v) != 0; }
  // The value's text, copied at once: UTF-8 (narrow) or UTF-16 (wide).
  std::string Narrow(jsValue v) const;
  std::u16string Wide(jsValue v) const;
  jsValue Get(jsValue object, const char* name) const { return engine.jsGet(es, object, name); }
  jsValue Bool(bool b) const { return b ? engine.jsTrue() : engine.jsFalse(); }
  jsValue Undefined() const { return engine.jsUndefined(); }
  // A string from a text held in the ANSI code page (or narrow UTF-8).
  jsValue String(std::string_view ansi) const;
  // Calls a page function with the arguments; its result.
  jsValue CallBack(jsValue function, std::span<jsValue> arguments) const;
};

using ScriptRoutine = jsValue (*)(ScriptCall& call);

struct ScriptProperty {
  const char* name;
  // A value property: built at every read (call.args is empty). Or:
  jsValue (*value)(ScriptCall& read);
  // a function property: each read makes a new function running this routine.
  ScriptRoutine function;
};

struct ScriptFunction {
  jsNativeDescriptor descriptor{};
  ScriptRoutine routine = nullptr;
  std::shared_ptr<ScriptFields> object;  // the object whose property made it
};

struct ScriptKindTable {
  const char* globalName;
  std::span<const ScriptProperty> properties;
  // Writes: true when handled. Null: nothing is handled (answers false).
  bool (*set)(ScriptCall& call, std::string_view name, jsValue value);
};

// The tables of the kinds, one file each.
const ScriptKindTable& WindowObjectTable();  // "WkeGlobal"
const ScriptKindTable& StoreObjectTable();   // "Lanterna"
const ScriptKindTable& DialogObjectTable();  // "Custom"
// The frames that publish the other kinds register their tables (once, before
// they publish; the table must outlive every page).
void RegisterKindTable(ScriptKind kind, const ScriptKindTable& table);
// The table of a kind; null for a kind nobody has registered.
const ScriptKindTable* KindTable(ScriptKind kind);
// "WkeGlobal"."DragMove" on the object's window; the pay frame's "Sales" shares it.
jsValue WindowDragMove(ScriptCall& call);

// Makes an object of a kind for a page (wrapped with jsObject).
jsValue MakeScriptObject(CWkeWrapper& engine, jsExecState es, std::shared_ptr<ScriptFields> fields);

// Records alive (made and not yet finalized), for tests of the ownership.
size_t LiveScriptRecords();

}  // namespace lanterna
