// Script values and the synchronous bridge to the pages (host side).
//
// A jsValue holds primitives inline; page strings and objects are handles
//   bit 63 | kind (2 bits) | view id (13 bits) | document generation (16 bits) | serial (32 bits)
// into the page's table in the web process. A handle of another view or of a
// document that has gone is treated as undefined.
#include <poll.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engines/web/src/internal.h"

namespace wke {
namespace {

using namespace wire;

// Values with bit 63 set are page handles laid out as described above. Values with it clear are
// inline: bits 60 to 62 hold an InlineTag and the low 60 bits the payload. An all-zero value is
// therefore undefined, which is what failed calls return.
constexpr uint64_t kHandleBit = 1ull << 63;
// The two kind bits sit at 61 and 62, just under the handle bit. jsTypeOf and jsIsObject tell
// strings from objects, arrays and functions by these bits alone, without asking the page.
enum HandleKind : uint64_t { kObject = 0, kArray = 1, kFunction = 2, kString = 3 };
enum InlineTag : uint64_t {
  kTagUndefined = 0,
  kTagNull = 1,
  kTagBool = 2,
  kTagInt = 3,
  kTagDouble = 4,
  kTagBoxed = 5
};
// Inline payloads keep 60 bits, so the tag's three bits fit above them.
constexpr uint64_t kPayloadMask = (1ull << 60) - 1;

// A host function offered to every page. Its position in g_bindings is the index that
// ServeDocument sends to the page and that kCallBound requests name. An entry is replaced in
// place, never removed, so indexes stay stable.
struct Binding {
  std::string name;
  uint8_t kind;
  jsNativeFunction fn;
  unsigned argCount;
};
std::vector<Binding> g_bindings;

// Holds a double that cannot be stored inline. The serial is stored with the value so that a
// reused slot is noticed: a lookup whose serial differs yields NaN.
struct Boxed {
  uint64_t serial = 0;
  double value = 0;
};
// Serial s lives in slot s % 65536. Boxing 65536 more values overwrites it, after which the older
// value reads back as NaN.
constexpr size_t kBoxedSlots = 1 << 16;
Boxed g_boxed[kBoxedSlots];
uint64_t g_boxedNext = 1;

// Backing storage for jsToTempString and jsToTempStringW. Each call overwrites it, so a returned
// pointer only lasts until the next call.
std::string g_tempString;
std::u16string g_tempWide;

bool IsHandle(jsValue v) {
  return (v & kHandleBit) != 0;
}
uint64_t Tag(jsValue v) {
  return (v >> 60) & 7;
}
HandleKind KindOf(jsValue v) {
  return static_cast<HandleKind>((v >> 61) & 3);
}
uint16_t ViewIdOf(jsValue v) {
  return static_cast<uint16_t>((v >> 48) & 0x1FFF);
}
uint16_t GenerationOf(jsValue v) {
  return static_cast<uint16_t>((v >> 32) & 0xFFFF);
}
uint32_t SerialOf(jsValue v) {
  return static_cast<uint32_t>(v);
}

// The view id is cut to 13 bits and the serial fills the low 32 bits, matching the fields read
// back by ViewIdOf, GenerationOf and SerialOf.
jsValue MakeHandle(HandleKind kind, wkeWebView view, uint16_t generation, uint32_t serial) {
  return kHandleBit | (static_cast<uint64_t>(kind) << 61) |
         (static_cast<uint64_t>(view->id & 0x1FFF) << 48) |
         (static_cast<uint64_t>(generation) << 32) | serial;
}

// Masking keeps a wide payload from spilling into the tag bits.
jsValue MakeInline(InlineTag tag, uint64_t payload) {
  return (static_cast<uint64_t>(tag) << 60) | (payload & kPayloadMask);
}

// Whole numbers that fit in int32 are stored as kTagInt, for example 3.0 as payload 3 and -1.0 as
// payload 0xFFFFFFFF. Negative zero is kept out of this case so that its sign survives.
jsValue FromDouble(double d) {
  if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::floor(d) && !(d == 0 && std::signbit(d)))
    return MakeInline(kTagInt, static_cast<uint32_t>(static_cast<int32_t>(d)));
  // A double whose lowest 4 bits are zero keeps its bits exactly when shifted right by 4. For
  // example, 0.5 is 0x3FE0000000000000 and becomes kTagDouble. So is -0.0, which is
  // 0x8000000000000000.
  uint64_t bits = std::bit_cast<uint64_t>(d);
  if ((bits & 0xF) == 0)
    return MakeInline(kTagDouble, bits >> 4);
  // Other doubles, such as 0.1 (bits ending in 0xA), are boxed under a fresh serial.
  uint64_t serial = g_boxedNext++ & kPayloadMask;
  g_boxed[serial % kBoxedSlots] = Boxed{serial, d};
  return MakeInline(kTagBoxed, serial);
}

// Decodes any inline value as a number: false is 0, true is 1 and null is 0. Undefined and unknown
// tags give NaN.
double InlineDouble(jsValue v) {
  switch (Tag(v)) {
    case kTagBool:
      return static_cast<double>(v & 1);
    case kTagInt:
      // The int payload is the low 32 bits of the value, reinterpreted as signed: 0xFFFFFFFF reads
      // as -1.
      return static_cast<int32_t>(static_cast<uint32_t>(v));
    case kTagDouble:
      // Undoes FromDouble's shift; the 4 dropped bits were zero.
      return std::bit_cast<double>((v & kPayloadMask) << 4);
    case kTagBoxed: {
      const Boxed& b = g_boxed[(v & kPayloadMask) % kBoxedSlots];
      return b.serial == (v & kPayloadMask) ? b.value : std::nan("");
    }
    case kTagNull:
      return 0;
    default:
      return std::nan("");
  }
}

// ECMAScript ToInt32.
int32_t ToInt32(double d) {
  // NaN and the infinities become 0.
  if (!std::isfinite(d))
    return 0;
  // The value is truncated, then reduced modulo 2^32 into [0, 2^32). For example, 4294967297.0
  // gives 1. Also -1.0 gives fmod -1, plus 2^32 is 4294967295, which reads as -1. And 2147483648.0
  // reads as -2147483648.
  double t = std::trunc(d);
  double m = std::fmod(t, 4294967296.0);
  if (m < 0)
    m += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(m));
}

