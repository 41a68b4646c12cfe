// The published status of every task, readable from any thread without a lock.
//
// Slots live in static storage and are never freed, so a query with a stale
// handle reads valid memory; the generation in the handle tells whether the
// slot still belongs to that task. Only the engine thread writes a slot.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/platform/thread_owner.h"
#include "engines/download/include/xldl_api.h"

namespace lanterna::xldl {

inline constexpr size_t kMaxTasks = 1024;
inline constexpr size_t kNameChars = 260;

struct TaskStatus {
  std::atomic<uint32_t> generation{0};
  std::atomic<int32_t> state{0};
  std::atomic<int32_t> failCode{0};
  std::atomic<int32_t> httpStatus{0};
  std::atomic<int32_t> retryCount{0};
  std::atomic<int32_t> speed{0};
  std::atomic<int64_t> total{0};
  std::atomic<int64_t> downloaded{0};
  std::atomic<int64_t> resumedFrom{0};
  std::atomic<char16_t> fileName[kNameChars]{};
  std::atomic<char16_t> saveFolder[kNameChars]{};

  // Publishes a failure: the code first, so a reader that sees state 1 sees it.
  void SetFailed(int32_t code);
};

class TaskSlots {
 public:
  // Claims a free slot, fills its texts and returns its handle; 0 when all are taken.
  // Engine thread only.
  EngineTaskHandle Claim(std::u16string_view fileName, std::u16string_view saveFolder);
  // Invalidates the handle and returns the slot to the pool. Engine thread only.
  void Release(EngineTaskHandle handle);
  // The slot of a live handle, or nullptr.
  TaskStatus* Find(EngineTaskHandle handle);
  // Copies the status into info; false for a stale or unknown handle. No lock, no system call.
  bool Query(EngineTaskHandle handle, EngineTaskInfo* info) const;

  // The engine thread binds itself while it runs; Claim and Release assert it.
  ThreadOwner& Writer() { return writer_; }

  static TaskSlots& Instance();

 private:
  static size_t IndexOf(EngineTaskHandle handle);
  static uint32_t GenerationOf(EngineTaskHandle handle);

  ThreadOwner writer_;
  TaskStatus slots_[kMaxTasks];
  bool inUse_[kMaxTasks] = {};
};

}  // namespace lanterna::xldl
