// Parsing JSON text into a document shared by every decoder and writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace lanterna {

using JsonValue = rapidjson::Value;
using JsonDocument = rapidjson::Document;

// Parses the whole text as one JSON value: standard JSON, bytes of any
// ASCII-compatible encoding passed through unchanged, nothing but white space
// after the value (a zero byte there is other text). A whole UTF-8 byte-order
// mark at the start is skipped; a lone or partial one is refused.
// Raises JsonError("Parse json fail. err=<description>. offset=<up to 32 bytes
// of the text from the error position>") on failure.
JsonDocument ParseJsonText(std::string_view text);

// The same parse inside a buffer the caller owns, for large answers: the
// document's strings point into text, which is changed and must outlive the
// document. Gives nothing (and leaves text changed) when the text is not one
// JSON value or nests very deeply; ParseJsonText on an unchanged copy then
// reports the error or parses it.
[[nodiscard]] std::optional<JsonDocument> ParseJsonTextInPlace(std::string& text);

// The in-place parse of a large text in a copy of its own. The copy and the
// document's values share one block taken from the system for this parse alone
// (advised for huge pages when it is large) and handed back whole when the
// document goes: a multi-megabyte answer then costs a few page faults rather
// than one per 4 KB of text and values, and leaves no freed megabytes in the
// heap that the allocator would hand back to the system and take again.
class InPlaceJsonDocument {
 public:
  explicit InPlaceJsonDocument(std::string_view text);
  ~InPlaceJsonDocument();
  InPlaceJsonDocument(const InPlaceJsonDocument&) = delete;
  InPlaceJsonDocument& operator=(const InPlaceJsonDocument&) = delete;

  // Null when the text is not one JSON value, nests very deeply or no memory
  // could be had: ParseJsonText then reports the error or parses it.
  const JsonDocument* Document() const { return doc_ ? &*doc_ : nullptr; }

 private:
  char* block_ = nullptr;
  size_t blockSize_ = 0;
  std::optional<rapidjson::MemoryPoolAllocator<>> values_;
  std::optional<JsonDocument> doc_;
};

}  // namespace lanterna
