// The module's C entry points. Everything but XL_QueryTaskInfo(Ex) goes through
// the one engine; the queries read the published task status directly.
#define LANTERNA_XLDL_BUILDING
#include "engines/download/include/xldl_api.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "client/platform/curl_ptr.h"
#include "client/platform/log.h"
#include "client/platform/text.h"
#include "engines/download/engine.h"
#include "engines/download/file_name.h"
#include "engines/download/part_file.h"

namespace {

using lanterna::xldl::Engine;
using lanterna::xldl::EngineConfig;
using lanterna::xldl::TaskSpec;

std::mutex g_apiMutex;             // serialises the entry points that need the engine
std::unique_ptr<Engine> g_engine;  // guarded by g_apiMutex

// The text of a fixed UTF-16 array; false when it has no terminator inside the array.
// Records are byte-packed and may lie at any address: their texts are copied out
// byte for byte, never read through a char16_t pointer that may be misaligned.
bool ReadArrayBytes(const unsigned char* bytes, size_t capacity, std::string* out) {
  std::u16string text(capacity, u'\0');
  std::memcpy(text.data(), bytes, capacity * sizeof(char16_t));
  const size_t end = text.find(u'\0');
  if (end == std::u16string::npos)
    return false;
  text.resize(end);
  *out = lanterna::WideToUtf8(text);
  return true;
}

// The text field of a task record that starts `offset` bytes in and is `bytes` long.
bool ReadParamText(const EngineTaskParam* param, size_t offset, size_t bytes, std::string* out) {
  return ReadArrayBytes(reinterpret_cast<const unsigned char*>(param) + offset,
                        bytes / sizeof(char16_t), out);
}

std::string ReadText(const char16_t* text) {
  return text ? lanterna::WideToUtf8(std::u16string_view(text)) : std::string();
}

// The client's Data folder: the module lives in <install>/Thunder/.
std::filesystem::path DataDirOfModule() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&XL_Init), &info) == 0 || !info.dli_fname)
    return {};
  return std::filesystem::path(info.dli_fname).parent_path().parent_path() / "Data";
}

EngineConfig LoadConfig() {
  return EngineConfig::Load(DataDirOfModule());
}

EngineTaskHandle Create(TaskSpec spec) {
  if (spec.url.empty())
    return 0;
  std::lock_guard lock(g_apiMutex);
  return g_engine ? g_engine->CreateTask(std::move(spec)) : 0;
}

template <typename F>
EngineBool WithEngine(F fn) {
  std::lock_guard lock(g_apiMutex);
  return g_engine && fn(*g_engine) ? 1 : 0;
}

}  // namespace

