/*
 * Builds Settings in three layers: compiled defaults, then key=value lines from Lanterna.conf in
 * the given folder, then environment variables. Each layer overwrites only the fields it names.
 * FieldFor maps the five key names to fields and serves both the file path and the environment
 * path.
 */
#include "client/platform/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "client/platform/paths.h"

namespace lanterna {
namespace {

std::string Trim(const std::string& s) {
  // Strips spaces, tabs and CR/LF, so CRLF files parse like LF ones; an all-blank line gives an
  // empty string.
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string* FieldFor(Settings& s, const std::string& key) {
  if (key == "api_host")
    return &s.apiHost;
  if (key == "ui_host")
    return &s.uiHost;
  if (key == "filelist_host")
    return &s.fileListHost;
  if (key == "ca_file")
    return &s.caFile;
  if (key == "skin_password")
    return &s.skinPassword;
  // Unknown keys get nullptr, and ApplyFileText skips them.
  return nullptr;
}

}  // namespace

std::filesystem::path DemoStoreDefaultDataDir() {
  return UserDataHome() / "lanterna-demo-store";
}

Settings Settings::Defaults() {
  const std::string base = "https://127.0.0.1:" + std::to_string(kDemoStoreDefaultPort);
  Settings s;
  s.apiHost = base;
  s.uiHost = base;
  s.fileListHost = base;
  s.caFile = (DemoStoreDefaultDataDir() / "ca.pem").string();
  s.skinPassword = "Wz8uLq3e";
  return s;
}

void Settings::ApplyFileText(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#')
      continue;
    // Only the first '=' splits the line, so "a=b=c" sets key a to "b=c". A key seen twice keeps
    // its last value, and "key=" sets an empty value.
    const auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    if (std::string* field = FieldFor(*this, Trim(line.substr(0, eq)))) {
      *field = Trim(line.substr(eq + 1));
    }
  }
}

void Settings::ApplyEnvironment() {
  static constexpr std::pair<const char*, const char*> kVars[] = {
      {"LANTERNA_API_HOST", "api_host"},           {"LANTERNA_UI_HOST", "ui_host"},
      {"LANTERNA_FILELIST_HOST", "filelist_host"}, {"LANTERNA_CA_FILE", "ca_file"},
      {"LANTERNA_SKIN_PASSWORD", "skin_password"},
  };
  for (const auto& [var, key] : kVars) {
    if (const char* value = std::getenv(var))
      *FieldFor(*this, key) = value;
  }
}

Settings Settings::Load(const std::filesystem::path& dataDir) {
  Settings s = Defaults();
  std::ifstream file(dataDir / "Lanterna.conf", std::ios::binary);
  // A missing or unreadable file leaves the defaults untouched; the environment is applied either
  // way.
  if (file) {
    std::ostringstream text;
    text << file.rdbuf();
    s.ApplyFileText(text.str());
  }
  s.ApplyEnvironment();
  return s;
}

}  // namespace lanterna
