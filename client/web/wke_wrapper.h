// The binding of the web engine module: loads "Web/Webkit.so" beside the
// executable and resolves its 162 functions into a table of pointers. The rest
// of the client reaches the engine only through this object; the binding adds
// no behaviour of its own.
#pragma once

#include <filesystem>

#include "client/web/wke_function_list.h"
#include "engines/web/include/wke_api.h"

// Additions of our module, resolved after the list when present (never reported
// as missing): the caller check of the bridge and the private TLS authority.
#define LANTERNA_WKE_OPTIONAL_FUNCTIONS(X) \
  X(wkeGetCallerInfo)                      \
  X(wkeSetTrustedCertificateFile)

namespace lanterna {

// One slot of the table: the engine's function pointer and a call-through of the
// same signature that does nothing and returns zero while the slot is empty.
template <typename F>
struct WkeSlot;

template <typename R, typename... A>
struct WkeSlot<R (*)(A...)> {
  R (*fn)(A...) = nullptr;

  R operator()(A... args) const {
    if (!fn)
      return R();
    return fn(args...);
  }
  explicit operator bool() const { return fn != nullptr; }
};

class CWkeWrapper {
 public:
  CWkeWrapper() = default;
  CWkeWrapper(const CWkeWrapper&) = delete;
  CWkeWrapper& operator=(const CWkeWrapper&) = delete;
  // Frees the library when it was loaded (wkeFinalize is tear-down's business).
  virtual ~CWkeWrapper();

  // Loads "<folder of the running executable>/Web/Webkit.so".
  bool Load();
  // Loads "<exeDir>/Web/Webkit.so" and resolves the list in order. A library that
  // cannot be loaded returns false with no message. The first missing name shows
  // "Failed to get address of function." (caption "错误") and returns false;
  // the slots resolved before it keep their addresses and the library stays loaded.
  bool Load(const std::filesystem::path& exeDir);
  bool IsLoaded() const { return module_ != nullptr; }

#define LANTERNA_WKE_MEMBER(name) WkeSlot<decltype(&::name)> name;
  LANTERNA_WKE_FUNCTIONS(LANTERNA_WKE_MEMBER)
  LANTERNA_WKE_OPTIONAL_FUNCTIONS(LANTERNA_WKE_MEMBER)
#undef LANTERNA_WKE_MEMBER

 private:
  void* module_ = nullptr;
};

// The process-wide binding; null when none exists. Start-up creates it.
extern CWkeWrapper* g_wkeWrapper;

}  // namespace lanterna
