// Web-process side of the script bridge. Loaded by WebKitWebProcess; one
// channel per page, handed to the host as a user message when the page is
// created. Script values cross as serials into a per-page table; the table is
// emptied whenever the main frame gets a new document, so values of a document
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

struct FrameContext {
  JSCContext* context = nullptr;
  WebKitFrame* frame = nullptr;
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
  std::unordered_map<uint32_t, JSCValue*> values;
  std::map<uint32_t, FrameContext> contexts;
  uint32_t mainContext = 0;
  uint32_t nextContext = 1;
  std::unordered_map<uint32_t, JSCWeakValue*> natives;  // object id -> the page's object
  int depth = 0;                                        // nesting of page-initiated calls
  JSCValue* dataMap = nullptr;  // WeakMap object -> object id, out of the page's reach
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
    g_object_unref(v);
  p.values.clear();
}

void ClearNatives(Page& p) {
  for (auto& [id, w] : p.natives)
    g_object_unref(w);
  p.natives.clear();
}

void ClearContexts(Page& p) {
  for (auto& [id, c] : p.contexts) {
    g_object_unref(c.context);
    g_object_unref(c.frame);
  }
  p.contexts.clear();
  p.mainContext = 0;
  if (p.dataMap)
    g_object_unref(p.dataMap);
  p.dataMap = nullptr;
}

JSCContext* ContextFor(Page& p, uint32_t id) {
  if (id == 0)
    id = p.mainContext;
  auto it = p.contexts.find(id);
  return it == p.contexts.end() ? nullptr : it->second.context;
}

uint32_t Keep(Page& p, JSCValue* v) {
  uint32_t serial = p.nextSerial++;
  if (p.nextSerial == 0)
    p.nextSerial = 1;
  p.values[serial] = JSC_VALUE(g_object_ref(v));
  return serial;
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
    char* s = jsc_value_to_string(v);
    w.U8(kStringRef).U32(Keep(p, v)).Str(s ? s : "");
    g_free(s);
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
    case kText: {
      std::string s = r.Str();
      GBytes* bytes = g_bytes_new(s.data(), s.size());
      JSCValue* v = jsc_value_new_string_from_bytes(ctx, bytes);
      g_bytes_unref(bytes);
      return v;
    }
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
        return JSC_VALUE(g_object_ref(it->second));
      break;
    }
    default:
      break;
  }
  return jsc_value_new_undefined(ctx);
}

void FlushFinalized(Page* only);
void Serve(Page& p, Frame& f);

