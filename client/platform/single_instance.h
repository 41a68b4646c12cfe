// One running client per user. The first copy owns an abstract Unix socket named
// after the instance GUID and the user id; a later copy finds the name taken,
// connects, sends the wake message and ends. The running copy passes a wake on to
// its main window, and only once that window exists: before that a wake is dropped.
#pragma once

#include <cstdint>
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

  // The socket name: the GUID, "." and the user id. LANTERNA_INSTANCE_TAG, when
  // set, is appended so that test runs do not meet a client the user is running.
  static std::string DefaultName();

  // Claims `name` (DefaultName() when empty). When the name is taken, connects to
  // the running copy, sends kWakeMessage and returns kAnotherRuns.
  static Outcome Claim(const std::string& name = {});

  // Wakes arrive on the GTK main loop of the claiming thread and go to `handler`;
  // an empty handler drops them (the main window does not exist yet or any more).
  static void SetWakeHandler(std::function<void()> handler);

  // Gives the name up, e.g. before the installing copy starts the installed one,
  // so that the new process becomes the running copy. Safe to call more than once.
  static void Release();

  // Whether this process holds the name.
  static bool IsClaimed();
};

}  // namespace lanterna