// Spells NaN and the infinities as script does. Other values use the shortest to_chars form that
// round-trips, for example 0.1 gives "0.1".
std::string NumberText(double d) {
  if (std::isnan(d))
    return "NaN";
  if (std::isinf(d))
    return d > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// Where an execution state's operations go. The view is held for as long as
// the target lives: a page may destroy its own view while it serves the call.
struct Target {
  // Null when Resolve refuses the state, which makes the target test false.
  wkeWebView view = nullptr;
  std::shared_ptr<Channel> channel;
  uint32_t contextId = 0;
  // Keeps the view held for the target's lifetime; see the comment above.
  BusyScope hold;
  Target() = default;
  Target(wkeWebView v, std::shared_ptr<Channel> c, uint32_t context)
      : view(v), channel(std::move(c)), contextId(context), hold(v) {}
  // A target is usable only with a view, a channel and an open socket. A closed channel has fd -1,
  // so calls on it fail here before sending.
  explicit operator bool() const { return view && channel && channel->fd >= 0; }
  // The view was destroyed during the call: its answers are of no use.
  bool Gone() const { return !view || view->destroyed; }
};

// A state is refused when its view is gone or is showing a script dialog. A state without its own
// channel uses the view's current document channel.
Target Resolve(jsExecState es) {
  if (!es || !es->view || es->view->destroyed || es->view->inScriptDialog)
    return Target();
  return Target(es->view, es->channel ? es->channel : es->view->current, es->contextId);
}

// A handle is accepted only if both its view id and its generation match the target. Handles from
// an earlier document, whose generation has since advanced in ServeDocument, fail this test.
bool Belongs(const Target& t, jsValue v) {
  return IsHandle(v) && ViewIdOf(v) == t.view->id && GenerationOf(v) == t.channel->generation;
}

// Inline values are written as their wire tag. All three numeric forms travel as one 64-bit
// double.
void PutValue(const Target& t, Writer& w, jsValue v) {
  if (!IsHandle(v)) {
    switch (Tag(v)) {
      case kTagNull:
        w.U8(kNull);
        return;
      case kTagBool:
        w.U8((v & 1) ? kTrue : kFalse);
        return;
      case kTagInt:
      case kTagDouble:
      case kTagBoxed:
        w.U8(kNumber).F64(InlineDouble(v));
        return;
      default:
        w.U8(kUndefined);
        return;
    }
  }
  // A foreign or stale handle travels as undefined, so the page never sees a serial from another
  // table.
  if (!t || !Belongs(t, v)) {
    w.U8(kUndefined);
    return;
  }
  // The array is indexed by HandleKind, so the order must match that enum's values.
  static const ValueTag tags[] = {kObjectRef, kArrayRef, kFunctionRef, kStringRef};
  w.U8(tags[KindOf(v)]).U32(SerialOf(v));
}

// The cache of string texts is dropped whole once it passes 4096 entries. Later lookups of dropped
// strings fall back to asking the page.
void Remember(wkeWebView view, uint32_t serial, std::string text) {
  if (view->strings.size() > 4096)
    view->strings.clear();
  view->strings[serial] = std::move(text);
}

// Handles are built with the view and generation of the channel the reply came on. String replies
// carry their text, which is cached so ValueText and jsGetLength can answer locally.
jsValue GetValue(wkeWebView view, uint16_t generation, Reader& r) {
  uint8_t tag = r.U8();
  switch (tag) {
    case kNull:
      return MakeInline(kTagNull, 0);
    case kFalse:
      return MakeInline(kTagBool, 0);
    case kTrue:
      return MakeInline(kTagBool, 1);
    case kNumber:
      return FromDouble(r.F64());
    case kStringRef: {
      uint32_t serial = r.U32();
      Remember(view, serial, r.Str());
      return MakeHandle(kString, view, generation, serial);
    }
    case kObjectRef:
      return MakeHandle(kObject, view, generation, r.U32());
    case kArrayRef:
      return MakeHandle(kArray, view, generation, r.U32());
    case kFunctionRef:
      return MakeHandle(kFunction, view, generation, r.U32());
    default:
      // An unknown tag decodes as undefined.
      return 0;
  }
}

void ServePage(const std::shared_ptr<Channel>& channel, Frame& f);
void HandleNotify(const std::shared_ptr<Channel>& channel, Frame& f);

void CloseChannel(const std::shared_ptr<Channel>& channel) {
  channel->Close();
}

// How long a page may stay silent while the host waits for its answer. Time the
// host spends serving the page's own requests (modal windows included) does not
// count: every frame from the page starts the wait again.
constexpr int kPageAnswerMs = 5000;

// Waits until fd is ready for `events` (or has an error or end of stream,
// which the next read or write tells); false when the page stayed silent.
bool WaitReady(int fd, short events, int timeoutMs) {
  // The deadline is fixed before the loop, so a wait interrupted by a signal resumes with only the
  // time left. The remainder is clamped at 0, so a late retry polls once without blocking.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (n > 0)
      return true;
    // A timeout and any poll error other than EINTR both report silence.
    if (n == 0 || errno != EINTR)
      return false;
  }
}

enum class SendResult { kSent, kBroken, kStalled };

