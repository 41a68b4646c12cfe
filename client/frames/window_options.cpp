/*
 * Turns WindowOptions into the options JSON text and back. ForEachField pairs each field with its
 * JSON key, for const and non-const options alike. Decoding parses the text, requires an object,
 * and fills fields over their defaults. Any JsonError becomes nullopt plus its message. IsUsable
 * is a separate check on the decoded result for the required fields.
 */
#include "client/frames/window_options.h"

#include "client/service/json_cursor.h"
#include "client/service/json_document.h"
#include "client/service/json_error.h"
#include "client/service/record_decoding.h"
#include "client/service/record_fields.h"
#include "client/service/record_writer.h"

namespace lanterna {

// Self may be const, for reading, or non-const, for filling. The order of the visit calls below
// matches the key order the header gives.
template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, WindowOptions>
void ForEachField(Self& options, Visit&& visit) {
  visit("url", options.url);
  visit("title", options.title);
  visit("callback", options.callback);
  visit("background", options.background);
  visit("width", options.width);
  visit("height", options.height);
  visit("isDelay", options.isDelay);
  visit("isUntitled", options.isUntitled);
  visit("isMainChild", options.isMainChild);
}

std::string EncodeWindowOptions(const WindowOptions& options) {
  return WriteRecord(options);
}

std::optional<WindowOptions> DecodeWindowOptions(std::string_view text, std::string* error) {
  try {
    const JsonDocument document = ParseJsonText(text);
    // Arrays and bare values, such as [{"url":"u"}], take the same JsonError path as text that
    // fails to parse.
    if (!document.IsObject())
      throw JsonError("not object.");
    WindowOptions options;
    // Absent members keep their defaults; IsUsable judges the result.
    (void)DecodeFields(JsonCursor(&document), options);
    return options;
  } catch (const JsonError& e) {
    // error is optional; when given, it gets the message and no options come out.
    if (error != nullptr)
      *error = e.what();
    return std::nullopt;
  }
}

bool IsUsable(const WindowOptions& options) {
  // Width and height are unsigned, so only 0 is refused; a width of null decodes to 0 and fails
  // here.
  return !options.url.empty() && !options.title.empty() && !options.callback.empty() &&
         options.width != 0 && options.height != 0;
}

}  // namespace lanterna