extern "C" {

EngineBool XL_Init(void) {
  std::lock_guard lock(g_apiMutex);
  if (g_engine)
    return 1;
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    return 0;
  // The module keeps its own handle on the client's log file (appends are atomic).
  (void)lanterna::OpenLog(lanterna::LogOptionsFromEnvironment());
  auto engine = std::make_unique<Engine>(LoadConfig());
  if (!engine->Start()) {
    curl_global_cleanup();
    return 0;
  }
  g_engine = std::move(engine);
  return 1;
}

EngineBool XL_UnInit(void) {
  std::lock_guard lock(g_apiMutex);
  if (!g_engine)
    return 1;
  g_engine.reset();
  curl_global_cleanup();
  lanterna::CloseLog();
  return 1;
}

EngineTaskHandle XL_CreateTask(const EngineTaskParam* param) {
  if (!param)
    return 0;
  TaskSpec spec;
  if (!ReadParamText(param, offsetof(EngineTaskParam, url), sizeof(EngineTaskParam::url),
                     &spec.url) ||
      !ReadParamText(param, offsetof(EngineTaskParam, refUrl), sizeof(EngineTaskParam::refUrl),
                     &spec.referrer) ||
      !ReadParamText(param, offsetof(EngineTaskParam, fileName), sizeof(EngineTaskParam::fileName),
                     &spec.fileName) ||
      !ReadParamText(param, offsetof(EngineTaskParam, saveFolder),
                     sizeof(EngineTaskParam::saveFolder), &spec.saveFolder)) {
    return 0;
  }
  const int32_t retries = param->retries;  // a copy: the packed field may be misaligned
  spec.retries = std::clamp(retries, 0, 100);
  return Create(std::move(spec));
}

EngineBool XL_DeleteTask(EngineTaskHandle task) {
  return WithEngine([task](Engine& e) { return e.DeleteTask(task); });
}

EngineBool XL_StartTask(EngineTaskHandle task) {
  return WithEngine([task](Engine& e) { return e.StartTask(task); });
}

EngineBool XL_StopTask(EngineTaskHandle task) {
  return WithEngine([task](Engine& e) { return e.StopTask(task); });
}

EngineBool XL_ForceStopTask(EngineTaskHandle task) {
  // Stopping is immediate already: the transfer is gone and the file closed on return.
  return XL_StopTask(task);
}

EngineBool XL_QueryTaskInfo(EngineTaskHandle task, EngineTaskInfo* info) {
  return XL_QueryTaskInfoEx(task, info);
}

EngineBool XL_QueryTaskInfoEx(EngineTaskHandle task, EngineTaskInfo* info) {
  return lanterna::xldl::TaskSlots::Instance().Query(task, info) ? 1 : 0;
}

EngineBool XL_DelTempFile(const EngineTaskParam* param) {
  std::string folder, name;
  if (!param ||
      !ReadParamText(param, offsetof(EngineTaskParam, saveFolder),
                     sizeof(EngineTaskParam::saveFolder), &folder) ||
      !ReadParamText(param, offsetof(EngineTaskParam, fileName), sizeof(EngineTaskParam::fileName),
                     &name) ||
      !lanterna::xldl::IsSafeFileName(name) || folder.empty()) {
    return 0;  // a name that could reach outside the folder deletes nothing
  }
  std::lock_guard lock(g_apiMutex);
  if (g_engine)
    return g_engine->DelTempFile(folder, name) ? 1 : 0;
  return lanterna::xldl::PartFile::RemoveTemporary(folder, name) ? 1 : 0;
}

void XL_SetSpeedLimit(int32_t kibPerSecond) {
  WithEngine([kibPerSecond](Engine& e) {
    e.SetSpeedLimit(static_cast<int64_t>(std::max(kibPerSecond, 0)) * 1024);
    return true;
  });
}

void XL_SetUploadSpeedLimit(int32_t, int32_t) {}

EngineBool XL_SetProxy(const char16_t* proxy) {
  std::string text = ReadText(proxy);
  if (text.find_first_of("\r\n") != std::string::npos)
    return 0;
  return WithEngine([&text](Engine& e) {
    e.SetProxy(std::move(text));
    return true;
  });
}

void XL_SetUserAgent(const char16_t* userAgent) {
  std::string text = ReadText(userAgent);
  if (text.empty() || text.find_first_of("\r\n") != std::string::npos)
    return;
  WithEngine([&text](Engine& e) {
    e.SetUserAgent(std::move(text));
    return true;
  });
}

EngineBool XL_ParseThunderPrivateUrl(const char16_t*, char16_t* url, int32_t urlChars) {
  if (url && urlChars > 0)
    url[0] = 0;
  return 0;
}

EngineBool XL_GetFileSizeWithUrl(const char16_t* url, int64_t* size) {
  if (!url || !size)
    return 0;
  const std::string address = ReadText(url);
  const EngineConfig config = LoadConfig();
  const lanterna::CurlEasyPtr owned(curl_easy_init());
  if (!owned)
    return 0;
  CURL* easy = owned.get();
  lanterna::xldl::ApplyRequestOptions(easy, address, config);
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, config.connectSeconds + config.stallSeconds);
  curl_off_t length = -1;
  const bool ok =
      curl_easy_perform(easy) == CURLE_OK &&
      curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0;
  if (ok)
    *size = length;
  return ok ? 1 : 0;
}

EngineBool XL_SetFileIdAndSize(EngineTaskHandle task, const char16_t*, int64_t size) {
  if (size < 0)
    return 0;
  return WithEngine([task, size](Engine& e) { return e.SetExpectedSize(task, size); });
}

EngineBool XL_SetAdditionInfo(EngineTaskHandle task, const char16_t* header) {
  std::string text = ReadText(header);
  // One header line only: a line break would smuggle in further headers or a body.
  if (text.find(':') == std::string::npos || text.find_first_of("\r\n") != std::string::npos)
    return 0;
  return WithEngine([task, &text](Engine& e) { return e.AddHeader(task, std::move(text)); });
}

EngineTaskHandle XL_CreateTaskByURL(const char16_t* url, const char16_t* saveFolder,
                                    const char16_t* fileName, EngineBool resume) {
  TaskSpec spec;
  spec.url = ReadText(url);
  spec.saveFolder = ReadText(saveFolder);
  spec.fileName = ReadText(fileName);
  spec.resume = resume != 0;
  return Create(std::move(spec));
}

EngineTaskHandle XL_CreateTaskByThunder(const char16_t*, const char16_t*, const char16_t*) {
  return 0;
}

EngineTaskHandle XL_CreateBTTaskByThunder(const char16_t*, const char16_t*) {
  return 0;
}

}  // extern "C"