// Writes a whole frame without blocking for longer than a page may stay silent
// (a page that stops reading would otherwise hold the host in the write).
SendResult SendFrame(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a signal. MSG_DONTWAIT lets
    // a full socket buffer be handed to WaitReady with a time limit.
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      off += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(fd, POLLOUT, kPageAnswerMs))
        return SendResult::kStalled;
    } else if (!(n < 0 && errno == EINTR)) {
      return SendResult::kBroken;
    }
  }
  return SendResult::kSent;
}

// Takes ownership of the heap-allocated id made in PageUnresponsive. The view is looked up again
// by id because it may have been destroyed before this source runs.
gboolean TerminateUnresponsive(gpointer data) {
  auto* viewId = static_cast<uint16_t*>(data);
  wkeWebView view = ViewById(*viewId);
  delete viewId;
  if (view && !view->destroyed && view->web)
    webkit_web_view_terminate_web_process(view->web);
  return G_SOURCE_REMOVE;
}

// A page that does not answer in time: the call fails, the channel closes so
// later calls fail at once, and the web process is ended from the main loop,
// which reports the page as a failed load (the host shows its error page).
// The ending runs at the default priority, not as idle work: a loop that never
// goes idle (repaints that outlast their period on a loaded machine) would
// otherwise keep the page from ever being ended.
void PageUnresponsive(const std::shared_ptr<Channel>& channel) {
  // The channel is closed first, so nested and later HostCalls on it stop at their fd check.
  CloseChannel(channel);
  if (wkeWebView view = channel->view; view && !view->destroyed)
    g_idle_add_full(G_PRIORITY_DEFAULT, TerminateUnresponsive, new uint16_t(view->id), nullptr);
}

// A stalled send ends the web process. Any other failure only closes the channel. In both cases
// the caller sees false.
bool Send(const std::shared_ptr<Channel>& channel, const std::string& data) {
  if (channel->fd < 0)
    return false;
  switch (SendFrame(channel->fd, data)) {
    case SendResult::kSent:
      return true;
    case SendResult::kStalled:
      PageUnresponsive(channel);
      return false;
    case SendResult::kBroken:
      break;
  }
  CloseChannel(channel);
  return false;
}

// Sends a request to the page and serves the page's requests until its reply.
bool HostCall(const std::shared_ptr<Channel>& channel, const std::string& frame, Reader& reply) {
  if (channel->fd < 0)
    return false;
  // Each call gets a fresh id. Replies are matched by id because nested calls made while serving
  // the page may be answered out of order.
  const uint32_t id = channel->nextRequestId++;
  std::string data = frame;
  SetFrameId(data, id);
  if (!Send(channel, data))
    return false;
  // The waiting count stays raised for as long as this call is still waiting for its reply,
  // including while it serves nested requests.
  ++channel->waiting;
  bool ok = false;
  for (;;) {
    // A nested HostCall may already have read and saved this call's reply.
    auto kept = channel->earlyReplies.find(id);
    if (kept != channel->earlyReplies.end()) {
      reply = std::move(kept->second);
      channel->earlyReplies.erase(kept);
      ok = true;
      break;
    }
    if (channel->fd < 0)
      break;  // closed while a nested request was served
    if (!WaitReady(channel->fd, POLLIN, kPageAnswerMs)) {
      PageUnresponsive(channel);
      break;
    }
    Frame f;
    if (!ReadFrame(channel->fd, f)) {
      CloseChannel(channel);
      break;
    }
    // A reply for another id belongs to a wait further out and is kept in earlyReplies for it.
    if (f.kind == kReply) {
      if (f.id == id) {
        reply = std::move(f.body);
        ok = true;
        break;
      }
      channel->earlyReplies[f.id] = std::move(f.body);
    } else if (f.kind == kRequest) {
      // The page's own requests are served here, which can run host callbacks and start nested
      // HostCalls on the same channel.
      ServePage(channel, f);
    } else {
      HandleNotify(channel, f);
    }
  }
  --channel->waiting;
  return ok;
}

// Every request says whether the host makes it while it serves a call of the
// page: the page lets the values it makes for such a request go when its
// outermost call returns. Any other request (work the host queued, arriving
// while the page runs or waits in a call of its own) keeps its values for as
// long as the document lives, as one made while the page is idle.
Writer Request(HostOp op, const Target& t) {
  // The request starts with the context id and then a flag that is 1 while a ServingScope is open
  // on the channel.
  Writer w(kRequest, op);
  w.U32(t.contextId).U8(t.channel->servingPage > 0 ? 1 : 0);
  return w;
}

// When the call fails or the view was destroyed during it, the result is undefined, and the reply
// is not decoded.
jsValue CallForValue(const Target& t, Writer& w) {
  Reader reply;
  if (!HostCall(t.channel, w.Finish(), reply) || t.Gone())
    return 0;
  return GetValue(t.view, t.channel->generation, reply);
}

// An empty string means the call failed.
std::string ToStringRemote(const Target& t, jsValue v) {
  Writer w = Request(kToString, t);
  PutValue(t, w, v);
  Reader reply;
  if (!HostCall(t.channel, w.Finish(), reply) || t.Gone())
    return {};
  return reply.Str();
}

// Inline values are spelled locally. Ints use to_string, and doubles go through NumberText.
std::string ValueText(jsExecState es, jsValue v) {
  if (!IsHandle(v)) {
    switch (Tag(v)) {
      case kTagUndefined:
        return "undefined";
      case kTagNull:
        return "null";
      case kTagBool:
        return (v & 1) ? "true" : "false";
      case kTagInt:
        return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(v)));
      default:
        return NumberText(InlineDouble(v));
    }
  }
  // A foreign or stale handle, or an unusable state, yields an empty string.
  Target t = Resolve(es);
  if (!t || !Belongs(t, v))
    return {};
  // Cached string text avoids a round trip. Objects, and strings evicted from the cache, ask the
  // page.
  if (KindOf(v) == kString) {
    auto it = t.view->strings.find(SerialOf(v));
    if (it != t.view->strings.end())
      return it->second;
  }
  return ToStringRemote(t, v);
}

