// A client process for the engine's tests and benchmark: downloads one file.
// Usage: xldl_child <url> <folder> <name> <bytes>
// With bytes >= 0 it prints "progress <n> state <s>" once at least that many bytes
// are in (or the task ended) and then waits to be killed. With bytes < 0 it waits
// for the end and exits 0 when the file is complete, 1 when the task failed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "engines/download/include/xldl_api.h"

namespace {

void CopyText(char16_t* dest, size_t capacity, const char* text) {
  // Test arguments are ASCII.
  size_t i = 0;
  for (; text[i] && i + 1 < capacity; ++i)
    dest[i] = static_cast<char16_t>(text[i]);
  dest[i] = 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || !XL_Init())
    return 2;
  static EngineTaskParam param{};
  param.retries = 5;
  param.reserved6 = 1;
  CopyText(param.url, std::size(param.url), argv[1]);
  CopyText(param.saveFolder, std::size(param.saveFolder), argv[2]);
  CopyText(param.fileName, std::size(param.fileName), argv[3]);
  const long long wanted = std::atoll(argv[4]);
  const EngineTaskHandle task = XL_CreateTask(&param);
  if (!task || !XL_StartTask(task))
    return 3;
  EngineTaskInfo info{};
  while (XL_QueryTaskInfoEx(task, &info) && info.state != kEngineTaskFailed &&
         info.state != kEngineTaskCompleted && (wanted < 0 || info.downloadedSize < wanted)) {
    usleep(10000);
  }
  if (wanted < 0) {
    XL_UnInit();
    if (info.state != kEngineTaskCompleted)
      std::fprintf(stderr, "failed with code %d\n", info.failCode);
    return info.state == kEngineTaskCompleted ? 0 : 1;
  }
  std::printf("progress %lld state %d\n", static_cast<long long>(info.downloadedSize), info.state);
  std::fflush(stdout);
  pause();
  return 0;
}
