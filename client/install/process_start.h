// Starting another program detached from this one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lanterna {

// Starts `program` with `args` (argv[0] is the program's path) in `workingDir`,
// in a session of its own, with this process's environment and none of its open
// files beyond standard input, output and error. True once the program runs; the
// new process is not waited for.
[[nodiscard]] bool StartDetachedProcess(const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        const std::filesystem::path& workingDir);

}  // namespace lanterna
