/*
 * Checks that the file parser tolerates comments, CRLF, garbage lines and unknown keys. Also
 * checks that the environment wins over the file, and the demo-store defaults.
 */
#include "client/platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lanterna {
namespace {

TEST(SettingsTest, FileOverridesDefaultsAndIgnoresNoise) {
  Settings s = Settings::Defaults();
  s.ApplyFileText(
      "# local store\n"
      "api_host = https://api.example.test:8443\r\n"
      "garbage line\n"
      "unknown_key=1\n"
      "skin_password=\n");
  EXPECT_EQ(s.apiHost, "https://api.example.test:8443");
  EXPECT_EQ(s.uiHost, Settings::Defaults().uiHost);
  // An empty value clears the field rather than keeping the default.
  EXPECT_EQ(s.skinPassword, "");
}

TEST(SettingsTest, EnvironmentOverridesFile) {
  Settings s = Settings::Defaults();
  s.ApplyFileText("ui_host=https://from-file\n");
  setenv("LANTERNA_UI_HOST", "https://from-env", 1);
  s.ApplyEnvironment();
  // Unset right away so the variable does not leak into other tests.
  unsetenv("LANTERNA_UI_HOST");
  EXPECT_EQ(s.uiHost, "https://from-env");
}

TEST(SettingsTest, DefaultsPointAtTheDemoStore) {
  const Settings s = Settings::Defaults();
  EXPECT_EQ(s.apiHost, "https://127.0.0.1:47443");
  EXPECT_EQ(s.skinPassword, "Wz8uLq3e");
  EXPECT_NE(s.caFile.find("lanterna-demo-store"), std::string::npos);
}

}  // namespace
}  // namespace lanterna
