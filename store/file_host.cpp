// The file host: generated files of any size served with HTTP ranges, validators
// and streaming, so downloads can be tested end to end without real payloads.
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "store/form.h"
#include "store/shutdown_flag.h"
#include "store/store_context.h"
#include "store/testing/file_content.h"

namespace lanterna::store {
namespace {

// The most bytes generated per call of the content provider, and the size of the buffer those
// calls reuse.
constexpr size_t kChunk = 256 * 1024;
// Sizes above this on the test route are answered with 404.
constexpr long long kMaxTestSize = 64LL << 30;  // 64 GiB
// Content only changes when a test revises a file: one fixed modification time
// per revision (2026-07-01 plus one day per revision).
std::string LastModified(int revision) {
  const std::time_t t = 1782864000 + static_cast<std::time_t>(revision) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  // HTTP's date form, so a client sending this text back in If-Range compares equal as plain text.
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

// Both ends are inclusive, so the range 0-0 holds one byte.
struct ByteRange {
  long long first = 0;
  long long last = 0;  // inclusive
};

// A usable file name: one path segment, no control characters.
bool UsableName(const std::string& name) {
  // Names with path separators or dot segments are refused so a name stays one URL segment; 255
  // bytes is the upper bound.
  if (name.empty() || name.size() > 255 || name == "." || name == "..")
    return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
      return false;
  }
  return true;
}

std::optional<long long> ParseNumber(std::string_view text) {
  // At most 18 digits keeps the value below 10^18, within long long, so it cannot overflow; an
  // empty text gives nullopt, which ParseRange reads as a missing bound.
  if (text.empty() || text.size() > 18)
    return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

enum class RangeResult { kNone, kRange, kUnsatisfiable };

// One "bytes=first-last", "bytes=first-" or "bytes=-suffix". Several ranges or
// unreadable ones are ignored (the whole file is sent), as HTTP allows.
RangeResult ParseRange(const std::string& header, long long size, ByteRange* range) {
  constexpr std::string_view kPrefix = "bytes=";
  std::string_view spec(header);
  if (spec.substr(0, kPrefix.size()) != kPrefix)
    return RangeResult::kNone;
  spec.remove_prefix(kPrefix.size());
  while (!spec.empty() && spec.front() == ' ')
    spec.remove_prefix(1);
  while (!spec.empty() && spec.back() == ' ')
    spec.remove_suffix(1);
  if (spec.find(',') != std::string_view::npos)
    return RangeResult::kNone;
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos)
    return RangeResult::kNone;
  // With size 1000: bytes=0-499 gives 0-499, bytes=500- gives 500-999, bytes=-300 gives 700-999,
  // bytes=-5000 gives the whole file and bytes=0-5000 is clamped to 0-999.
  const auto first = ParseNumber(spec.substr(0, dash));
  const auto last = ParseNumber(spec.substr(dash + 1));
  if (!first) {
    if (!last)
      return RangeResult::kNone;
    // A zero suffix, or any suffix of an empty file, selects no bytes and is answered with 416.
    if (*last == 0 || size == 0)
      return RangeResult::kUnsatisfiable;
    range->first = size - std::min(*last, size);
    range->last = size - 1;
    return RangeResult::kRange;
  }
  // A reversed range such as 500-100 is treated as unreadable and ignored rather than refused.
  if (last && *last < *first)
    return RangeResult::kNone;
  // A start at or past the end, such as 1000- on a 1000-byte file, is answered with 416.
  if (*first >= size)
    return RangeResult::kUnsatisfiable;
  range->first = *first;
  range->last = last ? std::min(*last, size - 1) : size - 1;
  return RangeResult::kRange;
}

// The quoted seed as 16 hex digits plus the size in hex, so a new revision or size yields a new
// ETag.
std::string ETagOf(std::uint64_t seed, long long size) {
  char text[64];
  std::snprintf(text, sizeof text, "\"%016llx-%llx\"", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(size));
  return text;
}

void Serve(const StoreContext& ctx, const httplib::Request& req, httplib::Response& res,
           const std::string& name, long long size) {
  // The revision for this path decides the seed, so a revised file gets new content, a new ETag
  // and a new Last-Modified together.
  const int revision = ctx.switches != nullptr ? ctx.switches->RevisionOf(req.path) : 0;
  const std::uint64_t seed = DemoFileSeed(name, revision);
  const std::string etag = ETagOf(seed, size);
  const std::string lastModified = LastModified(revision);
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("ETag", etag);
  res.set_header("Last-Modified", lastModified);

  // The server library would apply Range itself; this handler owns range
  // handling (If-Range, 416), so it takes the parsed ranges away from the library.
  const_cast<httplib::Request&>(req).ranges.clear();
  ByteRange range{0, size - 1};
  bool partial = false;
  const std::string rangeHeader = req.get_header_value("Range");
  const std::string ifRange = req.get_header_value("If-Range");
  // If-Range must equal one validator exactly; otherwise the Range header is ignored and the whole
  // current file is sent.
  const bool validatorMatches = ifRange.empty() || ifRange == etag || ifRange == lastModified;
  if (!rangeHeader.empty() && validatorMatches) {
    switch (ParseRange(rangeHeader, size, &range)) {
      case RangeResult::kNone:
        // ParseRange leaves range untouched for kNone; the reset keeps the whole-file span
        // explicit.
        range = {0, size - 1};
        break;
      case RangeResult::kRange:
        partial = true;
        break;
      case RangeResult::kUnsatisfiable:
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        res.set_content("range not satisfiable\n", "text/plain");
        NoteForLog("range not satisfiable");
        return;
    }
  } else if (!rangeHeader.empty()) {
    NoteForLog("If-Range changed: whole file");
  }

  if (partial) {
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                        std::to_string(range.last) + "/" + std::to_string(size));
    NoteForLog("bytes " + std::to_string(range.first) + "-" + std::to_string(range.last));
  } else if (res.status < 200 || res.status > 299) {
    res.status = 200;
  }
  // An empty file has the range 0 to -1, so its length is forced to 0 and an empty body is sent.
  const long long length = size == 0 ? 0 : range.last - range.first + 1;
  if (length == 0) {
    res.set_content("", "application/octet-stream");
    return;
  }

