#include "client/platform/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "client/platform/paths.h"

namespace lanterna {
namespace {

// The process's one log. Guarded by its mutex: workers, the engine threads'
// callers and the UI thread all write.
struct LogState {
  std::mutex mutex;
  LogOptions options;
  int fd = -1;
  std::size_t size = 0;
  bool open = false;
};

LogState& State() {
  // A function-local static, so the state is built on first use, also when Log runs before
  // OpenLog.
  static LogState state;
  return state;
}

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug:
      return "DEBUG";
    case LogLevel::kInfo:
      return "INFO";
    case LogLevel::kWarning:
      return "WARN";
    case LogLevel::kError:
      return "ERROR";
  }
  return "?";
}

std::string TimeStamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // The milliseconds within the current second: 1.234 s past the epoch gives 234, printed as
  // ".234".
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  // strftime writes 19 characters with this format, so the 4-character ".mmm" suffix fits after
  // them in the 32-byte buffer.
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
  return text;
}

int OpenAppend(const std::filesystem::path& file) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and O_CLOEXEC
  // keeps the descriptor out of started programs. Mode 0600 applies only when the file is created.
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    // write may take fewer bytes than asked, so the loop sends the rest. Any negative return gives
    // up, and part of the text may already be written.
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Caller holds the mutex.
void RotateIfFull(LogState& state, std::size_t incoming) {
  // Rotation comes before the write, so a line that would cross the limit starts the new file. For
  // example, 191 bytes held, maxBytes 200 and a 52-byte line give 243 > 200.
  if (state.fd < 0 || state.size + incoming <= state.options.maxBytes) {
    return;
  }
  ::close(state.fd);
  std::filesystem::path old = state.options.file;
  old += ".1";
  std::error_code ignored;
  std::filesystem::rename(state.options.file, old, ignored);
  // When this open fails, fd stays -1 and later lines go only to stderr, if that is on.
  state.fd = OpenAppend(state.options.file);
  state.size = 0;
}

}  // namespace

std::filesystem::path DefaultLogFile() {
  const char* stateHome = std::getenv("XDG_STATE_HOME");
  std::filesystem::path base = (stateHome != nullptr && stateHome[0] == '/')
                                   ? std::filesystem::path(stateHome)
                                   : HomeDir() / ".local" / "state";
  return base / "Lanterna3" / "lanterna.log";
}

LogOptions LogOptionsFromEnvironment() {
  LogOptions options;
  options.file = DefaultLogFile();
  const char* toStderr = std::getenv("LANTERNA_LOG_STDERR");
  options.toStderr = toStderr != nullptr && std::string_view(toStderr) == "1";
  const char* debug = std::getenv("LANTERNA_LOG_DEBUG");
  if (debug != nullptr && std::string_view(debug) == "1") {
    options.minLevel = LogLevel::kDebug;
  }
  return options;
}

bool OpenLog(const LogOptions& options) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.fd >= 0) {
    ::close(state.fd);
    state.fd = -1;
  }
  state.options = options;
  // Set before the file is opened, so an empty path or a failed open still leaves stderr logging
  // working.
  state.open = true;
  state.size = 0;
  if (options.file.empty()) {
    return true;
  }
  std::error_code error;
  const auto folder = options.file.parent_path();
  // Only the folder that holds the file gets mode 0700. Parent folders made by create_directories
  // keep the default mode.
  if (!folder.empty() && !std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);
  }
  state.fd = OpenAppend(options.file);
  if (state.fd < 0) {
    return false;
  }
  struct stat info {};
  // Counting the bytes already in the file makes rotation account for an earlier run's lines.
  if (::fstat(state.fd, &info) == 0) {
    state.size = static_cast<std::size_t>(info.st_size);
  }
  return true;
}

void CloseLog() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.fd >= 0) {
    ::close(state.fd);
  }
  state.fd = -1;
  state.open = false;
}

void Log(LogLevel level, std::string_view text) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  // Levels compare in enumerator order, with kDebug lowest, so the default minimum of kInfo drops
  // debug lines.
  if (!state.open || level < state.options.minLevel) {
    return;
  }
  std::string line = TimeStamp();
  line += ' ';
  line += LevelName(level);
  line += ' ';
  // One entry is one line: line breaks inside the text would let a value forge entries.
  for (char c : text) {
    line += (c == '\n' || c == '\r') ? ' ' : c;
  }
  line += '\n';
  if (state.options.toStderr) {
    WriteAll(STDERR_FILENO, line);
  }
  RotateIfFull(state, line.size());
  // The count grows only when the whole line was written.
  if (state.fd >= 0 && WriteAll(state.fd, line)) {
    state.size += line.size();
  }
}

std::string RedactSecret(std::string_view secret) {
  if (secret.empty()) {
    return {};
  }
  // The cut and the count are both in bytes, so a multi-byte UTF-8 character may be split. For
  // example, "ab" gives "ab…(2)".
  std::string text(secret.substr(0, 4));
  text += "\u2026(" + std::to_string(secret.size()) + ")";
  return text;
}

}  // namespace lanterna
