/*
 * Opens the engine library with dlopen and fills each XL_ pointer member through dlsym. The
 * header's X-macro list drives both resolving and clearing, so the two stay in step. A module that
 * is already open is reused and only the lookups are redone. The first lookup that fails clears
 * every pointer and shows a message box.
 */
#include "client/download/down_wrapper.h"

#include <dlfcn.h>

#include <stdexcept>

#include "client/platform/message_box.h"
#include "client/platform/paths.h"

namespace lanterna {
namespace {

// Throwing on a null address stops the macro's run at the first missing name; the handler in Load
// then clears the pointers bound before it.
template <typename T>
void Resolve(void* module, const char* name, T* slot) {
  void* address = dlsym(module, name);
  if (!address)
    throw std::runtime_error("Failed to get address of function.");
  *slot = reinterpret_cast<T>(address);
}

}  // namespace

CDownWrapper::~CDownWrapper() {
  if (module_)
    dlclose(module_);
}

bool CDownWrapper::Load() {
  return Load(ExecutablePath().parent_path());
}

bool CDownWrapper::Load(const std::filesystem::path& exeDir) {
  if (!module_) {
    const std::filesystem::path library = exeDir / "Thunder" / "xldl.so";
    // RTLD_NOW binds all of the library's own symbols at load, so an unresolved one fails here
    // rather than at a later call.
    module_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_)
      return false;
  }
  try {
#define LANTERNA_RESOLVE(name) Resolve(module_, #name, &name);
    LANTERNA_XL_FUNCTIONS(LANTERNA_RESOLVE)
#undef LANTERNA_RESOLVE
  } catch (const std::runtime_error& e) {
    // A half-bound engine is never called: every pointer goes back to empty.
    Clear();
    ShowSystemMessageBox(e.what(), "错误", MessageBoxIcon::kQuestion);
    return false;
  }
  return true;
}

void CDownWrapper::Clear() {
#define LANTERNA_CLEAR(name) name = nullptr;
  LANTERNA_XL_FUNCTIONS(LANTERNA_CLEAR)
#undef LANTERNA_CLEAR
}

}  // namespace lanterna
