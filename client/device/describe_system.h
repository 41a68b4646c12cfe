// A one-line description of the operating system and the processor
// architecture, for the support information (not part of the machine string).
#pragma once

#include <optional>
#include <string>

#include "client/platform/text.h"

namespace lanterna {

struct SystemFacts {
  std::optional<std::string> release;  // kernel release; nullopt when unknown
  std::optional<std::string> machine;  // processor architecture name (uname)
  std::string prettyName;              // the os-release PRETTY_NAME
};

// "Linux (6.1.0) Debian GNU/Linux 12 (bookworm); x64; " with the "Unknow ..."
// phrases standing in for what is missing.
WideString FormatSystemDescription(const SystemFacts& facts);

// PRETTY_NAME of an os-release text (quotes and escapes removed).
std::string OsReleasePrettyName(const std::string& osRelease);

// uname, and os-release under root (etc/os-release, else usr/lib/os-release).
SystemFacts ReadSystemFacts(const std::string& root = "/");

WideString DescribeSystem();

}  // namespace lanterna