// Sends a request to the host and serves the host's requests until its reply.
bool Call(Page& p, const std::string& frame, Reader& reply) {
  FlushFinalized(&p);
  if (p.fd < 0)
    return false;
  const uint32_t id = p.nextRequestId++;
  std::string data = frame;
  SetFrameId(data, id);
  if (!WriteAll(p.fd, data))
    return false;
  for (;;) {
    auto kept = p.earlyReplies.find(id);
    if (kept != p.earlyReplies.end()) {
      reply = std::move(kept->second);
      p.earlyReplies.erase(kept);
      return true;
    }
    Frame f;
    if (!ReadFrame(p.fd, f)) {
      p.fd = -1;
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

void PutCaller(Page& p, Writer& w, uint32_t contextId) {
  auto it = p.contexts.find(contextId);
  WebKitFrame* frame = it == p.contexts.end() ? nullptr : it->second.frame;
  w.U32(contextId).Str(FrameUri(frame)).U8(frame && webkit_frame_is_main_frame(frame) ? 1 : 0);
}

// A page-initiated call: values kept while it runs are released when the
// outermost one returns, so the page's objects can be collected again.
JSCValue* PageCall(Page& p, Writer& w, JSCContext* ctx) {
  uint32_t mark = p.nextSerial;
  ++p.depth;
  Reader reply;
  JSCValue* result = nullptr;
  if (Call(p, w.Finish(), reply))
    result = GetValue(p, reply, ctx);
  if (--p.depth == 0) {
    for (auto it = p.values.begin(); it != p.values.end();) {
      if (it->first >= mark) {
        g_object_unref(it->second);
        it = p.values.erase(it);
      } else {
        ++it;
      }
    }
  }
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
    WriteAll(page->fd, w.Finish());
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

JSCValue* DataMap(Page& p, JSCContext* ctx) {
  if (!p.dataMap)
    p.dataMap = jsc_context_evaluate(ctx, "new WeakMap()", -1);
  return p.dataMap;
}

JSCValue* Lookup(Page& p, Reader& r, JSCContext* ctx) {
  return GetValue(p, r, ctx);
}

void ClearException(JSCContext* ctx) {
  if (jsc_context_get_exception(ctx))
    jsc_context_clear_exception(ctx);
}

// Serves one request of the host.
void Serve(Page& p, Frame& f) {
  Reader& r = f.body;
  uint32_t contextId = r.U32();
  JSCContext* ctx = ContextFor(p, contextId);
  Writer w(kReply, f.op, f.id);
  if (!ctx) {
    // No document: every answer is the zero value.
    if (f.op == kToString)
      w.Str("");
    else if (f.op == kToNumber)
      w.F64(0);
    else if (f.op == kToBoolean || f.op == kSet || f.op == kSetAt || f.op == kSetGlobal)
      w.U8(0);
    else if (f.op == kLength || f.op == kGetData)
      w.U32(0);
    else
      w.U8(kUndefined);
    WriteAll(p.fd, w.Finish());
    return;
  }
  JSCValue* result = nullptr;
  bool valueReply = true;
  switch (f.op) {
    case kGet: {
      JSCValue* o = Lookup(p, r, ctx);
      std::string name = r.Str();
      if (jsc_value_is_object(o))
        result = jsc_value_object_get_property(o, name.c_str());
      g_object_unref(o);
      break;
    }
    case kSet: {
      JSCValue* o = Lookup(p, r, ctx);
      std::string name = r.Str();
      JSCValue* v = GetValue(p, r, ctx);
      if (jsc_value_is_object(o))
        jsc_value_object_set_property(o, name.c_str(), v);
      g_object_unref(v);
      g_object_unref(o);
      valueReply = false;
      w.U8(1);
      break;
    }
    case kGetAt: {
      JSCValue* o = Lookup(p, r, ctx);
      int32_t index = r.I32();
      if (jsc_value_is_object(o) && index >= 0)
        result = jsc_value_object_get_property_at_index(o, static_cast<guint>(index));
      g_object_unref(o);
      break;
    }
    case kSetAt: {
      JSCValue* o = Lookup(p, r, ctx);
      int32_t index = r.I32();
      JSCValue* v = GetValue(p, r, ctx);
      if (jsc_value_is_object(o) && index >= 0)
        jsc_value_object_set_property_at_index(o, static_cast<guint>(index), v);
      g_object_unref(v);
      g_object_unref(o);
      valueReply = false;
      w.U8(1);
      break;
    }
    case kLength: {
      JSCValue* o = Lookup(p, r, ctx);
      int32_t n = 0;
      if (jsc_value_is_object(o) || jsc_value_is_string(o)) {
        JSCValue* len =
            jsc_value_is_string(o) ? nullptr : jsc_value_object_get_property(o, "length");
        if (len) {
          n = jsc_value_to_int32(len);
          g_object_unref(len);
        } else {
          GBytes* bytes = jsc_value_to_string_as_bytes(o);
          gsize size = 0;
          const char* s = static_cast<const char*>(g_bytes_get_data(bytes, &size));
          glong units = 0;
          gunichar2* u16 =
              g_utf8_to_utf16(s ? s : "", static_cast<glong>(size), nullptr, &units, nullptr);
          g_free(u16);
          n = static_cast<int32_t>(units);
          g_bytes_unref(bytes);
        }
      }
      g_object_unref(o);
      valueReply = false;
      w.I32(n);
      break;
    }
    case kSetLength: {
      JSCValue* o = Lookup(p, r, ctx);
      int32_t n = r.I32();
      if (jsc_value_is_array(o) && n >= 0) {
        JSCValue* len = jsc_value_new_number(ctx, n);
        jsc_value_object_set_property(o, "length", len);
        g_object_unref(len);
      }
      g_object_unref(o);
      valueReply = false;
      w.U8(1);
      break;
    }
    case kToString: {
      JSCValue* o = Lookup(p, r, ctx);
      char* s = jsc_value_to_string(o);
      valueReply = false;
      w.Str(s ? s : "");
      g_free(s);
      g_object_unref(o);
      break;
    }
    case kToNumber: {
      JSCValue* o = Lookup(p, r, ctx);
      valueReply = false;
      w.F64(jsc_value_to_double(o));
      g_object_unref(o);
      break;
    }
    case kToBoolean: {
      JSCValue* o = Lookup(p, r, ctx);
      valueReply = false;
      w.U8(jsc_value_to_boolean(o) ? 1 : 0);
      g_object_unref(o);
      break;
    }
    case kMakeValue:
      result = GetValue(p, r, ctx);
      break;
    case kEmptyObject:
      result = jsc_value_new_object(ctx, nullptr, nullptr);
      break;
    case kEmptyArray:
      result = jsc_value_new_array(ctx, G_TYPE_NONE);
      break;
    case kNativeObject: {
      uint32_t objectId = r.U32();
      uint8_t isFunction = r.U8();
      auto* n = new NativeInstance{&p, objectId, contextId == 0 ? p.mainContext : contextId};
      if (isFunction) {
        result = jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(OnNativeCall), n,
                                                 OnNativeDestroyed, JSC_TYPE_VALUE);
      } else {
        result = jsc_value_new_object(ctx, n, NativeClass(ctx));
      }
      JSCValue* map = DataMap(p, ctx);
      JSCValue* id = jsc_value_new_number(ctx, objectId);
      JSCValue* ignored = jsc_value_object_invoke_method(map, "set", JSC_TYPE_VALUE, result,
                                                         JSC_TYPE_VALUE, id, G_TYPE_NONE);
      if (ignored)
        g_object_unref(ignored);
      g_object_unref(id);
      auto old = p.natives.find(objectId);
      if (old != p.natives.end())
        g_object_unref(old->second);
      p.natives[objectId] = jsc_weak_value_new(result);
      break;
    }
    case kGetData: {
      JSCValue* o = Lookup(p, r, ctx);
      uint32_t id = 0;
      if (jsc_value_is_object(o)) {
        JSCValue* v =
            jsc_value_object_invoke_method(DataMap(p, ctx), "get", JSC_TYPE_VALUE, o, G_TYPE_NONE);
        if (v && jsc_value_is_number(v))
          id = static_cast<uint32_t>(jsc_value_to_double(v));
        if (v)
          g_object_unref(v);
      }
      g_object_unref(o);
      valueReply = false;
      w.U32(id);
      break;
    }
    case kGlobalObject:
      result = jsc_context_get_global_object(ctx);
      break;
    case kGetGlobal: {
      std::string name = r.Str();
      result = jsc_context_get_value(ctx, name.c_str());
      break;
    }
    case kSetGlobal: {
      std::string name = r.Str();
      JSCValue* v = GetValue(p, r, ctx);
      jsc_context_set_value(ctx, name.c_str(), v);
      g_object_unref(v);
      valueReply = false;
      w.U8(1);
      break;
    }
    case kEval: {
      std::string script = r.Str();
      result = jsc_context_evaluate(ctx, script.data(), static_cast<gssize>(script.size()));
      break;
    }
    case kCall: {
      JSCValue* fn = Lookup(p, r, ctx);
      JSCValue* self = GetValue(p, r, ctx);
      uint32_t argc = r.U32();
      std::vector<JSCValue*> args;
      for (uint32_t i = 0; i < argc && !r.Bad(); ++i)
        args.push_back(GetValue(p, r, ctx));
      if (jsc_value_is_function(fn)) {
        if (jsc_value_is_object(self)) {
          JSCValue* reflect = jsc_context_get_value(ctx, "Reflect");
          JSCValue* list = jsc_value_new_array(ctx, G_TYPE_NONE);
          for (guint i = 0; i < args.size(); ++i)
            jsc_value_object_set_property_at_index(list, i, args[i]);
          result =
              jsc_value_object_invoke_method(reflect, "apply", JSC_TYPE_VALUE, fn, JSC_TYPE_VALUE,
                                             self, JSC_TYPE_VALUE, list, G_TYPE_NONE);
          g_object_unref(list);
          g_object_unref(reflect);
        } else {
          result = jsc_value_function_callv(fn, static_cast<guint>(args.size()), args.data());
        }
      }
      for (JSCValue* a : args)
        g_object_unref(a);
      g_object_unref(self);
      g_object_unref(fn);
      break;
    }
    case kCollect: {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      auto it = p.contexts.find(p.mainContext);
      if (it != p.contexts.end())
        JSGarbageCollect(webkit_frame_get_javascript_global_context(it->second.frame));
      G_GNUC_END_IGNORE_DEPRECATIONS
      valueReply = false;
      w.U8(1);
      break;
    }
    default:
      w.U8(kUndefined);
      valueReply = false;
      break;
  }
  ClearException(ctx);
  if (valueReply)
    PutValue(p, w, result);
  if (result)
    g_object_unref(result);
  WriteAll(p.fd, w.Finish());
}

gboolean OnReadable(gint, GIOCondition cond, gpointer data) {
  auto* p = static_cast<Page*>(data);
  Frame f;
  if ((cond & (G_IO_HUP | G_IO_ERR)) && !(cond & G_IO_IN)) {
    p->watch = 0;
    return G_SOURCE_REMOVE;
  }
  if (!ReadFrame(p->fd, f)) {
    p->watch = 0;
    close(p->fd);
    p->fd = -1;
    return G_SOURCE_REMOVE;
  }
  if (f.kind == kRequest)
    Serve(*p, f);
  else if (f.kind == kReply)
    p->earlyReplies[f.id] = std::move(f.body);
  return G_SOURCE_CONTINUE;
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
  if (isMain) {
    ClearValues(*p);
    ClearNatives(*p);
    ClearContexts(*p);
  }
  uint32_t id = p->nextContext++;
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  p->contexts[id] = FrameContext{ctx, WEBKIT_FRAME(g_object_ref(frame))};
  if (isMain)
    p->mainContext = id;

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
  WriteAll(p->fd, w.Finish());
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
  WriteAll(p->fd, w.Finish());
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
  if (p->watch)
    g_source_remove(p->watch);
  ClearValues(*p);
  ClearNatives(*p);
  ClearContexts(*p);
  if (p->fd >= 0)
    close(p->fd);
  p->fd = -1;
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
