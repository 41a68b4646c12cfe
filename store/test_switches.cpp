/*
 * Holds per-endpoint fault-injection state and per-path file state under one mutex. The setters
 * arm counts and values; OnRequest, called for each API request, records the request and uses up
 * at most one armed fault. File paths carry one-shot stalls and revision counters. Reset clears
 * all of it.
 */
#include "store/test_switches.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace lanterna::store {
namespace {

// Position i names Endpoint i; EndpointByName and EndpointName both rely on this order.
constexpr std::array<const char*, static_cast<size_t>(Endpoint::kCount)> kNames = {
    "init", "orders", "isvip", "startdl", "store", "login", "files", "pay"};

}  // namespace

// A linear search over the names; an unknown name gives nullopt.
std::optional<Endpoint> EndpointByName(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (name == kNames[i])
      return static_cast<Endpoint>(i);
  }
  return std::nullopt;
}

const char* EndpointName(Endpoint endpoint) {
  return kNames[static_cast<size_t>(endpoint)];
}

Injection TestSwitches::OnRequest(Endpoint endpoint, RecordedRequest request, int* delayMs) {
  std::lock_guard lock(mutex_);
  State& state = states_[static_cast<size_t>(endpoint)];
  // The last request is overwritten on every call, even when the request is then dropped or
  // failed.
  state.last = std::move(request);
  *delayMs = state.delayMs;
  // Precedence is drop, status, body, code, one per request: with 1 drop and 2 statuses armed, the
  // first request is dropped and the next two get the status.
  if (state.dropCount > 0) {
    --state.dropCount;
    return {Injection::Kind::kDrop, 0};
  }
  if (state.statusCount > 0) {
    --state.statusCount;
    return {Injection::Kind::kHttpStatus, state.status};
  }
  if (state.bodyCount > 0) {
    --state.bodyCount;
    return {Injection::Kind::kBody, state.bodyStatus, state.body};
  }
  if (state.codeCount > 0) {
    --state.codeCount;
    return {Injection::Kind::kEnvelopeCode, state.code};
  }
  // When nothing is armed, a default Injection is returned.
  return {};
}

// A stall is removed when taken, so only the next request for that path is stalled.
std::optional<Stall> TestSwitches::TakeStall(const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto it = stalls_.find(path);
  if (it == stalls_.end())
    return std::nullopt;
  const Stall stall = it->second;
  stalls_.erase(it);
  return stall;
}

int TestSwitches::RevisionOf(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = revisions_.find(path);
  // A path that was never revised is at revision 0.
  return it == revisions_.end() ? 0 : it->second;
}

int TestSwitches::Revise(const std::string& path) {
  std::lock_guard lock(mutex_);
  // operator[] creates the entry as 0 before the increment, so the first Revise returns 1.
  return ++revisions_[path];
}

void TestSwitches::SetDesktopEntries(bool autorun, bool desktop) {
  std::lock_guard lock(mutex_);
  autorun_ = autorun;
  desktop_ = desktop;
}

bool TestSwitches::AutorunWanted() const {
  std::lock_guard lock(mutex_);
  return autorun_;
}

bool TestSwitches::DesktopWanted() const {
  std::lock_guard lock(mutex_);
  return desktop_;
}

void TestSwitches::FailWithStatus(Endpoint endpoint, int count, int status) {
  std::lock_guard lock(mutex_);
  State& state = states_[static_cast<size_t>(endpoint)];
  // Arming replaces the earlier count and status rather than adding to them; the other setters do
  // the same.
  state.statusCount = count;
  state.status = status;
}

void TestSwitches::FailWithCode(Endpoint endpoint, int count, int code) {
  std::lock_guard lock(mutex_);
  State& state = states_[static_cast<size_t>(endpoint)];
  state.codeCount = count;
  state.code = code;
}

void TestSwitches::AnswerWith(Endpoint endpoint, int count, int status, std::string body) {
  std::lock_guard lock(mutex_);
  State& state = states_[static_cast<size_t>(endpoint)];
  state.bodyCount = count;
  state.bodyStatus = status;
  state.body = std::move(body);
}

void TestSwitches::SetDelay(Endpoint endpoint, int ms) {
  std::lock_guard lock(mutex_);
  states_[static_cast<size_t>(endpoint)].delayMs = ms;
}

void TestSwitches::DropNext(Endpoint endpoint, int count) {
  std::lock_guard lock(mutex_);
  states_[static_cast<size_t>(endpoint)].dropCount = count;
}

void TestSwitches::StallFile(const std::string& path, Stall stall) {
  std::lock_guard lock(mutex_);
  stalls_[path] = stall;
}

void TestSwitches::Reset() {
  std::lock_guard lock(mutex_);
  // Assigning {} clears every endpoint's counts, delay, stored body and last request.
  states_ = {};
  stalls_.clear();
  revisions_.clear();
  autorun_ = desktop_ = false;
}

std::string TestSwitches::LastRequestJson(Endpoint endpoint) const {
  std::lock_guard lock(mutex_);
  const auto& last = states_[static_cast<size_t>(endpoint)].last;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  auto string = [&](const std::string& s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  };
  w.StartObject();
  w.Key("received");
  // "received" is false when nothing has arrived since the last reset, and the other keys are then
  // left out.
  w.Bool(last.has_value());
  if (last) {
    w.Key("method");
    string(last->method);
    w.Key("target");
    string(last->target);
    w.Key("headers");
    w.StartArray();
    // Each header becomes a [name, value] pair, which keeps duplicate names and their order.
    for (const auto& [name, value] : last->headers) {
      w.StartArray();
      string(name);
      string(value);
      w.EndArray();
    }
    w.EndArray();
    w.Key("body");
    string(last->body);
  }
  w.EndObject();
  return buffer.GetString();
}

}  // namespace lanterna::store
