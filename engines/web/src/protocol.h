// Wire format of the script bridge between the module (UI process) and its
// web-process extension: one stream socket per page, frames of
//   u32 length | u8 kind | u16 op | u32 request id | payload
// in host byte order (both ends run on the same machine). Both ends block on
// reads and serve requests that arrive while they wait for a reply, so calls
// nest in either direction. A reply carries its request's id: when both ends
// send a request at the same moment, a reply that belongs to an outer wait is
// kept until that wait resumes.
#pragma once

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace wke::wire {

enum Kind : uint8_t { kRequest = 0, kReply = 1, kNotify = 2 };

// Requests from the page (extension) to the host.
enum PageOp : uint16_t {
  kDocument = 1,       // a frame's window object was created
  kCallBound = 2,      // a bound global function was called
  kNativeGet = 3,      // property read on a native object
  kNativeSet = 4,      // property write on a native object
  kNativeCall = 5,     // a native function was called
  kFinalize = 6,       // notify: native objects were collected
  kDocumentReady = 7,  // notify: the main frame's DOM is ready
  kConsole = 8,        // notify: console message
  kDialog = 9,         // alert/confirm/prompt of a page that is answering a host request
};

// kDialog: u8 DialogKind | message | default text (prompt); the reply:
//   u8 confirmed | u8 whether there is a text (a prompt's answer; none is null) | text
enum DialogKind : uint8_t { kAlert = 0, kConfirm = 1, kPrompt = 2 };

// Requests from the host to the page. Each payload starts with
//   u32 context id | u8 whether the host makes it while serving a call of the page
// (values made for such a request are let go when the page's outermost call returns).
enum HostOp : uint16_t {
  kGet = 100,
  kSet,
  kGetAt,
  kSetAt,
  kLength,
  kSetLength,
  kToString,
  kToNumber,
  kToBoolean,
  kMakeValue,
  kEmptyObject,
  kEmptyArray,
  kNativeObject,
  kGetData,
  kGlobalObject,
  kGetGlobal,
  kSetGlobal,
  kEval,
  kCall,
  kCollect,
};

// Serials with this bit name a native object by its host-assigned id.
inline constexpr uint32_t kNativeSerialBit = 0x80000000u;

// Kinds of bound names.
enum BindingKind : uint8_t { kBindFunction = 0, kBindGetter = 1, kBindSetter = 2 };

// Value tags on the wire.
enum ValueTag : uint8_t {
  kUndefined = 0,
  kNull = 1,
  kFalse = 2,
  kTrue = 3,
  kNumber = 4,       // f64
  kStringRef = 5,    // u32 serial, then the text (page -> host); serial only (host -> page)
  kObjectRef = 6,    // u32 serial
  kArrayRef = 7,     // u32 serial
  kFunctionRef = 8,  // u32 serial
  kText = 9,         // a new string from text (host -> page)
};

class Writer {
 public:
  Writer(Kind kind, uint16_t op, uint32_t id = 0) {
    buf_.resize(11);
    buf_[4] = static_cast<char>(kind);
    std::memcpy(&buf_[5], &op, 2);
    std::memcpy(&buf_[7], &id, 4);
  }
  Writer& U8(uint8_t v) { return Raw(&v, 1); }
  Writer& U32(uint32_t v) { return Raw(&v, 4); }
  Writer& I32(int32_t v) { return Raw(&v, 4); }
  Writer& F64(double v) { return Raw(&v, 8); }
  Writer& Str(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    return Raw(s.data(), s.size());
  }
  const std::string& Finish() {
    uint32_t len = static_cast<uint32_t>(buf_.size() - 4);
    std::memcpy(&buf_[0], &len, 4);
    return buf_;
  }

 private:
  Writer& Raw(const void* p, size_t n) {
    buf_.append(static_cast<const char*>(p), n);
    return *this;
  }
  std::string buf_;
};

// Reads a frame's payload; a short payload reads as zeros and marks the reader bad.
class Reader {
 public:
  Reader() = default;
  explicit Reader(std::string data) : data_(std::move(data)) {}
  uint8_t U8() { return Get<uint8_t>(); }
  uint32_t U32() { return Get<uint32_t>(); }
  int32_t I32() { return Get<int32_t>(); }
  double F64() { return Get<double>(); }
  std::string Str() {
    uint32_t n = U32();
    if (data_.size() - pos_ < n) {
      bad_ = true;
      return {};
    }
    std::string s = data_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  bool Bad() const { return bad_; }

 private:
  template <typename T>
  T Get() {
    T v{};
    if (data_.size() - pos_ < sizeof(T)) {
      bad_ = true;
      return v;
    }
    std::memcpy(&v, data_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::string data_;
  size_t pos_ = 0;
  bool bad_ = false;
};

// Sets the request id of a finished frame.
inline void SetFrameId(std::string& frame, uint32_t id) {
  std::memcpy(&frame[7], &id, 4);
}

struct Frame {
  Kind kind = kReply;
  uint16_t op = 0;
  uint32_t id = 0;
  Reader body;
};

// Largest frame accepted; a page cannot make the host allocate without bound.
inline constexpr uint32_t kMaxFrame = 64u << 20;

inline bool WriteAll(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

inline bool ReadAll(int fd, void* p, size_t n) {
  char* out = static_cast<char*>(p);
  while (n > 0) {
    ssize_t r = ::read(fd, out, n);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return false;
    out += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

inline bool ReadFrame(int fd, Frame& frame) {
  uint32_t len = 0;
  if (!ReadAll(fd, &len, 4) || len < 3 || len > kMaxFrame)
    return false;
  std::string data(len, '\0');
  if (!ReadAll(fd, data.data(), len))
    return false;
  frame.kind = static_cast<Kind>(static_cast<uint8_t>(data[0]));
  std::memcpy(&frame.op, &data[1], 2);
  std::memcpy(&frame.id, &data[3], 4);
  frame.body = Reader(data.substr(7));
  return true;
}

}  // namespace wke::wire
