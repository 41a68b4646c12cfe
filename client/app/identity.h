// The client's identity: build stamp, device identifier and channel.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace lanterna {

class AppContext;

// The link time in this machine's local time (time zone and daylight saving)
// as the number whose digits read yyyymmddhhmmss.
uint64_t BuildStampFromTime(std::time_t linkTime);

// The distribution channel from the executable's file name: the extension is
// removed; then a leading run of characters other than # ^ _ @ . ( ) ! $, a
// run of separators from # _ @ . ( ) ! $, and the run of ASCII letters and
// digits that follows is the channel (fewer than 64 of them). "main" otherwise.
std::string ParseChannel(std::string_view fileName);

// Fills buildStamp, hardware (machine string + "_VER_3.0"), hwid, exeDir,
// exeName and channel of app.client. Returns 0, or 1 after telling the user
// when the machine string is empty.
int InitIdentity(AppContext& app);
int InitIdentity(AppContext& app, const std::function<std::string()>& machineString);

}  // namespace lanterna
