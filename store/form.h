// Strict application/x-www-form-urlencoded reading for query strings and bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanterna::store {

class Form {
 public:
  // Parses "k=v&k2=v2". A broken percent escape ("%4", "%zz") makes the whole text
  // unreadable: returns nullopt and describes the fault in *error.
  static std::optional<Form> Parse(std::string_view text, std::string* error);

  // Adds the pairs of another form after this one's (query first, then body).
  void Append(const Form& other);

  bool Has(std::string_view key) const;
  // The first value of the key; "" when absent.
  std::string Get(std::string_view key) const;
  const std::vector<std::pair<std::string, std::string>>& Pairs() const { return pairs_; }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// Decodes %XX escapes (and "+" as space); nullopt on a broken escape.
std::optional<std::string> PercentDecode(std::string_view text);
// Encodes every byte but ASCII letters, digits and - . _ ~ as %XX.
std::string PercentEncode(std::string_view text);

}  // namespace lanterna::store
