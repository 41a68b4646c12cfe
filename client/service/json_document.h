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
std::optional<JsonDocument> ParseJsonTextInPlace(std::string& text);

}  // namespace lanterna
