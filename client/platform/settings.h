// Deployment settings: which store the client talks to and the secrets it
// needs to open its own files. Compiled defaults point at the bundled demo
// store; an optional settings file in the install folder's Data folder and
// environment variables (for development and tests) override them, in that order.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace lanterna {

struct Settings {
  std::string apiHost;       // base address of the JSON service, e.g. "https://127.0.0.1:47443"
  std::string uiHost;        // base address of the store's pages
  std::string fileListHost;  // base address of the file host
  std::string caFile;        // extra CA bundle for a private store; empty = system store only
  std::string skinPassword;  // password of Data/Resource.dat

  // The compiled defaults (the demo store on loopback).
  static Settings Defaults();

  // Defaults, then "<dataDir>/Lanterna.conf" if present, then the environment.
  // Unknown keys and malformed lines in the file are ignored, so an old client
  // keeps starting with a newer file.
  static Settings Load(const std::filesystem::path& dataDir);

  // Applies "key=value" lines (keys: api_host, ui_host, filelist_host, ca_file,
  // skin_password; '#' starts a comment line).
  void ApplyFileText(const std::string& text);

  // Applies LANTERNA_API_HOST, LANTERNA_UI_HOST, LANTERNA_FILELIST_HOST,
  // LANTERNA_CA_FILE and LANTERNA_SKIN_PASSWORD when set.
  void ApplyEnvironment();
};

// Port and data folder the demo store uses when started without options; the
// compiled defaults above refer to them.
inline constexpr int kDemoStoreDefaultPort = 47443;
std::filesystem::path DemoStoreDefaultDataDir();

}  // namespace lanterna
