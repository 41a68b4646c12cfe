// The two engine bindings of the process. Start-up creates both (unloaded)
// after the identity step, loads and initialises them, and finalises and
// deletes them at tear-down. The web engine binding is reached through
// g_wkeWrapper (client/web/wke_wrapper.h), the download engine's through
// DownloadEngine().
#pragma once

namespace lanterna {

class CDownWrapper;

// The process-wide download engine binding; null before start-up has made it
// and after tear-down.
CDownWrapper* DownloadEngine();

}  // namespace lanterna
