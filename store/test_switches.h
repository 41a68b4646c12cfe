// Fault injection for tests (only with --test-switches): failed, slow and dropped
// answers per endpoint, stalled file transfers, and a record of the last request
// each endpoint received. Every switch is bounded in count and time.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanterna::store {

enum class Endpoint { kInit, kOrders, kIsVip, kStartDl, kStore, kLogin, kFiles, kPay, kCount };

std::optional<Endpoint> EndpointByName(std::string_view name);
const char* EndpointName(Endpoint endpoint);

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// What the next answer of an endpoint has to be instead of the real one.
struct Injection {
  enum class Kind { kNone, kHttpStatus, kEnvelopeCode, kDrop, kBody };
  Kind kind = Kind::kNone;
  int value = 0;     // HTTP status or envelope code
  std::string body;  // kBody: the whole answer
};

struct Stall {
  long long afterBytes = 0;
  int seconds = 0;
};

class TestSwitches {
 public:
  static constexpr int kMaxCount = 1000;
  static constexpr int kMaxDelayMs = 120000;
  static constexpr int kMaxStallSeconds = 120;

  static constexpr size_t kMaxBody = 1 << 20;

  // Records the request as the endpoint's last one and takes the next injected
  // fault (drop first, then an HTTP status, then a given body, then an envelope code). Returns the
  // delay to wait before answering in *delayMs.
  Injection OnRequest(Endpoint endpoint, RecordedRequest request, int* delayMs);
  // The stall armed for this (decoded) path, taken once.
  std::optional<Stall> TakeStall(const std::string& path);
  // How often the file at this (decoded) path was revised; 0 at first.
  int RevisionOf(const std::string& path) const;
  // Gives the file new content and validators; returns the new revision.
  int Revise(const std::string& path);
  // What init answers for "autorun" and "desktop": false unless a test asks, so
  // that a demo never makes a client start with the session or put an entry on
  // the desktop.
  void SetDesktopEntries(bool autorun, bool desktop);
  bool AutorunWanted() const;
  bool DesktopWanted() const;

  void FailWithStatus(Endpoint endpoint, int count, int status);
  void FailWithCode(Endpoint endpoint, int count, int code);
  void AnswerWith(Endpoint endpoint, int count, int status, std::string body);
  void SetDelay(Endpoint endpoint, int ms);
  void DropNext(Endpoint endpoint, int count);
  void StallFile(const std::string& path, Stall stall);
  void Reset();

  // {"received":bool,"method":..,"target":..,"headers":[[name,value],..],"body":..}
  std::string LastRequestJson(Endpoint endpoint) const;

 private:
  struct State {
    int statusCount = 0;
    int status = 0;
    int codeCount = 0;
    int code = 0;
    int bodyCount = 0;
    int bodyStatus = 0;
    std::string body;
    int dropCount = 0;
    int delayMs = 0;
    std::optional<RecordedRequest> last;
  };
  mutable std::mutex mutex_;
  std::array<State, static_cast<size_t>(Endpoint::kCount)> states_;
  std::map<std::string, Stall> stalls_;
  std::map<std::string, int> revisions_;
  bool autorun_ = false;
  bool desktop_ = false;
};

}  // namespace lanterna::store
