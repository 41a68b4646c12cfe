/*
 * Keeps a fixed table of task status slots that the engine thread claims, fills and releases while
 * any thread reads them through Query. A handle packs the slot's generation in its high 32 bits
 * and the slot index plus one in its low 32 bits, so no handle is 0. Release advances the
 * generation, which makes every earlier handle of that slot stop matching. Query copies the fields
 * without a lock and checks the generation before and after the copy. The plain inUse_ array is
 * used only by Claim, Release and Find; Query never reads it.
 */
#include "engines/download/task_slots.h"

#include <cstring>

namespace lanterna::xldl {
namespace {

static_assert(sizeof(EngineTaskHandle) == 8, "handles carry a slot index and a generation");

// Stores at most kNameChars - 1 units and zero-fills the rest, so the array always ends in 0: a
// 300-unit name keeps its first 259 units, and index 259 onward holds 0.
void StoreText(std::atomic<char16_t>* dest, std::u16string_view text) {
  size_t i = 0;
  for (; i < text.size() && i + 1 < kNameChars; ++i)
    dest[i].store(text[i], std::memory_order_relaxed);
  for (; i < kNameChars; ++i)
    dest[i].store(0, std::memory_order_relaxed);
}

// The last unit is forced to 0 after the copy, so the result is terminated even if the units were
// read while the writer was storing a new name.
void LoadText(const std::atomic<char16_t>* src, char16_t* dest) {
  for (size_t i = 0; i < kNameChars; ++i)
    dest[i] = src[i].load(std::memory_order_relaxed);
  dest[kNameChars - 1] = 0;
}

}  // namespace

void TaskStatus::SetFailed(int32_t code) {
  failCode.store(code, std::memory_order_relaxed);
  speed.store(0, std::memory_order_relaxed);
  state.store(kEngineTaskFailed, std::memory_order_release);
}

namespace {
// At namespace scope, made when the module is loaded and never destroyed before
// it is unloaded (its members are trivially destructible), so a query can never
// meet the table half made or gone.
TaskSlots g_slots;
}  // namespace

TaskSlots& TaskSlots::Instance() {
  return g_slots;
}

// The low 32 bits minus one: handle (2 << 32) | 4 gives index 3, and a low word of 0 wraps to a
// huge value that every caller rejects with index >= kMaxTasks.
size_t TaskSlots::IndexOf(EngineTaskHandle handle) {
  return (handle & 0xFFFFFFFFu) - 1;
}

uint32_t TaskSlots::GenerationOf(EngineTaskHandle handle) {
  return static_cast<uint32_t>(static_cast<uint64_t>(handle) >> 32);
}

EngineTaskHandle TaskSlots::Claim(std::u16string_view fileName, std::u16string_view saveFolder) {
  writer_.AssertOwned("TaskSlots::Claim");
  // A linear scan takes the lowest free slot, so a just-released slot is the next one handed out.
  for (size_t i = 0; i < kMaxTasks; ++i) {
    if (inUse_[i])
      continue;
    inUse_[i] = true;
    TaskStatus& s = slots_[i];
    // The generation was advanced when the slot was last released, so no old
    // handle matches while the fields below are rewritten.
    s.state.store(kEngineTaskPaused, std::memory_order_relaxed);
    s.failCode.store(0, std::memory_order_relaxed);
    s.httpStatus.store(0, std::memory_order_relaxed);
    s.retryCount.store(0, std::memory_order_relaxed);
    s.speed.store(0, std::memory_order_relaxed);
    s.total.store(0, std::memory_order_relaxed);
    s.downloaded.store(0, std::memory_order_relaxed);
    s.resumedFrom.store(0, std::memory_order_relaxed);
    StoreText(s.fileName, fileName);
    StoreText(s.saveFolder, saveFolder);
    std::atomic_thread_fence(std::memory_order_release);
    const uint64_t gen = s.generation.load(std::memory_order_relaxed);
    // Index plus one keeps a slot-0 handle of generation 0 from being 0; slot 3 at generation 2
    // yields (2 << 32) | 4.
    return static_cast<EngineTaskHandle>((gen << 32) | (i + 1));
  }
  return 0;
}

void TaskSlots::Release(EngineTaskHandle handle) {
  writer_.AssertOwned("TaskSlots::Release");
  TaskStatus* s = Find(handle);
  if (!s)
    return;
  // The generation moves first, so a Query that already started copying this slot fails its
  // re-check instead of reporting the released task.
  s->generation.fetch_add(1, std::memory_order_acq_rel);
  s->state.store(0, std::memory_order_relaxed);
  inUse_[IndexOf(handle)] = false;
}

TaskStatus* TaskSlots::Find(EngineTaskHandle handle) {
  const size_t index = IndexOf(handle);
  if (handle == 0 || index >= kMaxTasks || !inUse_[index])
    return nullptr;
  TaskStatus& s = slots_[index];
  if (s.generation.load(std::memory_order_acquire) != GenerationOf(handle))
    return nullptr;
  return &s;
}

bool TaskSlots::Query(EngineTaskHandle handle, EngineTaskInfo* info) const {
  const size_t index = IndexOf(handle);
  // Readers never consult inUse_, which is plain memory written by the engine thread; the
  // generation and the nonzero state decide instead.
  if (handle == 0 || !info || index >= kMaxTasks)
    return false;
  const TaskStatus& s = slots_[index];
  const uint32_t gen = GenerationOf(handle);
  if (s.generation.load(std::memory_order_acquire) != gen)
    return false;
  EngineTaskInfo out;
  std::memset(&out, 0, sizeof(out));
  out.state = s.state.load(std::memory_order_acquire);
  if (out.state == 0)
    return false;  // never handed out
  out.failCode = s.failCode.load(std::memory_order_relaxed);
  out.httpStatus = s.httpStatus.load(std::memory_order_relaxed);
  out.retryCount = s.retryCount.load(std::memory_order_relaxed);
  out.speed = s.speed.load(std::memory_order_relaxed);
  out.totalSize = s.total.load(std::memory_order_relaxed);
  out.downloadedSize = s.downloaded.load(std::memory_order_relaxed);
  out.resumedFrom = s.resumedFrom.load(std::memory_order_relaxed);
  LoadText(s.fileName, out.fileName);
  LoadText(s.saveFolder, out.saveFolder);
  // Progress stays 0 from the memset when the total is unknown or 0; 500 of 2000 bytes gives 0.25.
  if (out.state == kEngineTaskCompleted) {
    out.progress = 1.0f;
  } else if (out.totalSize > 0) {
    out.progress = static_cast<float>(static_cast<double>(out.downloadedSize) /
                                      static_cast<double>(out.totalSize));
  }
  // Re-check after the copy: a slot released and reused meanwhile must not
  // hand another task's values to this handle.
  std::atomic_thread_fence(std::memory_order_acquire);
  if (s.generation.load(std::memory_order_relaxed) != gen)
    return false;
  // The caller's record is written once and only on success, so a false return leaves it
  // untouched.
  std::memcpy(info, &out, sizeof(out));
  return true;
}

}  // namespace lanterna::xldl
