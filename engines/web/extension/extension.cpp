// Web-process side of the script bridge. Loaded by WebKitWebProcess; one
// channel per page, handed to the host as a user message when the page is
// created. Script values cross as serials into a per-page table. Each frame's
// current document has a context here; when a frame gets a new document or goes
// away, its old context and the values made in it are let go, and when the main
// frame gets a new document the whole table is emptied. Values of a document
// that has gone are unknown here and read as undefined.
#include <JavaScriptCore/JavaScript.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <jsc/jsc.h>
#include <sys/socket.h>
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/web/src/protocol.h"

namespace {

using namespace wke::wire;

// The current document of one frame. The frame is not referenced: it tells
// when it goes (a weak reference), and its context goes with it.
struct FrameContext {
  JSCContext* context = nullptr;
  WebKitFrame* frame = nullptr;
  guint64 frameId = 0;
  // The document's own alert, confirm and prompt (by DialogKind), which its
  // replacements call outside the host's requests.
  JSCValue* dialogs[3] = {};
};

// A page value the host holds a serial of, with the document it belongs to.
// callScoped: made for the host while it served a call of the page, so let go
// when the page's outermost call returns.
struct KeptValue {
  JSCValue* value = nullptr;
  uint32_t contextId = 0;
  bool callScoped = false;
};

struct Binding {
  uint8_t kind = kBindFunction;
  uint32_t index = 0;
  std::string name;
};

struct Page;

// Instance data behind a native object or function of the host.
struct NativeInstance {
  Page* page;
  uint32_t objectId;
  uint32_t contextId;
};

struct Page {
  WebKitWebPage* page = nullptr;
  int fd = -1;
  guint watch = 0;
  uint32_t nextSerial = 1;
  std::unordered_map<uint32_t, KeptValue> values;
  std::map<uint32_t, FrameContext> contexts;  // live documents only
  std::map<guint64, uint32_t> frameContexts;  // frame id -> its document's context
  uint32_t mainContext = 0;
  uint32_t nextContext = 1;
  std::unordered_map<uint32_t, JSCWeakValue*> natives;  // object id -> the page's object
  int depth = 0;                                        // nesting of page-initiated calls
  int serving = 0;  // nesting of host requests being served (the host waits meanwhile)
  // Object -> object id of native objects: a WeakMap reached only through its
  // get and set functions as they were before the main document's first script,
  // so a page that replaces WeakMap.prototype cannot steer the lookup.
  JSCValue* dataGet = nullptr;
  JSCValue* dataSet = nullptr;
  uint32_t nextRequestId = 1;
  std::map<uint32_t, Reader> earlyReplies;  // replies that belong to an outer wait
  bool alive = true;
};

std::unordered_map<guint64, Page*> g_pages;
std::mutex g_finalizeLock;
std::vector<std::pair<Page*, uint32_t>> g_finalized;
guint g_flushSource = 0;

void ClearValues(Page& p) {
  for (auto& [serial, v] : p.values)
    g_object_unref(v.value);
  p.values.clear();
}

void ClearNatives(Page& p) {
  for (auto& [id, w] : p.natives)
    g_object_unref(w);
  p.natives.clear();
}

void OnFrameGone(gpointer data, GObject* frame);

// frameGone: the frame is being finalized and has already dropped its weak references.
void ForgetFrame(Page& p, const FrameContext& c, bool frameGone = false) {
  if (!frameGone)
    g_object_weak_unref(G_OBJECT(c.frame), OnFrameGone, &p);
  for (JSCValue* original : c.dialogs) {
    if (original)
      g_object_unref(original);
  }
  g_object_unref(c.context);
}

void ClearContexts(Page& p) {
  for (auto& [id, c] : p.contexts)
    ForgetFrame(p, c);
  p.contexts.clear();
  p.frameContexts.clear();
  p.mainContext = 0;
  for (JSCValue** f : {&p.dataGet, &p.dataSet}) {
    if (*f)
      g_object_unref(*f);
    *f = nullptr;
  }
}

// A sub-frame's document has gone (a new one replaced it, or the frame went):
// its context and every value made in it are let go, so the document can be
// collected without waiting for the main frame to navigate.
void DropContext(Page& p, uint32_t id, bool frameGone = false) {
  auto it = p.contexts.find(id);
  if (it == p.contexts.end())
    return;
  FrameContext c = it->second;
  p.contexts.erase(it);
  p.frameContexts.erase(c.frameId);
  ForgetFrame(p, c, frameGone);
  for (auto v = p.values.begin(); v != p.values.end();) {
    if (v->second.contextId == id) {
      g_object_unref(v->second.value);
      v = p.values.erase(v);
    } else {
      ++v;
    }
  }
}

void OnFrameGone(gpointer data, GObject* frame) {
  auto* p = static_cast<Page*>(data);
  for (auto& [id, c] : p->contexts) {
    if (G_OBJECT(c.frame) == frame) {
      DropContext(*p, id, true);
      return;
    }
  }
}

JSCContext* ContextFor(Page& p, uint32_t id) {
  if (id == 0)
    id = p.mainContext;
  auto it = p.contexts.find(id);
  return it == p.contexts.end() ? nullptr : it->second.context;
}

// The document a value is kept for; values of a frame's old document are let go with it.
uint32_t g_keepContext = 0;
// Whether values kept now belong to the host's serving of a call of the page.
bool g_keepCallScoped = false;

uint32_t Keep(Page& p, JSCValue* v) {
  uint32_t serial = p.nextSerial++;
  if (p.nextSerial == 0)
    p.nextSerial = 1;
  p.values[serial] = KeptValue{JSC_VALUE(g_object_ref(v)), g_keepContext, g_keepCallScoped};
  return serial;
}

// The whole text of a value as UTF-8, NUL characters included. `converted` is
// set false when the conversion threw (a symbol, a throwing toString).
std::string TextOf(JSCValue* v, bool* converted = nullptr) {
  GBytes* bytes = jsc_value_to_string_as_bytes(v);
  if (converted)
    *converted = bytes != nullptr;
  gsize size = 0;
  const char* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
  std::string text(data ? data : "", data ? size : 0);
  if (bytes)
    g_bytes_unref(bytes);
  return text;
}

// Length in UTF-16 units of a UTF-8 text (as the page counts it).
int32_t Utf16Length(const std::string& utf8) {
  int32_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80)
      units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// A new page string of UTF-8 text, NUL characters included.
JSCValue* NewString(JSCContext* ctx, const std::string& text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  JSCValue* v = jsc_value_new_string_from_bytes(ctx, bytes);
  g_bytes_unref(bytes);
  return v;
}

// Writes a page value; takes no ownership.
void PutValue(Page& p, Writer& w, JSCValue* v) {
  if (!v || jsc_value_is_undefined(v)) {
    w.U8(kUndefined);
  } else if (jsc_value_is_null(v)) {
    w.U8(kNull);
  } else if (jsc_value_is_boolean(v)) {
    w.U8(jsc_value_to_boolean(v) ? kTrue : kFalse);
  } else if (jsc_value_is_number(v)) {
    w.U8(kNumber).F64(jsc_value_to_double(v));
  } else if (jsc_value_is_string(v)) {
    w.U8(kStringRef).U32(Keep(p, v)).Str(TextOf(v));
  } else if (jsc_value_is_array(v)) {
    w.U8(kArrayRef).U32(Keep(p, v));
  } else if (jsc_value_is_function(v)) {
    w.U8(kFunctionRef).U32(Keep(p, v));
  } else if (jsc_value_is_object(v)) {
    w.U8(kObjectRef).U32(Keep(p, v));
  } else {
    w.U8(kUndefined);
  }
}

// Reads a value into a new reference (never null when ctx is set).
JSCValue* GetValue(Page& p, Reader& r, JSCContext* ctx) {
  uint8_t tag = r.U8();
  switch (tag) {
    case kNull:
      return jsc_value_new_null(ctx);
    case kFalse:
    case kTrue:
      return jsc_value_new_boolean(ctx, tag == kTrue);
    case kNumber:
      return jsc_value_new_number(ctx, r.F64());
    case kText:
      return NewString(ctx, r.Str());
    case kStringRef:
    case kObjectRef:
    case kArrayRef:
    case kFunctionRef: {
      uint32_t serial = r.U32();
      if (serial & kNativeSerialBit) {
        auto it = p.natives.find(serial & ~kNativeSerialBit);
        JSCValue* v = it == p.natives.end() ? nullptr : jsc_weak_value_get_value(it->second);
        if (v)
          return v;
        break;
      }
      auto it = p.values.find(serial);
      if (it != p.values.end())
        return JSC_VALUE(g_object_ref(it->second.value));
      break;
    }
    default:
      break;
  }
  return jsc_value_new_undefined(ctx);
}

void FlushFinalized(Page* only);
void Serve(Page& p, Frame& f);

// The host has gone or broke the stream: the socket is closed, never left open.
void CloseChannel(Page& p) {
  if (p.watch)
    g_source_remove(p.watch);
  p.watch = 0;
  if (p.fd >= 0)
    close(p.fd);
  p.fd = -1;
}

bool Send(Page& p, const std::string& frame) {
  if (p.fd < 0)
    return false;
  if (WriteAll(p.fd, frame))
    return true;
  CloseChannel(p);
  return false;
}

// Sends a request to the host and serves the host's requests until its reply.
bool Call(Page& p, const std::string& frame, Reader& reply) {
  FlushFinalized(&p);
  if (p.fd < 0)
    return false;
  const uint32_t id = p.nextRequestId++;
  std::string data = frame;
  SetFrameId(data, id);
  if (!Send(p, data))
    return false;
  for (;;) {
    auto kept = p.earlyReplies.find(id);
    if (kept != p.earlyReplies.end()) {
      reply = std::move(kept->second);
      p.earlyReplies.erase(kept);
      return true;
    }
    Frame f;
    if (p.fd < 0 || !ReadFrame(p.fd, f)) {
      CloseChannel(p);
      return false;
    }
    if (f.kind == kReply) {
      if (f.id == id) {
        reply = std::move(f.body);
        return true;
      }
      p.earlyReplies[f.id] = std::move(f.body);
    } else if (f.kind == kRequest) {
      Serve(p, f);
    }
  }
}

std::string FrameUri(WebKitFrame* frame) {
  const char* u = frame ? webkit_frame_get_uri(frame) : nullptr;
  return u ? u : "";
}

// A world of our own: its globals (Error and its stack limit) and its view of
// the documents are out of the pages' reach.
WebKitScriptWorld* PrivateWorld() {
  static WebKitScriptWorld* world = webkit_script_world_new();
  return world;
}

constexpr char kStackMarker[] = "wke-internal:caller";

// Evaluates `script` in the private world of a frame; the result as text.
std::string EvaluatePrivately(WebKitFrame* frame, const char* script) {
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, PrivateWorld());
  if (!ctx)
    return {};
  JSCValue* value = jsc_context_evaluate_with_source_uri(ctx, script, -1, kStackMarker, 1);
  char* text = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  if (value)
    g_object_unref(value);
  if (jsc_context_get_exception(ctx))
    jsc_context_clear_exception(ctx);
  g_object_unref(ctx);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// The address of the page code that made the current call: the first frame of
// the script stack below this lookup that is page code with an address (native
// functions, such as the bound function itself, and code without one, such as
// eval'd text, are passed over). Empty when there is none: a script's last
// statement calling a native function leaves no frame of its own on the stack.
std::string CallingCodeUrl(const FrameContext& defined) {
  std::string text = EvaluatePrivately(defined.frame, "new Error().stack");
  gchar** lines = g_strsplit(text.c_str(), "\n", -1);
  std::string found;
  for (gchar** line = lines; *line && found.empty(); ++line) {
    std::string entry = *line;
    if (entry.find(kStackMarker) != std::string::npos || entry.ends_with("[native code]"))
      continue;
    // "name@address:line:column" or, without a name, "address:line:column".
    for (int part = 0; part < 2; ++part) {
      size_t colon = entry.rfind(':');
      if (colon == std::string::npos ||
          entry.find_first_not_of("0123456789", colon + 1) != std::string::npos)
        break;
      entry.resize(colon);
    }
    size_t at = entry.rfind('@');
    if (at != std::string::npos)
      entry.erase(0, at + 1);
    found = entry;
  }
  g_strfreev(lines);
  return found;
}

// The frame that made a call into a function or object of the frame
// `definedIn`. Same-origin frames call each other's functions (parent.F()), so
// the function's own frame is the answer only when the calling code does not
// belong to another frame's document; a sub-frame wins over the main frame when
// both have the calling code's address.
uint32_t CallingContext(Page& p, uint32_t definedIn) {
  auto defined = p.contexts.find(definedIn);
  if (defined == p.contexts.end() || p.contexts.size() < 2)
    return definedIn;
  const std::string url = CallingCodeUrl(defined->second);
  if (url.empty()) {
    // No calling code on the stack: a script element's top-level code made the
    // call, and only the document running that script has a current script.
    uint32_t running = 0;
    int count = 0;
    for (auto& [id, c] : p.contexts) {
      if (EvaluatePrivately(c.frame, "String(document.currentScript !== null)") == "true") {
        running = id;
        ++count;
      }
    }
    return count == 1 ? running : definedIn;
  }
  if (FrameUri(defined->second.frame) == url)
    return definedIn;
  uint32_t main = 0;
  for (auto& [id, c] : p.contexts) {
    if (FrameUri(c.frame) != url)
      continue;
    if (!webkit_frame_is_main_frame(c.frame))
      return id;
    main = id;
  }
  return main ? main : definedIn;
}

// Who called: the calling frame's context (where the host's requests during the
// call go), its document's address and whether it is the main frame.
uint32_t PutCaller(Page& p, Writer& w, uint32_t definedIn) {
  uint32_t contextId = CallingContext(p, definedIn);
  auto it = p.contexts.find(contextId);
  WebKitFrame* frame = it == p.contexts.end() ? nullptr : it->second.frame;
  w.U32(contextId).Str(FrameUri(frame)).U8(frame && webkit_frame_is_main_frame(frame) ? 1 : 0);
  return contextId;
}

// A page-initiated request: values kept while the host serves it are released
// when the outermost one returns (after `read` has taken the reply), so the
// page's objects can be collected again. Values kept meanwhile for the host's
// other work (a request it queued, crossing this call) stay: the host may use
// them after the call.
template <typename ReadReply>
void PageRequest(Page& p, Writer& w, ReadReply read) {
  uint32_t mark = p.nextSerial;
  ++p.depth;
  Reader reply;
  if (Call(p, w.Finish(), reply))
    read(reply);
  if (--p.depth == 0) {
    for (auto it = p.values.begin(); it != p.values.end();) {
      if (it->first >= mark && it->second.callScoped) {
        g_object_unref(it->second.value);
        it = p.values.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// A page-initiated call answered with a value.
JSCValue* PageCall(Page& p, Writer& w, JSCContext* ctx) {
  JSCValue* result = nullptr;
  PageRequest(p, w, [&](Reader& reply) { result = GetValue(p, reply, ctx); });
  return result ? result : jsc_value_new_undefined(ctx);
}

void PutArgs(Page& p, Writer& w, GPtrArray* args) {
  w.U32(args ? args->len : 0);
  for (guint i = 0; args && i < args->len; ++i)
    PutValue(p, w, JSC_VALUE(g_ptr_array_index(args, i)));
}

struct BoundData {
  Page* page;
  uint32_t index;
  uint32_t contextId;
};

JSCValue* OnBoundCall(GPtrArray* args, gpointer data) {
  auto* b = static_cast<BoundData*>(data);
  Page& p = *b->page;
  JSCContext* ctx = jsc_context_get_current();
  Writer w(kRequest, kCallBound);
  w.U32(b->index);
  PutCaller(p, w, b->contextId);
  PutArgs(p, w, args);
  return PageCall(p, w, ctx);
}

JSCValue* OnNativeGet(JSCClass*, JSCContext* ctx, gpointer instance, const char* name) {
  auto* n = static_cast<NativeInstance*>(instance);
  Page& p = *n->page;
  if (!p.alive)
    return nullptr;
  Writer w(kRequest, kNativeGet);
  w.U32(n->objectId);
  PutCaller(p, w, n->contextId);
  w.Str(name);
  JSCValue* v = PageCall(p, w, ctx);
  if (jsc_value_is_undefined(v)) {  // not answered: the prototype's properties stay visible
    g_object_unref(v);
    return nullptr;
  }
  return v;
}

gboolean OnNativeSet(JSCClass*, JSCContext* ctx, gpointer instance, const char* name,
                     JSCValue* value) {
  auto* n = static_cast<NativeInstance*>(instance);
  Page& p = *n->page;
  if (!p.alive)
    return FALSE;
  Writer w(kRequest, kNativeSet);
  w.U32(n->objectId);
  PutCaller(p, w, n->contextId);
  w.Str(name);
  PutValue(p, w, value);
  JSCValue* r = PageCall(p, w, ctx);
  gboolean handled = jsc_value_to_boolean(r);
  g_object_unref(r);
  return handled;
}

JSCValue* OnNativeCall(GPtrArray* args, gpointer instance) {
  auto* n = static_cast<NativeInstance*>(instance);
  Page& p = *n->page;
  JSCContext* ctx = jsc_context_get_current();
  if (!p.alive)
    return jsc_value_new_undefined(ctx);
  Writer w(kRequest, kNativeCall);
  w.U32(n->objectId);
  PutCaller(p, w, n->contextId);
  PutArgs(p, w, args);
  return PageCall(p, w, ctx);
}

// alert, confirm and prompt of a document replace its own: while the page
// answers a host request the host is waiting on the channel, so WebKit's dialog
// request (which the host answers from its main loop) would wait for the host
// and the host for the page. Then the dialog goes to the host on the channel
// instead; otherwise the document's own function runs.
struct DialogData {
  Page* page;
  DialogKind kind;
  uint32_t contextId;
};

constexpr const char* kDialogNames[] = {"alert", "confirm", "prompt"};

// The text of argument `index` as the document's own function reads it: alert()
// shows nothing and alert(x) String(x); confirm and prompt read undefined as
// nothing. False when the conversion threw.
bool DialogText(GPtrArray* args, guint index, bool undefinedIsEmpty, std::string& text) {
  JSCValue* v = args && index < args->len ? JSC_VALUE(g_ptr_array_index(args, index)) : nullptr;
  if (!v || (undefinedIsEmpty && jsc_value_is_undefined(v)))
    return true;
  bool converted = false;
  text = TextOf(v, &converted);
  return converted;
}

JSCValue* OnDialog(GPtrArray* args, gpointer data) {
  auto* d = static_cast<DialogData*>(data);
  Page& p = *d->page;
  JSCContext* ctx = jsc_context_get_current();
  if (p.serving == 0) {
    auto it = p.contexts.find(d->contextId);
    JSCValue* own = it == p.contexts.end() ? nullptr : it->second.dialogs[d->kind];
    JSCValue* result =
        own && jsc_value_is_function(own)
            ? jsc_value_function_callv(own, args ? args->len : 0,
                                       args ? reinterpret_cast<JSCValue**>(args->pdata) : nullptr)
            : nullptr;
    return result ? result : jsc_value_new_undefined(ctx);
  }
  std::string message, defaultText;
  if (!DialogText(args, 0, d->kind != kAlert, message) ||
      (d->kind == kPrompt && !DialogText(args, 1, true, defaultText)))
    return jsc_value_new_undefined(ctx);
  Writer w(kRequest, kDialog);
  w.U8(d->kind).Str(message).Str(defaultText);
  bool confirmed = false, hasText = false;
  std::string text;
  PageRequest(p, w, [&](Reader& reply) {
    confirmed = reply.U8() != 0;
    hasText = reply.U8() != 0;
    text = reply.Str();
    if (reply.Bad())
      confirmed = hasText = false;
  });
  switch (d->kind) {
    case kConfirm:
      return jsc_value_new_boolean(ctx, confirmed);
    case kPrompt:
      return hasText ? NewString(ctx, text) : jsc_value_new_null(ctx);
    default:
      return jsc_value_new_undefined(ctx);
  }
}

// Keeps a new document's own dialog functions and puts the replacements in their place.
void ReplaceDialogs(Page& p, JSCContext* ctx, uint32_t contextId) {
  FrameContext& c = p.contexts[contextId];
  for (uint8_t kind = kAlert; kind <= kPrompt; ++kind) {
    const char* name = kDialogNames[kind];
    c.dialogs[kind] = jsc_context_get_value(ctx, name);
    auto* data = new DialogData{&p, static_cast<DialogKind>(kind), contextId};
    JSCValue* fn = jsc_value_new_function_variadic(
        ctx, name, G_CALLBACK(OnDialog), data,
        [](gpointer d) { delete static_cast<DialogData*>(d); }, JSC_TYPE_VALUE);
    jsc_context_set_value(ctx, name, fn);
    g_object_unref(fn);
  }
  if (jsc_context_get_exception(ctx))
    jsc_context_clear_exception(ctx);
}

gboolean FlushIdle(gpointer) {
  {
    std::lock_guard<std::mutex> lock(g_finalizeLock);
    g_flushSource = 0;
  }
  FlushFinalized(nullptr);
  return G_SOURCE_REMOVE;
}

// Collected native objects are reported from the main loop, never from inside
// the collector.
void OnNativeDestroyed(gpointer instance) {
  auto* n = static_cast<NativeInstance*>(instance);
  std::lock_guard<std::mutex> lock(g_finalizeLock);
  g_finalized.emplace_back(n->page, n->objectId);
  if (!g_flushSource)
    g_flushSource = g_idle_add(FlushIdle, nullptr);
  delete n;
}

void FlushFinalized(Page* only) {
  std::vector<std::pair<Page*, uint32_t>> items;
  {
    std::lock_guard<std::mutex> lock(g_finalizeLock);
    if (g_finalized.empty())
      return;
    if (only) {
      for (auto it = g_finalized.begin(); it != g_finalized.end();) {
        if (it->first == only) {
          items.push_back(*it);
          it = g_finalized.erase(it);
        } else {
          ++it;
        }
      }
    } else {
      items.swap(g_finalized);
    }
  }
  std::map<Page*, std::vector<uint32_t>> byPage;
  for (auto& [page, id] : items)
    byPage[page].push_back(id);
  for (auto& [page, ids] : byPage) {
    bool known = false;
    for (auto& [key, p] : g_pages)
      known = known || p == page;
    if (!known)
      continue;
    for (uint32_t id : ids) {
      auto it = page->natives.find(id);
      if (it != page->natives.end()) {
        g_object_unref(it->second);
        page->natives.erase(it);
      }
    }
    if (page->fd < 0)
      continue;
    Writer w(kNotify, kFinalize);
    w.U32(static_cast<uint32_t>(ids.size()));
    for (uint32_t id : ids)
      w.U32(id);
    Send(*page, w.Finish());
  }
}

JSCClass* NativeClass(JSCContext* ctx) {
  auto* cls = static_cast<JSCClass*>(g_object_get_data(G_OBJECT(ctx), "wke-native-class"));
  if (cls)
    return cls;
  // The class keeps the table's address: it must outlive every context.
  static JSCClassVTable vtable = {OnNativeGet, OnNativeSet, nullptr, nullptr, nullptr,
                                  nullptr,     nullptr,     nullptr, nullptr};
  cls = jsc_context_register_class(ctx, "Object", nullptr, &vtable, OnNativeDestroyed);
  g_object_set_data(G_OBJECT(ctx), "wke-native-class", cls);
  return cls;
}

// Made when the main frame's window object is new, before any script of the
// page has run: the functions close over the original WeakMap methods.
void CaptureDataMap(Page& p, JSCContext* ctx) {
  static const char kScript[] =
      "(function () {"
      "  var map = new WeakMap(), call = Function.prototype.call;"
      "  var get = call.bind(WeakMap.prototype.get), set = call.bind(WeakMap.prototype.set);"
      "  return [function (o) { return get(map, o); }, function (o, id) { set(map, o, id); }];"
      "})()";
  JSCValue* pair = jsc_context_evaluate(ctx, kScript, -1);
  if (pair && jsc_value_is_array(pair)) {
    p.dataGet = jsc_value_object_get_property_at_index(pair, 0);
    p.dataSet = jsc_value_object_get_property_at_index(pair, 1);
  }
  if (pair)
    g_object_unref(pair);
  if (jsc_context_get_exception(ctx))
    jsc_context_clear_exception(ctx);
}

void ClearException(JSCContext* ctx) {
  if (jsc_context_get_exception(ctx))
    jsc_context_clear_exception(ctx);
}

// One request of the host being served: its arguments, the document it runs in
// and the reply. A handler either returns the value to send back (the reply then
// carries it; nullptr is undefined) or writes a plain answer itself and marks the
// reply as written.
struct HostRequest {
  Page& p;
  Reader& r;
  JSCContext* ctx;
  uint32_t contextId;
  Writer& w;
  bool answered = false;

  JSCValue* Value() { return GetValue(p, r, ctx); }
  void AnswerU8(uint8_t v) {
    w.U8(v);
    answered = true;
  }
  void AnswerI32(int32_t v) {
    w.I32(v);
    answered = true;
  }
  void AnswerU32(uint32_t v) {
    w.U32(v);
    answered = true;
  }
  void AnswerF64(double v) {
    w.F64(v);
    answered = true;
  }
  void AnswerStr(const std::string& v) {
    w.Str(v);
    answered = true;
  }
};

// An owned reference to a page value, released at the end of the handler.
struct ValueRef {
  JSCValue* v;
  explicit ValueRef(JSCValue* value) : v(value) {}
  ~ValueRef() {
    if (v)
      g_object_unref(v);
  }
  ValueRef(const ValueRef&) = delete;
  ValueRef& operator=(const ValueRef&) = delete;
  JSCValue* get() const { return v; }
};

JSCValue* HandleGet(HostRequest& q) {
  ValueRef o(q.Value());
  const std::string name = q.r.Str();
  return jsc_value_is_object(o.get()) ? jsc_value_object_get_property(o.get(), name.c_str())
                                      : nullptr;
}

JSCValue* HandleSet(HostRequest& q) {
  ValueRef o(q.Value());
  const std::string name = q.r.Str();
  ValueRef v(q.Value());
  if (jsc_value_is_object(o.get()))
    jsc_value_object_set_property(o.get(), name.c_str(), v.get());
  q.AnswerU8(1);
  return nullptr;
}

JSCValue* HandleGetAt(HostRequest& q) {
  ValueRef o(q.Value());
  const int32_t index = q.r.I32();
  return jsc_value_is_object(o.get()) && index >= 0
             ? jsc_value_object_get_property_at_index(o.get(), static_cast<guint>(index))
             : nullptr;
}

JSCValue* HandleSetAt(HostRequest& q) {
  ValueRef o(q.Value());
  const int32_t index = q.r.I32();
  ValueRef v(q.Value());
  if (jsc_value_is_object(o.get()) && index >= 0)
    jsc_value_object_set_property_at_index(o.get(), static_cast<guint>(index), v.get());
  q.AnswerU8(1);
  return nullptr;
}

JSCValue* HandleLength(HostRequest& q) {
  ValueRef o(q.Value());
  int32_t n = 0;
  if (jsc_value_is_string(o.get())) {
    n = Utf16Length(TextOf(o.get()));
  } else if (jsc_value_is_object(o.get())) {
    ValueRef len(jsc_value_object_get_property(o.get(), "length"));
    n = len.get() ? jsc_value_to_int32(len.get()) : Utf16Length(TextOf(o.get()));
  }
  q.AnswerI32(n);
  return nullptr;
}

JSCValue* HandleSetLength(HostRequest& q) {
  ValueRef o(q.Value());
  const int32_t n = q.r.I32();
  if (jsc_value_is_array(o.get()) && n >= 0) {
    ValueRef len(jsc_value_new_number(q.ctx, n));
    jsc_value_object_set_property(o.get(), "length", len.get());
  }
  q.AnswerU8(1);
  return nullptr;
}

JSCValue* HandleToString(HostRequest& q) {
  ValueRef o(q.Value());
  q.AnswerStr(TextOf(o.get()));
  return nullptr;
}

JSCValue* HandleToNumber(HostRequest& q) {
  ValueRef o(q.Value());
  q.AnswerF64(jsc_value_to_double(o.get()));
  return nullptr;
}

JSCValue* HandleToBoolean(HostRequest& q) {
  ValueRef o(q.Value());
  q.AnswerU8(jsc_value_to_boolean(o.get()) ? 1 : 0);
  return nullptr;
}

JSCValue* HandleMakeValue(HostRequest& q) {
  return q.Value();
}

JSCValue* HandleEmptyObject(HostRequest& q) {
  return jsc_value_new_object(q.ctx, nullptr, nullptr);
}

JSCValue* HandleEmptyArray(HostRequest& q) {
  return jsc_value_new_array(q.ctx, G_TYPE_NONE);
}

JSCValue* HandleNativeObject(HostRequest& q) {
  Page& p = q.p;
  const uint32_t objectId = q.r.U32();
  const uint8_t isFunction = q.r.U8();
  auto* n = new NativeInstance{&p, objectId, q.contextId == 0 ? p.mainContext : q.contextId};
  JSCValue* result = isFunction
                         ? jsc_value_new_function_variadic(q.ctx, nullptr, G_CALLBACK(OnNativeCall),
                                                           n, OnNativeDestroyed, JSC_TYPE_VALUE)
                         : jsc_value_new_object(q.ctx, n, NativeClass(q.ctx));
  if (p.dataSet) {
    ValueRef id(jsc_value_new_number(q.ctx, objectId));
    ValueRef ignored(jsc_value_function_call(p.dataSet, JSC_TYPE_VALUE, result, JSC_TYPE_VALUE,
                                             id.get(), G_TYPE_NONE));
  }
  auto old = p.natives.find(objectId);
  if (old != p.natives.end())
    g_object_unref(old->second);
  p.natives[objectId] = jsc_weak_value_new(result);
  return result;
}

JSCValue* HandleGetData(HostRequest& q) {
  ValueRef o(q.Value());
  uint32_t id = 0;
  if (jsc_value_is_object(o.get()) && q.p.dataGet) {
    ValueRef v(jsc_value_function_call(q.p.dataGet, JSC_TYPE_VALUE, o.get(), G_TYPE_NONE));
    if (v.get() && jsc_value_is_number(v.get()))
      id = static_cast<uint32_t>(jsc_value_to_double(v.get()));
  }
  q.AnswerU32(id);
  return nullptr;
}

JSCValue* HandleGlobalObject(HostRequest& q) {
  return jsc_context_get_global_object(q.ctx);
}

JSCValue* HandleGetGlobal(HostRequest& q) {
  const std::string name = q.r.Str();
  return jsc_context_get_value(q.ctx, name.c_str());
}

JSCValue* HandleSetGlobal(HostRequest& q) {
  const std::string name = q.r.Str();
  ValueRef v(q.Value());
  jsc_context_set_value(q.ctx, name.c_str(), v.get());
  q.AnswerU8(1);
  return nullptr;
}

JSCValue* HandleEval(HostRequest& q) {
  const std::string script = q.r.Str();
  return jsc_context_evaluate(q.ctx, script.data(), static_cast<gssize>(script.size()));
}

JSCValue* HandleCall(HostRequest& q) {
  ValueRef fn(q.Value());
  ValueRef self(q.Value());
  const uint32_t argc = q.r.U32();
  std::vector<JSCValue*> args;
  for (uint32_t i = 0; i < argc && !q.r.Bad(); ++i)
    args.push_back(q.Value());
  JSCValue* result = nullptr;
  if (jsc_value_is_function(fn.get())) {
    if (jsc_value_is_object(self.get())) {
      ValueRef reflect(jsc_context_get_value(q.ctx, "Reflect"));
      ValueRef list(jsc_value_new_array(q.ctx, G_TYPE_NONE));
      for (guint i = 0; i < args.size(); ++i)
        jsc_value_object_set_property_at_index(list.get(), i, args[i]);
      result = jsc_value_object_invoke_method(reflect.get(), "apply", JSC_TYPE_VALUE, fn.get(),
                                              JSC_TYPE_VALUE, self.get(), JSC_TYPE_VALUE,
                                              list.get(), G_TYPE_NONE);
    } else {
      result = jsc_value_function_callv(fn.get(), static_cast<guint>(args.size()), args.data());
    }
  }
  for (JSCValue* a : args)
    g_object_unref(a);
  return result;
}

JSCValue* HandleCollect(HostRequest& q) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto it = q.p.contexts.find(q.p.mainContext);
  if (it != q.p.contexts.end())
    JSGarbageCollect(webkit_frame_get_javascript_global_context(it->second.frame));
  G_GNUC_END_IGNORE_DEPRECATIONS
  q.AnswerU8(1);
  return nullptr;
}

using HostHandler = JSCValue* (*)(HostRequest&);

// The host's operations, by number.
const std::unordered_map<uint16_t, HostHandler>& HostHandlers() {
  static const std::unordered_map<uint16_t, HostHandler> handlers = {
      {kGet, HandleGet},
      {kSet, HandleSet},
      {kGetAt, HandleGetAt},
      {kSetAt, HandleSetAt},
      {kLength, HandleLength},
      {kSetLength, HandleSetLength},
      {kToString, HandleToString},
      {kToNumber, HandleToNumber},
      {kToBoolean, HandleToBoolean},
      {kMakeValue, HandleMakeValue},
      {kEmptyObject, HandleEmptyObject},
      {kEmptyArray, HandleEmptyArray},
      {kNativeObject, HandleNativeObject},
      {kGetData, HandleGetData},
      {kGlobalObject, HandleGlobalObject},
      {kGetGlobal, HandleGetGlobal},
      {kSetGlobal, HandleSetGlobal},
      {kEval, HandleEval},
      {kCall, HandleCall},
      {kCollect, HandleCollect},
  };
  return handlers;
}

// The answer to any request when its document has gone: the zero value of its kind.
void WriteZeroAnswer(uint16_t op, Writer& w) {
  switch (op) {
    case kToString:
      w.Str("");
      break;
    case kToNumber:
      w.F64(0);
      break;
    case kToBoolean:
    case kSet:
    case kSetAt:
    case kSetGlobal:
      w.U8(0);
      break;
    case kLength:
    case kGetData:
      w.U32(0);
      break;
    default:
      w.U8(kUndefined);
      break;
  }
}

// Serves one request of the host.
void Serve(Page& p, Frame& f) {
  Reader& r = f.body;
  const uint32_t contextId = r.U32();
  const bool forPageCall = r.U8() != 0;
  JSCContext* ctx = ContextFor(p, contextId);
  struct KeepFor {
    uint32_t saved = g_keepContext;
    bool savedScoped = g_keepCallScoped;
    ~KeepFor() {
      g_keepContext = saved;
      g_keepCallScoped = savedScoped;
    }
  } keepFor;
  g_keepContext = contextId == 0 ? p.mainContext : contextId;
  g_keepCallScoped = forPageCall;
  Writer w(kReply, f.op, f.id);
  const auto& handlers = HostHandlers();
  const auto handler = handlers.find(f.op);
  if (!ctx || handler == handlers.end()) {
    WriteZeroAnswer(ctx ? 0 : f.op, w);
    Send(p, w.Finish());
    return;
  }
  HostRequest request{p, r, ctx, contextId, w};
  ++p.serving;
  JSCValue* result = handler->second(request);
  --p.serving;
  ClearException(ctx);
  if (!request.answered)
    PutValue(p, w, result);
  if (result)
    g_object_unref(result);
  Send(p, w.Finish());
}

gboolean OnReadable(gint, GIOCondition cond, gpointer data) {
  auto* p = static_cast<Page*>(data);
  Frame f;
  if (((cond & (G_IO_HUP | G_IO_ERR)) && !(cond & G_IO_IN)) || !ReadFrame(p->fd, f)) {
    p->watch = 0;  // removed by returning
    CloseChannel(*p);
    return G_SOURCE_REMOVE;
  }
  if (f.kind == kRequest)
    Serve(*p, f);
  else if (f.kind == kReply)
    p->earlyReplies[f.id] = std::move(f.body);
  return p->fd >= 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void DefineBindings(Page& p, JSCContext* ctx, uint32_t contextId,
                    const std::vector<Binding>& bindings) {
  std::map<std::string, std::pair<JSCValue*, JSCValue*>> accessors;
  for (const Binding& b : bindings) {
    auto* data = new BoundData{&p, b.index, contextId};
    JSCValue* fn = jsc_value_new_function_variadic(
        ctx, b.name.c_str(), G_CALLBACK(OnBoundCall), data,
        [](gpointer d) { delete static_cast<BoundData*>(d); }, JSC_TYPE_VALUE);
    if (b.kind == kBindFunction) {
      jsc_context_set_value(ctx, b.name.c_str(), fn);
      g_object_unref(fn);
    } else {
      auto& slot = accessors[b.name];
      (b.kind == kBindGetter ? slot.first : slot.second) = fn;
    }
  }
  if (accessors.empty())
    return;
  JSCValue* object = jsc_context_get_value(ctx, "Object");
  JSCValue* global = jsc_context_get_global_object(ctx);
  for (auto& [name, fns] : accessors) {
    JSCValue* desc = jsc_value_new_object(ctx, nullptr, nullptr);
    if (fns.first)
      jsc_value_object_set_property(desc, "get", fns.first);
    if (fns.second)
      jsc_value_object_set_property(desc, "set", fns.second);
    JSCValue* yes = jsc_value_new_boolean(ctx, TRUE);
    jsc_value_object_set_property(desc, "configurable", yes);
    JSCValue* key = jsc_value_new_string(ctx, name.c_str());
    JSCValue* r =
        jsc_value_object_invoke_method(object, "defineProperty", JSC_TYPE_VALUE, global,
                                       JSC_TYPE_VALUE, key, JSC_TYPE_VALUE, desc, G_TYPE_NONE);
    if (r)
      g_object_unref(r);
    g_object_unref(key);
    g_object_unref(yes);
    g_object_unref(desc);
    if (fns.first)
      g_object_unref(fns.first);
    if (fns.second)
      g_object_unref(fns.second);
  }
  g_object_unref(global);
  g_object_unref(object);
  ClearException(ctx);
}

Page* PageOf(WebKitWebPage* page) {
  auto it = g_pages.find(webkit_web_page_get_id(page));
  return it == g_pages.end() ? nullptr : it->second;
}

// A new document in a frame: the host publishes its globals synchronously,
// before the document's first script runs.
void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  Page* p = PageOf(page);
  if (!p)
    return;
  bool isMain = webkit_frame_is_main_frame(frame);
  const guint64 frameId = webkit_frame_get_id(frame);
  if (isMain) {
    ClearValues(*p);
    ClearNatives(*p);
    ClearContexts(*p);
  } else if (auto old = p->frameContexts.find(frameId); old != p->frameContexts.end()) {
    DropContext(*p, old->second);  // the frame's previous document
  }
  uint32_t id = p->nextContext++;
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  p->contexts[id] = FrameContext{ctx, frame, frameId};
  p->frameContexts[frameId] = id;
  g_object_weak_ref(G_OBJECT(frame), OnFrameGone, p);
  if (isMain) {
    p->mainContext = id;
    CaptureDataMap(*p, ctx);
  }
  ReplaceDialogs(*p, ctx, id);

  Writer w(kRequest, kDocument);
  w.U8(isMain ? 1 : 0).Str(FrameUri(frame)).U32(id);
  ++p->depth;
  Reader reply;
  if (Call(*p, w.Finish(), reply)) {
    std::vector<Binding> bindings;
    uint32_t n = reply.U32();
    for (uint32_t i = 0; i < n && !reply.Bad(); ++i) {
      Binding b;
      b.kind = reply.U8();
      b.index = reply.U32();
      b.name = reply.Str();
      bindings.push_back(std::move(b));
    }
    if (!reply.Bad())
      DefineBindings(*p, ctx, id, bindings);
  }
  --p->depth;
}

void OnDocumentLoaded(WebKitWebPage* page, gpointer) {
  Page* p = PageOf(page);
  if (!p || p->fd < 0)
    return;
  FlushFinalized(p);
  Writer w(kNotify, kDocumentReady);
  const char* uri = webkit_web_page_get_uri(page);
  w.Str(uri ? uri : "").U8(1);
  Send(*p, w.Finish());
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void OnConsoleMessage(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer) {
  Page* p = PageOf(page);
  if (!p || p->fd < 0)
    return;
  uint32_t level = 1;
  switch (webkit_console_message_get_level(message)) {
    case WEBKIT_CONSOLE_MESSAGE_LEVEL_INFO:
      level = 5;
      break;
    case WEBKIT_CONSOLE_MESSAGE_LEVEL_LOG:
      level = 1;
      break;
    case WEBKIT_CONSOLE_MESSAGE_LEVEL_WARNING:
      level = 2;
      break;
    case WEBKIT_CONSOLE_MESSAGE_LEVEL_ERROR:
      level = 3;
      break;
    case WEBKIT_CONSOLE_MESSAGE_LEVEL_DEBUG:
      level = 4;
      break;
  }
  const char* text = webkit_console_message_get_text(message);
  const char* source = webkit_console_message_get_source_id(message);
  Writer w(kNotify, kConsole);
  w.U32(level)
      .Str(text ? text : "")
      .Str(source ? source : "")
      .U32(webkit_console_message_get_line(message));
  Send(*p, w.Finish());
}
G_GNUC_END_IGNORE_DEPRECATIONS

void OnPageDestroyed(gpointer data, GObject*) {
  auto* p = static_cast<Page*>(data);
  for (auto it = g_pages.begin(); it != g_pages.end(); ++it) {
    if (it->second == p) {
      g_pages.erase(it);
      break;
    }
  }
  p->alive = false;
  ClearValues(*p);
  ClearNatives(*p);
  ClearContexts(*p);
  CloseChannel(*p);
  // Native instances may still point at the page until the collector runs;
  // the record stays behind, marked dead.
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return;
  auto* p = new Page;
  p->page = page;
  p->fd = fds[0];
  g_pages[webkit_web_page_get_id(page)] = p;
  p->watch =
      g_unix_fd_add(p->fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnReadable, p);
  g_object_weak_ref(G_OBJECT(page), OnPageDestroyed, p);
  g_signal_connect(page, "document-loaded", G_CALLBACK(OnDocumentLoaded), nullptr);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  g_signal_connect(page, "console-message-sent", G_CALLBACK(OnConsoleMessage), nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS

  GUnixFDList* list = g_unix_fd_list_new();
  g_unix_fd_list_append(list, fds[1], nullptr);
  close(fds[1]);
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list("wke-channel", nullptr, list);
  g_object_unref(list);
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void webkit_web_extension_initialize(
    WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
}
