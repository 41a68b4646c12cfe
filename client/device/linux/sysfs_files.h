// Small readers for sysfs-like trees rooted anywhere (tests use temp folders).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lanterna {

// root + relative path, where root "/" or "" is the real file system.
std::filesystem::path UnderRoot(const std::string& root, const std::string& relative);

// Whole file as bytes; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path);
// Whole attribute as text with one trailing line feed removed.
std::optional<std::string> ReadAttribute(const std::filesystem::path& path);
// Directory entry names, sorted bytewise; nullopt when the folder cannot be read.
std::optional<std::vector<std::string>> SortedEntries(const std::filesystem::path& folder);
// The name a "subsystem" link of a device folder points to ("pci", "usb"...).
std::string SubsystemOf(const std::filesystem::path& device);

}  // namespace lanterna
