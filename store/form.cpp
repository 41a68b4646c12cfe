/*
 * Reads and writes URL form encoding. PercentDecode turns each %XX into one byte and "+" into a
 * space, failing on any escape that lacks two hex digits. PercentEncode writes every byte outside
 * letters, digits and - . _ ~ as uppercase %XX, so decoding its output gives back the input.
 * Form::Parse splits the text on '&', splits each pair on its first '=', and decodes both sides.
 * It keeps the pairs in their order, duplicates included, and Has and Get scan that list from the
 * front, so the first occurrence of a key wins.
 */
#include "store/form.h"

namespace lanterna::store {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // An escape needs two more characters that are both hex digits. "%4" at the end of the text
      // has i + 2 == size, so it fails, and "%zz" fails on HexValue.
      if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) {
        return std::nullopt;
      }
      // For example "%2F" gives 2 * 16 + 15 = 47, which is '/'.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned char, so c >> 4 stays within 0..15 for bytes above 0x7F, and
  // 0xE4 is written as "%E4".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<Form> Form::Parse(std::string_view text, std::string* error) {
  Form form;
  size_t index = 0;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    // Empty pairs from "&&" or a trailing '&' are skipped but still counted, so the error gives
    // the position in the raw text: in "a=1&&b=%z" the broken pair is reported as pair 3.
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      auto key = PercentDecode(pair.substr(0, eq));
      // A pair with no '=' gets an empty value. Only the first '=' splits the pair, so "a=b=c"
      // gives the value "b=c".
      auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                : PercentDecode(pair.substr(eq + 1));
      if (!key || !value) {
        if (error)
          *error = "broken percent escape in pair " + std::to_string(index + 1);
        return std::nullopt;
      }
      form.pairs_.emplace_back(std::move(*key), std::move(*value));
    }
    ++index;
    if (amp == std::string_view::npos)
      break;
    text.remove_prefix(amp + 1);
  }
  return form;
}

void Form::Append(const Form& other) {
  pairs_.insert(pairs_.end(), other.pairs_.begin(), other.pairs_.end());
}

bool Form::Has(std::string_view key) const {
  for (const auto& pair : pairs_) {
    if (pair.first == key)
      return true;
  }
  return false;
}

std::string Form::Get(std::string_view key) const {
  for (const auto& pair : pairs_) {
    if (pair.first == key)
      return pair.second;
  }
  return {};
}

}  // namespace lanterna::store