// Inline values convert without the page. Undefined gives NaN, null gives 0, and booleans give 0
// or 1.
double ValueNumber(jsExecState es, jsValue v) {
  if (!IsHandle(v))
    return Tag(v) == kTagUndefined ? std::nan("") : InlineDouble(v);
  Target t = Resolve(es);
  if (!t || !Belongs(t, v))
    return std::nan("");
  Writer w = Request(kToNumber, t);
  PutValue(t, w, v);
  Reader reply;
  if (!HostCall(t.channel, w.Finish(), reply) || t.Gone())
    return std::nan("");
  return reply.F64();
}

// Null when the id is not registered with this view.
jsNativeDescriptor* NativeOf(wkeWebView view, uint32_t id) {
  auto it = view->natives.find(id);
  return it == view->natives.end() ? nullptr : it->second;
}

// Reading stops early if the reader goes bad, so a truncated frame yields fewer arguments, not
// garbage ones.
void ReadArgs(jsExecStateImpl& es, Reader& r, uint16_t generation) {
  uint32_t n = r.U32();
  for (uint32_t i = 0; i < n && !r.Bad(); ++i)
    es.args.push_back(GetValue(es.view, generation, r));
}

// The fields are read in wire order. Only states built here get fromPage, which wkeGetCallerInfo
// checks.
void ReadCaller(jsExecStateImpl& es, Reader& r) {
  es.contextId = r.U32();
  es.callerUrl = r.Str();
  es.isMainFrame = r.U8() != 0;
  es.fromPage = true;
}

void Reply(const std::shared_ptr<Channel>& channel, Writer& w) {
  Send(channel, w.Finish());
}

// Every announcement is answered. Only a main-frame announcement for a live view starts a new
// document.
void ServeDocument(const std::shared_ptr<Channel>& channel, Reader& r, uint32_t requestId) {
  wkeWebView view = channel->view;
  bool isMain = r.U8() != 0;
  std::string url = r.Str();
  r.U32();  // the frame's context id
  if (isMain && view && !view->destroyed) {
    // Cached strings and native records of the old document are dropped before the generation
    // moves on.
    DropDocument(view);
    // The generation wraps from 65535 past 0 straight to 1, so it never becomes 0 here.
    if (++view->generation == 0)
      view->generation = 1;
    channel->generation = view->generation;
    // The announcing channel becomes the one that states without a channel of their own resolve
    // to.
    view->current = channel;
    if (view->cb.url) {
      BusyScope busy(view);
      wkeStringImpl s;
      s.Set(url);
      view->cb.url(view, view->cb.urlParam, &s);
    }
  }
  // The reply lists every binding as kind, index and name. A page therefore learns of the bindings
  // that exist when its document is announced.
  Writer w(kReply, kDocument, requestId);
  w.U32(static_cast<uint32_t>(g_bindings.size()));
  for (size_t i = 0; i < g_bindings.size(); ++i)
    w.U8(g_bindings[i].kind).U32(static_cast<uint32_t>(i)).Str(g_bindings[i].name);
  Reply(channel, w);
}

// The host serves a request of the page: what it asks of the page meanwhile
// is made for that request.
struct ServingScope {
  Channel& c;
  // Raises servingPage for the lifetime of the scope, which Request reports to the page.
  explicit ServingScope(Channel& channel) : c(channel) { ++c.servingPage; }
  ~ServingScope() { --c.servingPage; }
  ServingScope(const ServingScope&) = delete;
  ServingScope& operator=(const ServingScope&) = delete;
};

// An alert, confirm or prompt of a page that is answering a host request: the
// host waits on this channel, so WebKit's own dialog request could not reach it
// until the host's wait had failed. Answered by the same handlers; the page
// serves the host's requests while it waits, so the handlers may call into it.
void ServeDialog(const std::shared_ptr<Channel>& channel, Reader& r, uint32_t requestId) {
  // The fields are read in order before r.Bad is checked, so a short frame still gets a reply,
  // with the default answer.
  const uint8_t kind = r.U8();
  const std::string message = r.Str();
  const std::string defaultText = r.Str();
  ScriptDialogAnswer answer;
  wkeWebView view = channel->view;
  // Kinds beyond kPrompt, or a gone view, are answered with a default-constructed answer.
  if (!r.Bad() && kind <= kPrompt && view && !view->destroyed) {
    ServingScope serving(*channel);
    answer = AnswerScriptDialog(view, static_cast<DialogKind>(kind), message, defaultText);
  }
  Writer w(kReply, kDialog, requestId);
  w.U8(answer.confirmed ? 1 : 0).U8(answer.hasText ? 1 : 0).Str(answer.text);
  Reply(channel, w);
}

