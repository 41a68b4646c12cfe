// Renders a window to a PNG file without showing it, so tests and people can
// look at a window's layout. A hidden window is laid out offscreen at its
// current (or skin) size for the snapshot.
#pragma once

#include <filesystem>
#include <string>

namespace lanterna {

class CWindowWnd;

// False with *error set when the window has no content or the file cannot be written.
bool RenderWindowToPng(CWindowWnd& window, const std::filesystem::path& file,
                       std::string* error = nullptr);

}  // namespace lanterna
