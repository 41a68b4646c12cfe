// One running client per user. The first copy holds a lock file and listens on
// a Unix socket named after the instance GUID, both in a folder only the user
// can enter; a later copy finds the lock taken, connects, sends the wake
// message and ends. The running copy passes a wake on to its main window, and
// only once that window exists: before that a wake is dropped.
//
// Nobody else can take the name or reach the socket: the folder is
// $XDG_RUNTIME_DIR when it is the user's own and closed to everyone else, or
// else a folder of the user's own kept at mode 0700. Even so, the running copy
// checks each caller's user right after accepting it, keeps at most a few
// connections open, drops callers that stay silent and backs off when it runs
// out of descriptors, so a flood of connections cannot starve it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace lanterna {

inline constexpr char kInstanceGuid[] = "{AA3FFA7F-BDB4-010D-2638-B0A936274932}";
// The message a second copy sends to the running one.
inline constexpr uint32_t kWakeMessage = 2024;

class SingleInstance {
 public:
  enum class Outcome {
    kFirst,        // this process is the running copy now
    kAnotherRuns,  // a copy already runs; it has been sent the wake
  };

  // Connections the running copy keeps open at a time, and how long one may
  // stay silent before it is closed.
  static constexpr int kMaxConnections = 8;
  static constexpr std::chrono::milliseconds kSilenceLimit{1000};

  // The name: the GUID. LANTERNA_INSTANCE_TAG, when set, is appended after a
  // "." so that test runs do not meet a client the user is running.
  static std::string DefaultName();

  // The folder that holds the lock and the socket: $XDG_RUNTIME_DIR when it is
  // an absolute path to a folder (not a link) owned by this user with no access
  // for group or others; otherwise $XDG_CACHE_HOME/Lanterna3 (default
  // ~/.cache/Lanterna3), made with mode 0700 or set to it when it is the
  // user's. Empty when neither can be used.
  static std::filesystem::path Folder();

  // Claims `name` (DefaultName() when empty): the socket is Folder()/name and
  // the lock Folder()/name + ".lock". When another copy holds the lock,
  // connects to it, sends kWakeMessage when the listener is this user's, and
  // returns kAnotherRuns. Without a usable folder the client runs (kFirst)
  // without a single-instance name.
  [[nodiscard]] static Outcome Claim(const std::string& name = {});

  // Wakes arrive on the GTK main loop of the claiming thread and go to `handler`;
  // an empty handler drops them (the main window does not exist yet or any more).
  static void SetWakeHandler(std::function<void()> handler);

  // Gives the name up (closes the connections and the socket, removes the
  // socket file, releases the lock), e.g. before the installing copy starts the
  // installed one or before tear-down, so that a new start becomes the running
  // copy. Safe to call more than once.
  static void Release();

  // Whether this process holds the name.
  static bool IsClaimed();
};

}  // namespace lanterna
