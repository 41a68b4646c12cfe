/*
 * Opens the engine library beside the executable and fills each CWkeWrapper slot by name through
 * dlsym. The required list stops at its first failure and shows a message box; the optional list
 * is resolved afterwards, with failures ignored.
 */
#include "client/web/wke_wrapper.h"

#include <dlfcn.h>

#include "client/platform/message_box.h"
#include "client/platform/paths.h"

namespace lanterna {

CWkeWrapper* g_wkeWrapper = nullptr;

namespace {

constexpr char kCaption[] = "错误";

// Stores the address of name in slot; returns the failure text, or null.
template <typename Slot>
const char* Resolve(void* module, const char* name, Slot& slot) {
  if (!module)
    return "Failed to initialize function.";
  void* address = dlsym(module, name);
  if (!address)
    return "Failed to get address of function.";
  slot.fn = reinterpret_cast<decltype(slot.fn)>(address);
  return nullptr;
}

}  // namespace

CWkeWrapper::~CWkeWrapper() {
  if (module_)
    dlclose(module_);
}

bool CWkeWrapper::Load() {
  return Load(ExecutablePath().parent_path());
}

bool CWkeWrapper::Load(const std::filesystem::path& exeDir) {
  if (!module_) {
    const std::filesystem::path library = exeDir / "Web" / "Webkit.so";
    module_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_)
      return false;
  }
  const char* failure = nullptr;
// Once failure is set, the remaining names are skipped, so every slot after the first missing one
// stays empty.
#define LANTERNA_WKE_RESOLVE(name) \
  if (!failure)                    \
    failure = Resolve(module_, #name, name);
  LANTERNA_WKE_FUNCTIONS(LANTERNA_WKE_RESOLVE)
#undef LANTERNA_WKE_RESOLVE
  if (failure) {
    ShowSystemMessageBox(failure, kCaption, MessageBoxIcon::kQuestion);
    return false;
  }
// Results are discarded, so a missing optional function leaves an empty slot whose call-through
// returns zero.
#define LANTERNA_WKE_OPTIONAL(name) Resolve(module_, #name, name);
  LANTERNA_WKE_OPTIONAL_FUNCTIONS(LANTERNA_WKE_OPTIONAL)
#undef LANTERNA_WKE_OPTIONAL
  return true;
}

}  // namespace lanterna
