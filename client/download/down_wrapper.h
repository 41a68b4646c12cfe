// The binding of the download engine module: loads "Thunder/xldl.so" from the
// executable's folder and resolves its XL_ functions into a table of pointers.
// The download list and start-up reach the engine only through this object;
// every caller tests a pointer before calling through it.
#pragma once

#include <filesystem>

#include "engines/download/include/xldl_api.h"

// The engine's functions in the order the binding resolves them.
#define LANTERNA_XL_FUNCTIONS(X) \
  X(XL_Init)                     \
  X(XL_UnInit)                   \
  X(XL_CreateTask)               \
  X(XL_DeleteTask)               \
  X(XL_StartTask)                \
  X(XL_StopTask)                 \
  X(XL_ForceStopTask)            \
  X(XL_QueryTaskInfo)            \
  X(XL_QueryTaskInfoEx)          \
  X(XL_DelTempFile)              \
  X(XL_SetSpeedLimit)            \
  X(XL_SetUploadSpeedLimit)      \
  X(XL_SetProxy)                 \
  X(XL_SetUserAgent)             \
  X(XL_ParseThunderPrivateUrl)   \
  X(XL_GetFileSizeWithUrl)       \
  X(XL_SetFileIdAndSize)         \
  X(XL_SetAdditionInfo)          \
  X(XL_CreateTaskByURL)          \
  X(XL_CreateTaskByThunder)      \
  X(XL_CreateBTTaskByThunder)

namespace lanterna {

class CDownWrapper {
 public:
  CDownWrapper() = default;
  CDownWrapper(const CDownWrapper&) = delete;
  CDownWrapper& operator=(const CDownWrapper&) = delete;
  // Frees the library when it was loaded; XL_UnInit is tear-down's business.
  virtual ~CDownWrapper();

  // Loads the library beside the running executable.
  bool Load();
  // Loads "<exeDir>/Thunder/xldl.so" and resolves all 21 functions. A library
  // that cannot be loaded returns false silently; a missing function shows
  // "Failed to get address of function." in a box captioned "错误", leaves every
  // pointer empty and returns false (the library stays loaded).
  bool Load(const std::filesystem::path& exeDir);
  bool IsLoaded() const { return XL_Init != nullptr; }

  // The functions, in the order they are resolved. Empty until Load succeeds.
#define LANTERNA_XL_MEMBER(name) name##_t name = nullptr;
  LANTERNA_XL_FUNCTIONS(LANTERNA_XL_MEMBER)
#undef LANTERNA_XL_MEMBER

 private:
  void Clear();

  void* module_ = nullptr;
};

}  // namespace lanterna
