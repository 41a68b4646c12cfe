/*
 * Builds a null-terminated argv from the program path and its arguments, then starts the program
 * with posix_spawn. File actions change to the working folder and close descriptors 3 and up, and
 * an attribute gives the program a new session. Once initialised, each spawn object is destroyed
 * whether or not the spawn ran.
 */
#include "client/install/process_start.h"

#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace lanterna {

bool StartDetachedProcess(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::filesystem::path& workingDir) {
  std::vector<std::string> argvText;
  argvText.push_back(program.string());
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argvText.size() + 1);
  // argv points into argvText's strings, so argvText must outlive the posix_spawn call.
  for (std::string& a : argvText)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0)
    return false;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  // The && chain stops at the first setup step that fails, and then posix_spawn is never called.
  bool ready = posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str()) == 0 &&
               posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
               posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID) == 0;
  pid_t pid = -1;
  // glibc reports a failed chdir or exec here, so success means the program runs.
  const bool started =
      ready && posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ) == 0;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

}  // namespace lanterna