  std::optional<Stall> stall;
  // Only GET requests look for a stall.
  if (ctx.switches != nullptr && req.method == "GET")
    stall = ctx.switches->TakeStall(req.path);
  // Shared by the provider's calls, so the chunk buffer is allocated once and reused.
  auto buffer = std::make_shared<std::vector<char>>();
  const long long start = range.first;
  res.set_content_provider(
      static_cast<size_t>(length), "application/octet-stream",
      [buffer, seed, start, stall](size_t offset, size_t remaining,
                                   httplib::DataSink& sink) mutable {
        // offset counts from the start of this body; content is generated at start plus offset, so
        // a range returns the same bytes as that part of a full download.
        size_t n = std::min(remaining, kChunk);
        // With afterBytes 300000, the first call sends 262144 bytes and the second is cut to 37856
        // so it ends exactly there; the third sleeps once and then goes on, and the reset stall
        // never fires again. A false SleepFor ends the transfer.
        if (stall && static_cast<long long>(offset) >= stall->afterBytes) {
          const int seconds = stall->seconds;
          stall.reset();
          if (!ShutdownFlag::Instance().SleepFor(std::chrono::seconds(seconds)))
            return false;
        } else if (stall &&
                   static_cast<long long>(offset) + static_cast<long long>(n) > stall->afterBytes) {
          n = static_cast<size_t>(stall->afterBytes - static_cast<long long>(offset));
        }
        // Grows straight to kChunk, so later calls need no reallocation.
        if (buffer->size() < n)
          buffer->resize(kChunk);
        FillDemoFileContent(seed, static_cast<std::uint64_t>(start) + offset, buffer->data(), n);
        return sink.write(buffer->data(), n);
      });
}

// Each rejection is a 404 carrying its reason in the body and in the log.
void NotFound(httplib::Response& res, const char* why) {
  res.status = 404;
  res.set_content(std::string(why) + "\n", "text/plain; charset=utf-8");
  NoteForLog(why);
}

}  // namespace

void RegisterFileHost(httplib::Server& server, StoreContext& ctx) {
  server.Get(R"(/files/test/([^/]+)/([^/]+))",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               // A true result means a switch has already answered the request.
               if (ApplySwitches(ctx, Endpoint::kFiles, req, res))
                 return;
               // The size is the first path segment; a size with non-digits or above 64 GiB is
               // answered with 404.
               const auto size = ParseNumber(req.matches[1].str());
               const std::string name = req.matches[2].str();
               if (!size || *size > kMaxTestSize)
                 return NotFound(res, "bad test file size");
               if (!UsableName(name))
                 return NotFound(res, "bad file name");
               Serve(ctx, req, res, name, *size);
             });
  server.Get(R"(/files/([^/]+)/([^/]+))",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               if (ApplySwitches(ctx, Endpoint::kFiles, req, res))
                 return;
               const std::string orderSn = req.matches[1].str();
               const std::string name = req.matches[2].str();
               if (!UsableName(name))
                 return NotFound(res, "bad file name");
               // Only a paid order's file_type 0 file is served, and its stored size sets the
               // generated length.
               const auto file = ctx.db->FindServedFile(orderSn, name);
               if (!file)
                 return NotFound(res, "no such file");
               Serve(ctx, req, res, name, file->size);
             });
}

}  // namespace lanterna::store
