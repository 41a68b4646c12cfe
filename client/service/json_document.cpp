#include "client/service/json_document.h"

#include <algorithm>
#include <string>

#include <rapidjson/error/en.h>

#include "client/service/json_error.h"

namespace lanterna {
namespace {

// The recursive parser uses one stack frame set per nesting level; answers
// nested deeper than this are parsed iteratively so that hostile text cannot
// overflow a worker thread's stack. Real answers nest a handful of levels.
constexpr int kMaxRecursiveDepth = 256;

bool NestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit)
        return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

JsonDocument ParseJsonText(std::string_view text) {
  JsonDocument doc;
  if (NestsDeeperThan(text, kMaxRecursiveDepth)) {
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  } else {
    doc.Parse(text.data(), text.size());
  }
  if (doc.HasParseError()) {
    const size_t offset = std::min(doc.GetErrorOffset(), text.size());
    std::string message = "Parse json fail. err=";
    message += rapidjson::GetParseError_En(doc.GetParseError());
    message += ". offset=";
    message += text.substr(offset, 32);
    throw JsonError(message);
  }
  return doc;
}

}  // namespace lanterna
