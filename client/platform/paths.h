// Where the client and its data live.
#pragma once

#include <filesystem>
#include <optional>

namespace lanterna {

// Full path of the running executable (/proc/self/exe); empty on failure.
std::filesystem::path ExecutablePath();

// The install folder: $XDG_DATA_HOME/Lanterna3, by default ~/.local/share/Lanterna3.
std::filesystem::path InstallDir();

// $XDG_DATA_HOME, or $HOME/.local/share.
std::filesystem::path UserDataHome();

// $XDG_CONFIG_HOME, or $HOME/.config.
std::filesystem::path UserConfigHome();

// $HOME, or the password database's home folder.
std::filesystem::path HomeDir();

}  // namespace lanterna
