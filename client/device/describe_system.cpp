/*
 * Builds the one-line system description from uname and the os-release PRETTY_NAME.
 * ReadSystemFacts gathers the raw facts under a root folder and uses OsReleasePrettyName to pull
 * the name out of the file text. FormatSystemDescription turns those facts into wide text, and
 * DescribeSystem chains the two for the running system. Formatting takes only a SystemFacts, so it
 * can run on given facts without reading the system.
 */
#include "client/device/describe_system.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace lanterna {
namespace {

// The version numbers at the front of a release ("6.1.0-18-amd64" -> "6.1.0").
std::string VersionNumbers(const std::string& release) {
  // Scans the leading run of digits and dots, then drops trailing dots. "6.1.0-18-amd64" stops at
  // '-' and gives "6.1.0", and "5." gives "5". A release that starts with neither, such as
  // "custom", leaves end at 0 and is returned whole.
  size_t end = 0;
  while (end < release.size() &&
         ((release[end] >= '0' && release[end] <= '9') || release[end] == '.')) {
    ++end;
  }
  while (end > 0 && release[end - 1] == '.') {
    --end;
  }
  return end == 0 ? release : release.substr(0, end);
}

// Returns nullopt only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

WideString FormatSystemDescription(const SystemFacts& facts) {
  std::string text;
  // Without a release, the pretty name is not shown even when it is known.
  if (facts.release) {
    text += "Linux (" + VersionNumbers(*facts.release) + ") ";
    text += facts.prettyName.empty() ? "Unknow Linux" : facts.prettyName;
    text += "; ";
  } else {
    text += "Unknow linux version; ";
  }
  if (facts.machine) {
    // Only x86_64 and ia64 count as 64-bit; every other name, aarch64 included, renders as x86.
    text += (*facts.machine == "x86_64" || *facts.machine == "ia64") ? "x64; " : "x86; ";
  } else {
    text += "Unknow Processor Architecture; ";
  }
  return Utf8ToWide(text);
}

std::string OsReleasePrettyName(const std::string& osRelease) {
  std::istringstream lines(osRelease);
  std::string line;
  std::string value;
  while (std::getline(lines, line)) {
    static constexpr std::string_view kKey = "PRETTY_NAME=";
    // Lines that don't start with the key are skipped. value is cleared at each match, so when
    // several lines match, the last one wins.
    if (line.compare(0, kKey.size(), kKey) != 0) {
      continue;
    }
    std::string_view raw = std::string_view(line).substr(kKey.size());
    value.clear();
    // A leading double or single quote opens a value that ends at the same quote; an unquoted
    // value runs to the end of the line.
    const char quote = !raw.empty() && (raw[0] == '"' || raw[0] == '\'') ? raw[0] : 0;
    if (quote != 0) {
      raw.remove_prefix(1);
    }
    for (size_t i = 0; i < raw.size(); ++i) {
      if (quote != 0 && raw[i] == quote) {
        break;
      }
      // A backslash makes the next character literal, so an escaped quote is kept and does not end
      // the value; a backslash at the very end is kept as itself.
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        ++i;
      }
      value += raw[i];
    }
  }
  return value;
}

SystemFacts ReadSystemFacts(const std::string& root) {
  SystemFacts facts;
  utsname names{};
  // If uname fails, release and machine stay nullopt and are formatted with the unknown phrases.
  if (uname(&names) == 0) {
    facts.release = names.release;
    facts.machine = names.machine;
  }
  // Appends a slash unless root already ends with one; an empty root leaves the paths relative to
  // the working folder.
  const std::string base = root.empty() || root.back() == '/' ? root : root + "/";
  std::optional<std::string> osRelease = ReadWholeFile(base + "etc/os-release");
  if (!osRelease) {
    // usr/lib/os-release is read only when etc/os-release cannot be opened.
    osRelease = ReadWholeFile(base + "usr/lib/os-release");
  }
  // With neither file, prettyName stays empty and is formatted with the unknown-Linux phrase.
  if (osRelease) {
    facts.prettyName = OsReleasePrettyName(*osRelease);
  }
  return facts;
}

WideString DescribeSystem() {
  return FormatSystemDescription(ReadSystemFacts());
}

}  // namespace lanterna