// Every request gets exactly one reply, even when the view is gone or the op is unknown. Document
// and dialog requests use their own reply formats.
void ServePage(const std::shared_ptr<Channel>& channel, Frame& f) {
  Reader& r = f.body;
  wkeWebView view = channel->view;
  if (f.op == kDocument) {
    ServeDocument(channel, r, f.id);
    return;
  }
  if (f.op == kDialog) {
    ServeDialog(channel, r, f.id);
    return;
  }
  Writer w(kReply, f.op, f.id);
  jsValue result = 0;
  bool handled = false;
  if (view && !view->destroyed) {
    BusyScope busy(view);
    jsExecStateImpl es;
    es.view = view;
    es.channel = channel;
    // The generation is read before any callback runs, so handles made for this request match the
    // document that sent it.
    uint16_t gen = channel->generation;
    // Opened after the state is built and kept until the result is written, so every host request
    // made by a callback is marked as made for this call.
    ServingScope serving(*channel);
    switch (f.op) {
      case kCallBound: {
        uint32_t index = r.U32();
        ReadCaller(es, r);
        ReadArgs(es, r, gen);
        // A page naming an index outside the table gets undefined.
        if (index < g_bindings.size() && g_bindings[index].fn)
          result = g_bindings[index].fn(&es);
        break;
      }
      case kNativeGet: {
        uint32_t id = r.U32();
        ReadCaller(es, r);
        std::string name = r.Str();
        jsNativeDescriptor* d = NativeOf(view, id);
        if (d && d->propertyGet)
          result = d->propertyGet(&es, MakeHandle(kObject, view, gen, id | kNativeSerialBit),
                                  name.c_str());
        break;
      }
      case kNativeSet: {
        uint32_t id = r.U32();
        ReadCaller(es, r);
        std::string name = r.Str();
        jsValue value = GetValue(view, gen, r);
        jsNativeDescriptor* d = NativeOf(view, id);
        if (d && d->propertySet)
          handled = d->propertySet(&es, MakeHandle(kObject, view, gen, id | kNativeSerialBit),
                                   name.c_str(), value) != 0;
        // The page learns whether the setter took the assignment as a boolean.
        result = MakeInline(kTagBool, handled ? 1 : 0);
        break;
      }
      case kNativeCall: {
        uint32_t id = r.U32();
        ReadCaller(es, r);
        ReadArgs(es, r, gen);
        jsNativeDescriptor* d = NativeOf(view, id);
        if (d && d->callAsFunction)
          result = d->callAsFunction(&es, MakeHandle(kFunction, view, gen, id | kNativeSerialBit),
                                     es.args.data(), static_cast<int>(es.args.size()));
        break;
      }
      default:
        break;
    }
    // The result is written with the request's context id. A handle from another view or document
    // goes back as undefined.
    Target t(view, channel, es.contextId);
    PutValue(t, w, result);
  } else {
    w.U8(kUndefined);
  }
  Reply(channel, w);
}

// Notifications get no reply. They are ignored once the view is gone.
void HandleNotify(const std::shared_ptr<Channel>& channel, Frame& f) {
  wkeWebView view = channel->view;
  if (!view || view->destroyed)
    return;
  Reader& r = f.body;
  switch (f.op) {
    case kFinalize: {
      uint32_t n = r.U32();
      // Each record is erased before its finalize runs, so a finalizer that reaches back into the
      // view no longer finds it.
      for (uint32_t i = 0; i < n && !r.Bad(); ++i) {
        auto it = view->natives.find(r.U32());
        if (it == view->natives.end())
          continue;
        jsNativeDescriptor* d = it->second;
        view->natives.erase(it);
        if (d && d->finalize)
          d->finalize(d);
      }
      break;
    }
    case kDocumentReady: {
      // Ready notices from channels other than the current document's are ignored.
      if (channel != view->current)
        break;
      std::string url = r.Str();
      view->documentReady = true;
      if (view->cb.ready) {
        BusyScope busy(view);
        wkeStringImpl s;
        s.Set(url);
        // The main-frame flag is read only when a callback is set. Nothing follows it in the
        // frame, so leaving it unread changes nothing else.
        wkeDocumentReadyInfo info{&s, r.U8() != 0};
        view->cb.ready(view, view->cb.readyParam, &info);
      }
      break;
    }
    case kConsole: {
      // The fields are read only when a console callback exists. They are read in wire order:
      // level, text, source, line.
      if (!view->cb.console)
        break;
      BusyScope busy(view);
      wkeConsoleMessage m{};
      m.level = static_cast<wkeConsoleLevel>(r.U32());
      wkeStringImpl text, source;
      text.Set(r.Str());
      source.Set(r.Str());
      m.message = &text;
      m.url = &source;
      m.lineNumber = r.U32();
      view->cb.console(view, view->cb.consoleParam, &m);
      break;
    }
    default:
      break;
  }
}

// The shared owner is found in view->channels, so the channel stays alive while it is served even
// if the view's list changes meanwhile. A channel no longer listed drops its watch.
gboolean OnChannelReadable(gint, GIOCondition cond, gpointer data) {
  auto* raw = static_cast<Channel*>(data);
  wkeWebView view = raw->view;
  std::shared_ptr<Channel> channel;
  for (auto& c : view->channels)
    if (c.get() == raw)
      channel = c;
  if (!channel)
    return G_SOURCE_REMOVE;
  Frame f;
  // A hang-up or error without readable data, or a frame that cannot be read, closes the channel.
  if (!(cond & G_IO_IN) || !ReadFrame(channel->fd, f)) {
    // The source is cleared first, so Close does not remove the source currently being dispatched;
    // returning G_SOURCE_REMOVE does that.
    channel->watch = 0;  // removed by returning
    channel->Close();
    return G_SOURCE_REMOVE;
  }
  if (f.kind == kRequest)
    ServePage(channel, f);
  else if (f.kind == kNotify)
    HandleNotify(channel, f);
  else  // an early reply for a wait further out (a modal loop runs inside it)
    channel->earlyReplies[f.id] = std::move(f.body);
  return G_SOURCE_CONTINUE;
}

// Sends a request with no operands and decodes the value in the reply.
jsValue Simple(jsExecState es, HostOp op) {
  Target t = Resolve(es);
  if (!t)
    return 0;
  Writer w = Request(op, t);
  return CallForValue(t, w);
}

