#include "client/service/json_document.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "client/service/json_error.h"

namespace lanterna {
namespace {

// The recursive parser uses stack frames per nesting level; a text nested
// deeper than this is parsed again with the iterative parser, so that hostile
// text cannot overflow a worker thread's stack. Real answers nest a handful of
// levels, and the recursive parser keeps RapidJSON's usual error reports.
constexpr int kMaxRecursiveDepth = 256;

// Builds the document from the parser's events and stops the parse once the
// nesting gets too deep.
class DepthLimitedBuilder {
 public:
  explicit DepthLimitedBuilder(JsonDocument& doc) : doc_(doc) {}

  bool TooDeep() const { return tooDeep_; }

  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned u) { return doc_.Uint(u); }
  bool Int64(int64_t i) { return doc_.Int64(i); }
  bool Uint64(uint64_t u) { return doc_.Uint64(u); }
  bool Double(double d) { return doc_.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
    return doc_.RawNumber(s, n, copy);
  }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
  bool StartObject() { return Enter() && doc_.StartObject(); }
  bool EndObject(rapidjson::SizeType members) {
    --depth_;
    return doc_.EndObject(members);
  }
  bool StartArray() { return Enter() && doc_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --depth_;
    return doc_.EndArray(elements);
  }

 private:
  bool Enter() {
    tooDeep_ = ++depth_ > kMaxRecursiveDepth;
    return !tooDeep_;
  }

  JsonDocument& doc_;
  int depth_ = 0;
  bool tooDeep_ = false;
};

// Feeds a whole text to the recursive parser (JsonDocument::Populate keeps the
// root it builds).
template <unsigned kFlags, class Stream>
struct RecursiveParse {
  Stream& in;
  rapidjson::ParseResult result;
  bool tooDeep = false;

  bool operator()(JsonDocument& doc) {
    DepthLimitedBuilder builder(doc);
    rapidjson::Reader reader;
    result = reader.Parse<kFlags>(in, builder);
    tooDeep = builder.TooDeep();
    return !result.IsError();
  }
};

[[noreturn]] void Fail(std::string_view text, rapidjson::ParseErrorCode code, size_t offset) {
  std::string message = "Parse json fail. err=";
  message += rapidjson::GetParseError_En(code);
  message += ". offset=";
  message += text.substr(std::min(offset, text.size()), 32);
  throw JsonError(message);
}

// Only a whole UTF-8 byte-order mark is skipped; a lone or partial one is
// text like any other and fails as an invalid value.
size_t ByteOrderMarkLength(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

// The parser takes a zero byte for the end of the text, so a zero byte after
// the value (and its white space) would hide whatever follows it. A parse
// counts only when it ended at the text's real end; otherwise the text fails
// as a value followed by other values, at the zero byte.
template <class Stream>
rapidjson::ParseResult WholeText(rapidjson::ParseResult result, Stream& in, size_t end) {
  if (!result.IsError() && in.Tell() != end)
    return rapidjson::ParseResult(rapidjson::kParseErrorDocumentRootNotSingular, in.Tell());
  return result;
}

// text[size] is a zero byte. values nullptr: the document keeps its values in a
// pool of its own.
std::optional<JsonDocument> ParseInPlace(char* text, size_t size,
                                         rapidjson::MemoryPoolAllocator<>* values) {
  const size_t mark = ByteOrderMarkLength(std::string_view(text, size));
  rapidjson::InsituStringStream in(text + mark);
  RecursiveParse<rapidjson::kParseInsituFlag, rapidjson::InsituStringStream> parse{in};
  JsonDocument doc(values);
  doc.Populate(parse);
  if (WholeText(parse.result, in, size - mark).IsError())
    return std::nullopt;
  return doc;
}

constexpr size_t kHugePage = size_t{2} << 20;
// The pool's usual block size, for values beyond the room set aside.
constexpr size_t kPoolChunk = size_t{64} << 10;

rapidjson::MemoryStream StreamAfterMark(std::string_view text) {
  rapidjson::MemoryStream in(text.data(), text.size());
  for (size_t i = ByteOrderMarkLength(text); i > 0; --i)
    in.Take();
  return in;
}

}  // namespace

JsonDocument ParseJsonText(std::string_view text) {
  rapidjson::MemoryStream in = StreamAfterMark(text);
  RecursiveParse<rapidjson::kParseDefaultFlags, rapidjson::MemoryStream> parse{in};
  JsonDocument doc;
  doc.Populate(parse);
  const rapidjson::ParseResult result = WholeText(parse.result, in, text.size());
  if (!result.IsError())
    return doc;
  if (!parse.tooDeep)
    Fail(text, result.Code(), result.Offset());

  rapidjson::MemoryStream deepIn = StreamAfterMark(text);
  JsonDocument deep;
  deep.ParseStream<rapidjson::kParseIterativeFlag, rapidjson::UTF8<>>(deepIn);
  const rapidjson::ParseResult deepResult = WholeText(
      rapidjson::ParseResult(deep.GetParseError(), deep.GetErrorOffset()), deepIn, text.size());
  if (deepResult.IsError())
    Fail(text, deepResult.Code(), deepResult.Offset());
  return deep;
}

std::optional<JsonDocument> ParseJsonTextInPlace(std::string& text) {
  return ParseInPlace(text.data(), text.size(), nullptr);
}

InPlaceJsonDocument::InPlaceJsonDocument(std::string_view text) {
  // The values take 1.5 to 3 times the text's length in service answers; should
  // they need more, the pool takes further blocks from the heap.
  const size_t textRoom = (text.size() + 1 + 15) / 16 * 16;
  const size_t valueRoom = std::max<size_t>(2 * text.size(), 4096);
  blockSize_ = textRoom + valueRoom;
  const bool large = blockSize_ >= kHugePage;
  if (large)
    blockSize_ = (blockSize_ + kHugePage - 1) / kHugePage * kHugePage;
  void* const block =
      ::mmap(nullptr, blockSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED)
    return;
  block_ = static_cast<char*>(block);
  if (large)
    ::madvise(block_, blockSize_, MADV_HUGEPAGE);  // a hint: ordinary pages otherwise
  std::memcpy(block_, text.data(), text.size());   // the mapping's zero byte ends it
  values_.emplace(block_ + textRoom, valueRoom, std::max<size_t>(text.size(), kPoolChunk));
  doc_ = ParseInPlace(block_, text.size(), &*values_);
}

InPlaceJsonDocument::~InPlaceJsonDocument() {
  // The pool marks its first block empty as it goes, so it goes before the block.
  doc_.reset();
  values_.reset();
  if (block_ != nullptr)
    ::munmap(block_, blockSize_);
}

}  // namespace lanterna
