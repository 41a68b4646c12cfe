/*
 * Runs every download on one engine thread that owns the libcurl multi handle and the task map.
 * Each public method wraps its work in Call, so the work runs on that thread between transfer
 * steps. Run repeats a cycle: queued commands, curl_multi_perform, finished transfers handed to
 * their tasks, then a tick that picks how long curl_multi_poll may sleep. Handles are claimed from
 * and released to the TaskSlots singleton. Because Call waits for the engine thread, the other
 * methods need a successful Start.
 */
#include "engines/download/engine.h"

#include <algorithm>

#include "client/platform/text.h"

namespace lanterna::xldl {
namespace {

constexpr long kIdlePollMs = 1000;
constexpr long kBusyPollMs = 250;  // the speed is sampled at this pace

}  // namespace

Engine::Engine(EngineConfig config) {
  env_.config = std::move(config);
}

bool Engine::Start() {
  multi_.reset(curl_multi_init());
  if (!multi_)
    return false;
  env_.multi = multi_.get();
  curl_multi_setopt(env_.multi, CURLMOPT_MAX_HOST_CONNECTIONS, 8L);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    env_.multi = nullptr;
    multi_.reset();
    return false;
  }
  return true;
}

Engine::~Engine() {
  if (!thread_.joinable())
    return;
  // Queued as a command so that tasks are stopped on the engine thread; quit_ ends Run right after
  // this batch.
  Call([this] {
    for (auto& [handle, task] : tasks_) {
      task->Stop(env_);
      TaskSlots::Instance().Release(handle);
    }
    tasks_.clear();
    quit_ = true;
  });
  thread_.join();
}

Task* Engine::Find(EngineTaskHandle handle) {
  const auto it = tasks_.find(handle);
  return it == tasks_.end() ? nullptr : it->second.get();
}

EngineTaskHandle Engine::CreateTask(TaskSpec spec) {
  // spec may be captured by reference because Call returns only after the lambda has run. A 0
  // handle from Claim is passed back as no task.
  return Call([this, &spec]() -> EngineTaskHandle {
    const EngineTaskHandle handle =
        TaskSlots::Instance().Claim(Utf8ToWide(spec.fileName), Utf8ToWide(spec.saveFolder));
    if (handle == 0)
      return 0;
    tasks_[handle] =
        std::make_unique<Task>(handle, TaskSlots::Instance().Find(handle), std::move(spec));
    return handle;
  });
}

bool Engine::DeleteTask(EngineTaskHandle handle) {
  return Call([this, handle] {
    Task* task = Find(handle);
    if (!task)
      return false;
    task->Stop(env_);
    // The task is stopped before it is erased, and its slot is released after, so the slot is
    // freed only once the task is gone.
    tasks_.erase(handle);
    TaskSlots::Instance().Release(handle);
    return true;
  });
}

bool Engine::StartTask(EngineTaskHandle handle) {
  return Call([this, handle] {
    Task* task = Find(handle);
    return task && task->Start(env_);
  });
}

bool Engine::StopTask(EngineTaskHandle handle) {
  return Call([this, handle] {
    Task* task = Find(handle);
    if (!task)
      return false;
    task->Stop(env_);
    return true;
  });
}

bool Engine::DelTempFile(const std::string& folder, const std::string& name) {
  return Call([this, &folder, &name] {
    for (auto& [handle, task] : tasks_) {
      if (task->spec().saveFolder == folder && task->spec().fileName == name)
        task->Stop(env_);
    }
    return PartFile::RemoveTemporary(folder, name);
  });
}

bool Engine::SetExpectedSize(EngineTaskHandle handle, int64_t size) {
  return Call([this, handle, size] {
    Task* task = Find(handle);
    if (!task || task->IsActive())
      return false;
    task->spec().expectedSize = size;
    return true;
  });
}

bool Engine::AddHeader(EngineTaskHandle handle, std::string header) {
  return Call([this, handle, &header] {
    Task* task = Find(handle);
    if (!task || task->IsActive())
      return false;
    task->spec().headers.push_back(std::move(header));
    return true;
  });
}

void Engine::SetSpeedLimit(int64_t bytesPerSecond) {
  // A negative limit becomes 0; for example, -5 gives 0.
  Call([this, bytesPerSecond] { env_.speedLimit = std::max<int64_t>(bytesPerSecond, 0); });
}

void Engine::SetProxy(std::string proxy) {
  Call([this, &proxy] { env_.proxy = std::move(proxy); });
}

void Engine::SetUserAgent(std::string userAgent) {
  Call([this, &userAgent] { env_.config.userAgent = std::move(userAgent); });
}

void Engine::RunCommands() {
  std::deque<std::function<void()>> commands;
  {
    std::lock_guard lock(queueMutex_);
    // Swapping lets callers queue new commands while these run; commands queued meanwhile wait for
    // the next loop.
    commands.swap(queue_);
  }
  for (auto& command : commands)
    command();
}

void Engine::FinishTransfers() {
  int pending = 0;
  while (CURLMsg* msg = curl_multi_info_read(env_.multi, &pending)) {
    if (msg->msg != CURLMSG_DONE)
      continue;
    Task* task = nullptr;
    // The task pointer, kept as the easy handle's private data, leads back to its Task.
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &task);
    if (task)
      task->OnDone(env_, msg->data.result);
  }
}

long Engine::TickTasks() {
  const Clock::time_point now = Clock::now();
  // Starts at 250 ms while transfers run, else 1000 ms, and each task's next wake can only shorten
  // it. While busy, a wake in 120 ms gives 120, and a wake 40 ms in the past gives 0.
  long timeout = env_.activeTransfers > 0 ? kBusyPollMs : kIdlePollMs;
  for (auto& [handle, task] : tasks_) {
    task->OnTick(env_, now);
    if (const auto wake = task->NextWake()) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*wake - now).count();
      timeout = std::clamp<long>(static_cast<long>(ms), 0, timeout);
    }
  }
  return timeout;
}

void Engine::Run() {
  TaskSlots::Instance().Writer().BindToCurrentThread();
  while (true) {
    // Commands come first so that the quit_ set by the destructor's command is seen before any
    // more transfer work.
    RunCommands();
    if (quit_)
      break;
    int running = 0;
    curl_multi_perform(env_.multi, &running);
    FinishTransfers();
    const long timeout = TickTasks();
    curl_multi_poll(env_.multi, nullptr, 0, static_cast<int>(timeout), nullptr);
  }
  TaskSlots::Instance().Writer().Unbind();
}

}  // namespace lanterna::xldl