jsValue MakeNative(jsExecState es, jsNativeDescriptor* data, bool isFunction) {
  Target t = Resolve(es);
  if (!t || !data)
    return 0;
  // Ids are process-wide and mask off kNativeSerialBit. An id that comes out 0 is skipped, so 0
  // can mean "none" in jsGetData replies.
  static uint32_t nextId = 1;
  uint32_t id = nextId++ & ~kNativeSerialBit;
  if (id == 0)
    id = nextId++;
  // The record is registered before the request, so page callbacks that run during the call can
  // already find it.
  t.view->natives[id] = data;
  Writer w = Request(kNativeObject, t);
  w.U32(id).U8(isFunction ? 1 : 0);
  jsValue v = CallForValue(t, w);
  // Anything but a handle in the reply means the page did not make the object.
  if (!IsHandle(v) && !t.Gone()) {
    // The page could not take it: the record is finalized now, not leaked.
    // (A view destroyed meanwhile finalizes it with the others when it goes.)
    auto it = t.view->natives.find(id);
    if (it != t.view->natives.end()) {
      t.view->natives.erase(it);
      if (data->finalize)
        data->finalize(data);
    }
    return 0;
  }
  return v;
}

}  // namespace

// Closing is idempotent: both the watch and the fd are reset, so later calls do nothing.
void Channel::Close() {
  if (watch)
    g_source_remove(watch);
  watch = 0;
  if (fd >= 0)
    close(fd);
  fd = -1;
}

void AttachChannel(wkeWebView view, int fd) {
  // Closed channels are pruned before the new one is added. The watch gets a raw pointer, which
  // stays valid while the channel is kept in this list.
  std::erase_if(view->channels, [](const std::shared_ptr<Channel>& c) { return c->fd < 0; });
  auto channel = std::make_shared<Channel>();
  channel->fd = fd;
  channel->view = view;
  // The watch also wakes on hang-up and error, so OnChannelReadable can close the channel.
  channel->watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 OnChannelReadable, channel.get());
  view->channels.push_back(channel);
}

// Each record is taken out of the map before its finalize runs, so a finalizer that calls back
// into the view sees a consistent map.
void DropDocument(wkeWebView view) {
  view->strings.clear();
  while (!view->natives.empty()) {
    auto it = view->natives.begin();
    jsNativeDescriptor* d = it->second;
    view->natives.erase(it);
    if (d && d->finalize)
      d->finalize(d);
  }
}

}  // namespace wke

using namespace wke;

