/*
 * Fills the client's identity in ClientInfo: a build stamp from the executable's link time, a
 * hardware string and its device id from the machine string, and the executable's folder, name and
 * distribution channel. ParseChannel strips the extension, then scans the name as three runs:
 * leading text, separators, and the letters and digits of the channel. InitIdentity sets the build
 * stamp first. When the machine string is empty, it then returns 1 after a message box, leaving
 * hardware, hwid and the path fields untouched.
 */
#include "client/app/identity.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "client/app/app_context.h"
#include "client/app/link_time.h"
#include "client/device/device_id.h"
#include "client/device/machine_string.h"
#include "client/platform/message_box.h"
#include "client/platform/paths.h"

namespace lanterna {
namespace {

constexpr size_t kChannelBuffer = 64;  // the channel fits in 63 characters

bool IsSeparator(char c) {
  return c == '#' || c == '_' || c == '@' || c == '.' || c == '(' || c == ')' || c == '!' ||
         c == '$';
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The last "." of the name starts the extension, unless a space follows it.
std::string_view RemoveExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return name;
  if (name.find(' ', dot) != std::string_view::npos)
    return name;
  return name.substr(0, dot);
}

}  // namespace

uint64_t BuildStampFromTime(std::time_t linkTime) {
  std::tm local{};
  // localtime_r follows the process time zone (TZ). If it fails, the stamp is 0.
  if (!localtime_r(&linkTime, &local))
    return 0;
  char text[64];
  // Each field is zero-padded, so the text is always 14 digits and strtoull gives a number in
  // which later local times are larger.
  std::snprintf(text, sizeof(text), "%4d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return std::strtoull(text, nullptr, 10);
}

std::string ParseChannel(std::string_view fileName) {
  const std::string_view name = RemoveExtension(fileName);
  size_t i = 0;
  while (i < name.size() && !IsSeparator(name[i]) && name[i] != '^')
    ++i;
  // A name that starts with a separator or '^', such as "_abc", has no leading run and falls back
  // to "main".
  if (i == 0)
    return "main";
  const size_t separatorsStart = i;
  while (i < name.size() && IsSeparator(name[i]))
    ++i;
  // A '^' right after the leading run ends it with no separator, so "Lanterna3^abc" gives "main".
  if (i == separatorsStart)
    return "main";
  const size_t channelStart = i;
  // The channel ends at the first character that is not an ASCII letter or digit, so
  // "Lanterna3_ab-cd" gives "ab".
  while (i < name.size() && IsAsciiAlnum(name[i]))
    ++i;
  const size_t length = i - channelStart;
  if (length == 0 || length >= kChannelBuffer)
    return "main";
  return std::string(name.substr(channelStart, length));
}

int InitIdentity(AppContext& app) {
  return InitIdentity(app, [] { return GetMachineString(); });
}

int InitIdentity(AppContext& app, const std::function<std::string()>& machineString) {
  ClientInfo& client = *app.client;
  // This is set before the machine-string check, so a run that returns 1 still carries the build
  // stamp.
  client.buildStamp = BuildStampFromTime(ExecutableLinkTime());

  const std::string machine = machineString();
  if (machine.empty()) {
    ShowSystemMessageBox("获取用户信息失败，请检查您的系统！", "错误", MessageBoxIcon::kQuestion);
    return 1;
  }
  client.hardware = HardwareString(machine);
  client.hwid = DeviceIdFromHardware(client.hardware);

  const std::filesystem::path exe = ExecutablePath();
  // With no executable path, exeDir and exeName stay empty and channel keeps its prior value,
  // "main" by default.
  if (!exe.empty()) {
    client.exeDir = exe.parent_path().string();
    client.exeName = exe.filename().string();
    client.channel = ParseChannel(client.exeName);
  }
  // ParseChannel never returns an empty string, so this only catches an empty channel set earlier
  // on the ClientInfo.
  if (client.channel.empty())
    client.channel = "main";
  // The web and download engine bindings are created by their own start-up steps.
  return 0;
}

}  // namespace lanterna
