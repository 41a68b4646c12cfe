// The client's log: one file for support, $XDG_STATE_HOME/Lanterna3/lanterna.log
// (by default ~/.local/state/Lanterna3/lanterna.log), and stderr when asked
// (LANTERNA_LOG_STDERR=1). The file is bounded: past its size limit it is moved
// to "lanterna.log.1" (the one before is dropped) and a new one begun.
//
// Lines are "YYYY-MM-DD HH:MM:SS.mmm LEVEL text". Never log a sign-in token or a
// whole device identifier: pass them through RedactSecret first.
//
// Safe to call from any thread; before OpenLog (and after CloseLog) lines go
// nowhere, so libraries may log without knowing whether a log is open.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace lanterna {

enum class LogLevel { kDebug, kInfo, kWarning, kError };

struct LogOptions {
  std::filesystem::path file;          // empty: no file
  std::size_t maxBytes = 1024 * 1024;  // rotate once the file grows past this
  bool toStderr = false;
  LogLevel minLevel = LogLevel::kInfo;
};

// $XDG_STATE_HOME/Lanterna3/lanterna.log, or $HOME/.local/state/Lanterna3/lanterna.log.
std::filesystem::path DefaultLogFile();

// The options the client runs with: the default file, stderr and debug lines when
// LANTERNA_LOG_STDERR / LANTERNA_LOG_DEBUG are "1".
LogOptions LogOptionsFromEnvironment();

// Opens (creating its folder, mode 0700) and appends. False when the file cannot be
// opened; stderr logging still works then.
[[nodiscard]] bool OpenLog(const LogOptions& options);
void CloseLog();

void Log(LogLevel level, std::string_view text);
inline void LogInfo(std::string_view text) {
  Log(LogLevel::kInfo, text);
}
inline void LogWarning(std::string_view text) {
  Log(LogLevel::kWarning, text);
}
inline void LogError(std::string_view text) {
  Log(LogLevel::kError, text);
}

// The first four characters and the length, e.g. "a1b2…(32)"; "" stays "".
std::string RedactSecret(std::string_view secret);

}  // namespace lanterna