extern "C" {

// Returns the view's own state with no channel and no context id, so its calls go to the current
// document.
jsExecState wkeGlobalExec(wkeWebView view) {
  if (!view || view->destroyed)
    return nullptr;
  view->global.view = view;
  return &view->global;
}

jsValue wkeRunJS(wkeWebView view, const char* script) {
  return jsEval(wkeGlobalExec(view), script);
}
jsValue wkeRunJSW(wkeWebView view, const wkeWChar* script) {
  return jsEval(wkeGlobalExec(view), ToUtf8(script).c_str());
}

// A failed evaluation gives undefined, which becomes NaN and then 0 through ToInt32.
int wkeGetContentWidth(wkeWebView view) {
  jsExecState es = wkeGlobalExec(view);
  return jsToInt(es,
                 jsEval(es, "document.documentElement ? document.documentElement.scrollWidth : 0"));
}
int wkeGetContentHeight(wkeWebView view) {
  jsExecState es = wkeGlobalExec(view);
  return jsToInt(
      es, jsEval(es, "document.documentElement ? document.documentElement.scrollHeight : 0"));
}

// The text is kept in the view, so the returned pointer stays valid until the next call for the
// same view. A non-string result gives an empty string.
const char* wkeGetCookie(wkeWebView view) {
  if (!view)
    return "";
  jsExecState es = wkeGlobalExec(view);
  jsValue v = jsEval(es, "document.cookie");
  view->cookie = jsIsString(v) ? ValueText(es, v) : std::string();
  return view->cookie.c_str();
}
// The wide copy is also kept in the view, with the same lifetime as the narrow one.
const wkeWChar* wkeGetCookieW(wkeWebView view) {
  if (!view)
    return u"";
  view->cookieWide = ToWide(wkeGetCookie(view));
  return view->cookieWide.c_str();
}

// Caller details exist only for states built from a page request in ReadCaller. Other states get
// an empty url and return 0.
wkeBool wkeGetCallerInfo(jsExecState es, wkeCallerInfo* info) {
  if (!info)
    return 0;
  if (!es || !es->fromPage) {
    info->url = "";
    info->isMainFrame = 0;
    return 0;
  }
  info->url = es->callerUrl.c_str();
  info->isMainFrame = es->isMainFrame ? 1 : 0;
  return 1;
}

// A binding with the same name and kind is updated in place, keeping its index. A null or empty
// name is ignored.
static void Bind(const char* name, uint8_t kind, jsNativeFunction fn, unsigned argCount) {
  if (!name || !*name)
    return;
  for (auto& b : g_bindings) {
    if (b.name == name && b.kind == kind) {
      b.fn = fn;
      b.argCount = argCount;
      return;
    }
  }
  g_bindings.push_back(Binding{name, kind, fn, argCount});
}

void jsBindFunction(const char* name, jsNativeFunction fn, unsigned argCount) {
  Bind(name, kBindFunction, fn, argCount);
}
void jsBindGetter(const char* name, jsNativeFunction fn) {
  Bind(name, kBindGetter, fn, 0);
}
void jsBindSetter(const char* name, jsNativeFunction fn) {
  Bind(name, kBindSetter, fn, 1);
}

int jsArgCount(jsExecState es) {
  return es ? static_cast<int>(es->args.size()) : 0;
}
// An index out of range, or a null state, gives undefined.
jsValue jsArg(jsExecState es, int index) {
  if (!es || index < 0 || static_cast<size_t>(index) >= es->args.size())
    return 0;
  return es->args[static_cast<size_t>(index)];
}
jsType jsArgType(jsExecState es, int index) {
  return jsTypeOf(jsArg(es, index));
}

// Type is decided from the bits alone. A handle from another view or a gone document still reports
// its kind.
jsType jsTypeOf(jsValue v) {
  if (IsHandle(v)) {
    switch (KindOf(v)) {
      case kObject:
        return JSTYPE_OBJECT;
      case kArray:
        return JSTYPE_ARRAY;
      case kFunction:
        return JSTYPE_FUNCTION;
      default:
        return JSTYPE_STRING;
    }
  }
  switch (Tag(v)) {
    case kTagNull:
      return JSTYPE_NULL;
    case kTagBool:
      return JSTYPE_BOOLEAN;
    case kTagInt:
    case kTagDouble:
    case kTagBoxed:
      return JSTYPE_NUMBER;
    default:
      return JSTYPE_UNDEFINED;
  }
}
wkeBool jsIsNumber(jsValue v) {
  return jsTypeOf(v) == JSTYPE_NUMBER;
}
wkeBool jsIsString(jsValue v) {
  return jsTypeOf(v) == JSTYPE_STRING;
}
wkeBool jsIsBoolean(jsValue v) {
  return jsTypeOf(v) == JSTYPE_BOOLEAN;
}
// Arrays and functions are objects too.
wkeBool jsIsObject(jsValue v) {
  // Any handle that is not a string counts as an object, whether or not it still belongs to a live
  // document.
  return IsHandle(v) && KindOf(v) != kString;
}
wkeBool jsIsFunction(jsValue v) {
  return jsTypeOf(v) == JSTYPE_FUNCTION;
}
wkeBool jsIsUndefined(jsValue v) {
  return jsTypeOf(v) == JSTYPE_UNDEFINED;
}
wkeBool jsIsNull(jsValue v) {
  return jsTypeOf(v) == JSTYPE_NULL;
}
wkeBool jsIsArray(jsValue v) {
  return jsTypeOf(v) == JSTYPE_ARRAY;
}
// Compares the exact encoding, so only values made as booleans match, never 1.
wkeBool jsIsTrue(jsValue v) {
  return v == MakeInline(kTagBool, 1);
}
wkeBool jsIsFalse(jsValue v) {
  return v == MakeInline(kTagBool, 0);
}

int jsToInt(jsExecState es, jsValue v) {
  return ToInt32(ValueNumber(es, v));
}
float jsToFloat(jsExecState es, jsValue v) {
  return static_cast<float>(ValueNumber(es, v));
}
double jsToDouble(jsExecState es, jsValue v) {
  return ValueNumber(es, v);
}
// Inline values follow script truthiness: undefined, null, 0 and NaN are false. Non-string handles
// are true without asking the page. Strings are true when their text is non-empty, so a string
// that cannot be read counts as false.
wkeBool jsToBoolean(jsExecState es, jsValue v) {
  if (!IsHandle(v)) {
    double d = InlineDouble(v);
    return Tag(v) != kTagUndefined && Tag(v) != kTagNull && d != 0 && !std::isnan(d);
  }
  if (KindOf(v) != kString)
    return 1;
  return !ValueText(es, v).empty();
}

const char* jsToTempString(jsExecState es, jsValue v) {
  g_tempString = ValueText(es, v);
  return g_tempString.c_str();
}
const wkeWChar* jsToTempStringW(jsExecState es, jsValue v) {
  g_tempWide = ToWide(ValueText(es, v));
  return g_tempWide.c_str();
}

// The int is stored as its 32-bit pattern, so jsInt(-1) reads back as -1 through InlineDouble.
jsValue jsInt(int n) {
  return MakeInline(kTagInt, static_cast<uint32_t>(n));
}
// The float is widened, so a value such as 0.1f keeps its float rounding and is usually boxed.
jsValue jsFloat(float f) {
  return FromDouble(static_cast<double>(f));
}
jsValue jsDouble(double d) {
  return FromDouble(d);
}
jsValue jsBoolean(wkeBool b) {
  return MakeInline(kTagBool, b ? 1 : 0);
}
jsValue jsUndefined(void) {
  return 0;
}
jsValue jsNull(void) {
  return MakeInline(kTagNull, 0);
}
jsValue jsTrue(void) {
  return MakeInline(kTagBool, 1);
}
jsValue jsFalse(void) {
  return MakeInline(kTagBool, 0);
}

// The page makes the string. A null pointer becomes an empty string. An unusable state returns
// undefined without sending anything.
jsValue jsString(jsExecState es, const char* str) {
  Target t = Resolve(es);
  if (!t)
    return 0;
  Writer w = Request(kMakeValue, t);
  w.U8(kText).Str(str ? str : "");
  return CallForValue(t, w);
}
jsValue jsStringW(jsExecState es, const wkeWChar* str) {
  return jsString(es, ToUtf8(str).c_str());
}

jsValue jsEmptyObject(jsExecState es) {
  return Simple(es, kEmptyObject);
}
jsValue jsEmptyArray(jsExecState es) {
  return Simple(es, kEmptyArray);
}
jsValue jsObject(jsExecState es, jsNativeDescriptor* data) {
  return MakeNative(es, data, false);
}
jsValue jsFunction(jsExecState es, jsNativeDescriptor* data) {
  return MakeNative(es, data, true);
}

// Records of objects made by jsObject or jsFunction are found locally through kNativeSerialBit.
// For any other object the page is asked, and an answered id of 0 means none.
jsNativeDescriptor* jsGetData(jsExecState es, jsValue object) {
  Target t = Resolve(es);
  if (!t || !Belongs(t, object) || KindOf(object) == kString)
    return nullptr;
  uint32_t serial = SerialOf(object);
  if (serial & kNativeSerialBit)
    return NativeOf(t.view, serial & ~kNativeSerialBit);
  Writer w = Request(kGetData, t);
  PutValue(t, w, object);
  Reader reply;
  if (!HostCall(t.channel, w.Finish(), reply) || t.Gone())
    return nullptr;
  uint32_t id = reply.U32();
  return id ? NativeOf(t.view, id) : nullptr;
}

jsValue jsGet(jsExecState es, jsValue object, const char* prop) {
  Target t = Resolve(es);
  // Only handle kinds are checked here. A foreign handle passes but travels as undefined through
  // PutValue.
  if (!t || !jsIsObject(object) || !prop)
    return 0;
  Writer w = Request(kGet, t);
  PutValue(t, w, object);
  w.Str(prop);
  return CallForValue(t, w);
}

// The page's reply is read but ignored. Failures are silent.
void jsSet(jsExecState es, jsValue object, const char* prop, jsValue v) {
  Target t = Resolve(es);
  if (!t || !jsIsObject(object) || !prop)
    return;
  Writer w = Request(kSet, t);
  PutValue(t, w, object);
  w.Str(prop);
  PutValue(t, w, v);
  Reader reply;
  HostCall(t.channel, w.Finish(), reply);
}

jsValue jsGetAt(jsExecState es, jsValue object, int index) {
  Target t = Resolve(es);
  if (!t || !jsIsObject(object) || index < 0)
    return 0;
  Writer w = Request(kGetAt, t);
  PutValue(t, w, object);
  w.I32(index);
  return CallForValue(t, w);
}

void jsSetAt(jsExecState es, jsValue object, int index, jsValue v) {
  Target t = Resolve(es);
  if (!t || !jsIsObject(object) || index < 0)
    return;
  Writer w = Request(kSetAt, t);
  PutValue(t, w, object);
  w.I32(index);
  PutValue(t, w, v);
  Reader reply;
  HostCall(t.channel, w.Finish(), reply);
}

int jsGetLength(jsExecState es, jsValue object) {
  Target t = Resolve(es);
  if (!t || !Belongs(t, object))
    return 0;
  // A cached string's length counts UTF-16 units via ToWide, the way script counts string length.
  if (KindOf(object) == kString) {
    auto it = t.view->strings.find(SerialOf(object));
    if (it != t.view->strings.end())
      return static_cast<int>(ToWide(it->second).size());
  }
  Writer w = Request(kLength, t);
  PutValue(t, w, object);
  Reader reply;
  if (!HostCall(t.channel, w.Finish(), reply) || t.Gone())
    return 0;
  // A failed call returns 0.
  return reply.I32();
}

void jsSetLength(jsExecState es, jsValue object, int length) {
  Target t = Resolve(es);
  // Only array handles and non-negative lengths are sent.
  if (!t || !jsIsArray(object) || length < 0)
    return;
  Writer w = Request(kSetLength, t);
  PutValue(t, w, object);
  w.I32(length);
  Reader reply;
  HostCall(t.channel, w.Finish(), reply);
}

jsValue jsGlobalObject(jsExecState es) {
  return Simple(es, kGlobalObject);
}
wkeWebView jsGetWebView(jsExecState es) {
  return es && es->view && !es->view->destroyed ? es->view : nullptr;
}

jsValue jsEval(jsExecState es, const char* str) {
  Target t = Resolve(es);
  if (!t || !str)
    return 0;
  Writer w = Request(kEval, t);
  w.Str(str);
  return CallForValue(t, w);
}
jsValue jsEvalW(jsExecState es, const wkeWChar* str) {
  return jsEval(es, ToUtf8(str).c_str());
}

jsValue jsCall(jsExecState es, jsValue func, jsValue thisObject, jsValue* args, int argCount) {
  Target t = Resolve(es);
  // A null argument array is accepted only when argCount is 0.
  if (!t || !jsIsFunction(func) || argCount < 0 || (argCount > 0 && !args))
    return 0;
  Writer w = Request(kCall, t);
  PutValue(t, w, func);
  PutValue(t, w, thisObject);
  w.U32(static_cast<uint32_t>(argCount));
  // Arguments travel in order after the callee and this value. Foreign handles go as undefined.
  for (int i = 0; i < argCount; ++i)
    PutValue(t, w, args[i]);
  return CallForValue(t, w);
}
jsValue jsCallGlobal(jsExecState es, jsValue func, jsValue* args, int argCount) {
  return jsCall(es, func, jsUndefined(), args, argCount);
}

jsValue jsGetGlobal(jsExecState es, const char* prop) {
  Target t = Resolve(es);
  if (!t || !prop)
    return 0;
  Writer w = Request(kGetGlobal, t);
  w.Str(prop);
  return CallForValue(t, w);
}

void jsSetGlobal(jsExecState es, const char* prop, jsValue v) {
  Target t = Resolve(es);
  if (!t || !prop)
    return;
  Writer w = Request(kSetGlobal, t);
  w.Str(prop);
  PutValue(t, w, v);
  Reader reply;
  HostCall(t.channel, w.Finish(), reply);
}

void jsGC(void) {
  // Walks every possible 13-bit view id. Views that are gone, or have no current document, are
  // skipped. Each live one gets a collect request on context 0, and its reply is ignored.
  for (uint16_t id = 1; id <= 0x1FFF; ++id) {
    wkeWebView view = ViewById(id);
    if (!view || view->destroyed || !view->current)
      continue;
    Target t(view, view->current, 0);
    if (!t)
      continue;
    Writer w = Request(kCollect, t);
    Reader reply;
    HostCall(t.channel, w.Finish(), reply);
  }
}

}  // extern "C"
