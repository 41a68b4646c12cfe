// Request bookkeeping shared by all handlers: log notes and the test switches.
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "store/shutdown_flag.h"
#include "store/store_context.h"

namespace lanterna::store {
namespace {
// Each server thread keeps its own note, so notes added by requests handled at the same time on
// other threads never mix into this one.
thread_local std::string tNote;
}  // namespace

// Joins notes with single spaces: "delayed 200 ms" followed by "status 500 by test switch" reads
// "delayed 200 ms status 500 by test switch".
void NoteForLog(const std::string& text) {
  if (!tNote.empty())
    tNote += ' ';
  tNote += text;
}

std::string TakeLogNote() {
  // std::exchange hands back the gathered text and leaves the note empty, so the next request on
  // this thread starts with no leftover words.
  return std::exchange(tNote, std::string());
}

std::string ShortId(const std::string& id) {
  if (id.empty())
    return "(empty)";
  // An id of up to four characters keeps only two: "ab12" gives "ab…", while "abcdef" gives
  // "abcd…".
  return id.size() <= 4 ? id.substr(0, 2) + "…" : id.substr(0, 4) + "…";
}

void SetEnvelope(httplib::Response& res, int httpStatus, int code, const std::string& message) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("code");
  w.Int(code);
  w.Key("message");
  // The length is passed explicitly and the writer escapes the text, so quotes or control
  // characters in the message still yield valid JSON.
  w.String(message.c_str(), static_cast<rapidjson::SizeType>(message.size()));
  w.EndObject();
  res.status = httpStatus;
  res.set_content(buffer.GetString(), buffer.GetSize(), "application/json; charset=utf-8");
}

bool ApplySwitches(const StoreContext& ctx, Endpoint endpoint, const httplib::Request& req,
                   httplib::Response& res) {
  if (ctx.switches == nullptr)
    return false;
  RecordedRequest record{req.method, req.target, {}, req.body};
  for (const auto& [name, value] : req.headers) {
    // The server library adds the peer's and its own address as pseudo headers.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    record.headers.emplace_back(name, value);
  }
  int delayMs = 0;
  // The drop, status, body and code cases are chosen inside OnRequest; this only carries out
  // whichever one it returns.
  const Injection injection = ctx.switches->OnRequest(endpoint, std::move(record), &delayMs);
  if (delayMs > 0) {
    NoteForLog("delayed " + std::to_string(delayMs) + " ms");
    // SleepFor returns false once the stop flag is raised, so a long delay ends early with a 503
    // instead of holding up shutdown.
    if (!ShutdownFlag::Instance().SleepFor(std::chrono::milliseconds(delayMs))) {
      SetEnvelope(res, 503, 503, "store is stopping");
      return true;
    }
  }
  switch (injection.kind) {
    case Injection::Kind::kNone:
      return false;
    case Injection::Kind::kDrop:
      // Closing the socket under the server library leaves the client without
      // any answer; the library's own write then fails quietly (SIGPIPE is ignored).
      if (req.ssl != nullptr)
        shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
      NoteForLog("dropped by test switch");
      res.status = 444;
      return true;
    case Injection::Kind::kHttpStatus:
      NoteForLog("status " + std::to_string(injection.value) + " by test switch");
      // A 2xx injection only presets the status and returns false, so the handler still writes its
      // normal answer.
      if (injection.value >= 200 && injection.value < 300) {
        res.status = injection.value;  // the real answer follows under this status
        return false;
      }
      SetEnvelope(res, injection.value, injection.value, "injected failure");
      return true;
    case Injection::Kind::kBody:
      NoteForLog("answer given by test switch");
      res.status = injection.value;
      res.set_content(injection.body, "application/json; charset=utf-8");
      return true;
    case Injection::Kind::kEnvelopeCode:
      NoteForLog("code " + std::to_string(injection.value) + " by test switch");
      SetEnvelope(res, 200, injection.value, "injected refusal");
      return true;
  }
  // Every listed kind returns inside the switch, so this is reached only if kind holds a value
  // outside those enumerators.
  return false;
}

}  // namespace lanterna::store
