/*
 * Runs one download as a libcurl easy transfer added to the engine's shared multi handle, writing
 * the body through PartFile. Start resets the counters and calls BeginAttempt, which opens the
 * part file, chooses the resume offset and builds the request. The header callback gathers
 * validator headers, and at the blank line ending a 200 or 206 header block OnResponseStart checks
 * the range and saves the validator before OnData writes the body. OnDone ends each transfer and
 * then completes, fails, restarts from zero or schedules a retry. OnTick, called by the engine,
 * starts due retries, detects stalls and smooths the speed, all reported through the TaskStatus
 * atomics.
 */
#include "engines/download/task.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include "client/platform/log.h"
#include "engines/download/failure_map.h"
#include "engines/download/file_name.h"

namespace lanterna::xldl {
namespace {

// The speed is resampled at most four times a second.
constexpr auto kSampleInterval = std::chrono::milliseconds(250);
constexpr double kSpeedWeight = 0.25;  // weight of the newest sample: about a second of history
// Counted per Start: the third restart from zero fails instead.
constexpr int kMaxRestarts = 2;
constexpr long kMaxBackoffMs = 30000;
// Passed as CURLOPT_BUFFERSIZE, the largest piece the write callback receives.
constexpr long kBufferBytes = 256 * 1024;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

// Only s is lowered, so prefix must be lowercase: "HTTP/1.1" matches "http/".
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
      return false;
  }
  return true;
}

// Surrounding space is allowed; a sign, trailing text, overflow or a negative value is rejected.
bool ParseInt64(std::string_view s, int64_t* out) {
  s = Trim(s);
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && ptr == s.data() + s.size() && *out >= 0;
}

// "bytes first-last/total"; total is -1 for "*".
bool ParseContentRange(std::string_view s, int64_t* first, int64_t* total) {
  s = Trim(s);
  if (!StartsWithIgnoreCase(s, "bytes "))
    return false;
  s.remove_prefix(6);
  const auto dash = s.find('-');
  const auto slash = s.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
    return false;
  int64_t last = 0;
  if (!ParseInt64(s.substr(0, dash), first) ||
      !ParseInt64(s.substr(dash + 1, slash - dash - 1), &last)) {
    return false;
  }
  const std::string_view totalText = Trim(s.substr(slash + 1));
  if (totalText == "*") {
    *total = -1;
    return true;
  }
  // The last byte must lie inside the total and not before the first: "bytes 5-4/10" fails.
  return ParseInt64(totalText, total) && last < *total && *first <= last;
}

}  // namespace

Task::Task(EngineTaskHandle handle, TaskStatus* status, TaskSpec spec)
    : handle_(handle), status_(status), spec_(std::move(spec)) {}

// The engine removes transfers before it destroys tasks; the owning pointers are
// the last guard.
Task::~Task() = default;

// Only a completed task refuses; an active one keeps running. Each Start resets the counters, so a
// new run gets the full retry and restart budget.
bool Task::Start(TransferEnv& env) {
  const int32_t state = this->state();
  if (state == kEngineTaskCompleted)
    return false;
  if (IsActive())
    return true;
  status_->failCode.store(0, std::memory_order_relaxed);
  status_->state.store(kEngineTaskStarting, std::memory_order_release);
  attempts_ = restarts_ = retriesMade_ = 0;
  status_->retryCount.store(0, std::memory_order_relaxed);
  BeginAttempt(env);
  return true;
}

// Closing the part file releases its lock and gives back reserved space; a failed or completed
// state stays as it is.
void Task::Stop(TransferEnv& env) {
  EndTransfer(env);
  retryPending_ = false;
  part_.Close();
  status_->speed.store(0, std::memory_order_relaxed);
  const int32_t state = this->state();
  if (state != kEngineTaskFailed && state != kEngineTaskCompleted) {
    status_->state.store(kEngineTaskPaused, std::memory_order_release);
  }
}

void Task::Fail(TransferEnv& env, int32_t code) {
  EndTransfer(env);
  retryPending_ = false;
  part_.Close();  // what was written stays
  status_->SetFailed(code);
}

void Task::BeginAttempt(TransferEnv& env) {
  // The name is checked before any file is created.
  if (!IsSafeFileName(spec_.fileName)) {
    Fail(env, kEngineFailCreateFile);
    return;
  }
  if (!part_.IsOpen()) {
    int32_t code = part_.Open(spec_.saveFolder, spec_.fileName);
    // A first run without resume drops old data; resume is then set, so retries and restarts keep
    // what this run wrote.
    if (code == kEngineFailNone && !spec_.resume)
      code = part_.Restart();
    if (code != kEngineFailNone) {
      Fail(env, code);
      return;
    }
    spec_.resume = true;  // only the first run may drop old data
  }
  int64_t offset = part_.Offset();
  const int64_t savedLength = part_.Saved().length;
  // With a saved length of 10 and 10 bytes on disk the request starts at 9; the 206 must then
  // report first 9, and rewriting that byte changes nothing.
  if (offset > 0 && savedLength > 0 && offset >= savedLength) {
    // All data is here: fetch the last byte again, which proves the server's copy unchanged.
    offset = savedLength - 1;
    part_.SeekBack(offset);
  }
  requestedOffset_ = offset;
  total_ = savedLength;
  bytesThisAttempt_ = 0;
  responseStarted_ = restartRequested_ = false;
  pendingFail_ = 0;
  etag_.clear();
  lastModified_.clear();
  contentRange_.clear();
  contentLength_ = -1;
  status_->resumedFrom.store(offset, std::memory_order_relaxed);
  status_->downloaded.store(offset, std::memory_order_relaxed);
  // An unknown total is reported as 0.
  status_->total.store(std::max<int64_t>(savedLength, 0), std::memory_order_relaxed);
  lastSample_ = lastProgress_ = Clock::now();
  lastSampleBytes_ = lastProgressBytes_ = offset;
  if (!ConfigureEasy(env, offset)) {
    Fail(env, kEngineFailEngineCrashed);
    return;
  }
  // Counted only once the handle is in the multi handle; EndTransfer takes it back.
  ++env.activeTransfers;
}

bool Task::ConfigureEasy(TransferEnv& env, int64_t offset) {
  CurlEasyPtr owned(curl_easy_init());
  if (!owned)
    return false;
  CURL* easy = owned.get();
  CurlSlistPtr headers;
  bool listed = true;
  for (const std::string& h : spec_.headers)
    listed = CurlSlistAppend(headers, h.c_str()) && listed;
  if (offset > 0) {
    // With If-Range, a server whose copy changed answers with the whole file, which
    // OnResponseStart handles as a restart.
    listed = CurlSlistAppend(headers, ("If-Range: " + part_.Saved().IfRange()).c_str()) && listed;
    curl_easy_setopt(easy, CURLOPT_RANGE, (std::to_string(offset) + "-").c_str());
  }
  if (!listed)
    return false;  // a request without its headers (or its If-Range) would be wrong
  ApplyRequestOptions(easy, spec_.url, env.config);
  // The task pointer is stored on the handle and can be read back through CURLINFO_PRIVATE.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferBytes);
  if (!spec_.referrer.empty())
    curl_easy_setopt(easy, CURLOPT_REFERER, spec_.referrer.c_str());
  if (!env.proxy.empty())
    curl_easy_setopt(easy, CURLOPT_PROXY, env.proxy.c_str());
  if (env.speedLimit > 0) {
    // The limit is shared including this transfer: 1,000,000 B/s with 3 already active gives
    // 250,000 each, and never less than 1024.
    const curl_off_t share = env.speedLimit / (env.activeTransfers + 1);
    curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, std::max<curl_off_t>(share, 1024));
  }
  if (headers)
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Task::HeaderCallback);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Task::WriteCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  // On failure the handle and header list are freed as their owners go out of scope, and the
  // counter is not raised.
  if (curl_multi_add_handle(env.multi, easy) != CURLM_OK)
    return false;
  // The header list is kept as long as the handle, which uses it during the transfer.
  easy_ = std::move(owned);
  headerList_ = std::move(headers);
  return true;
}

void Task::EndTransfer(TransferEnv& env) {
  // Without a handle there is nothing to remove, so repeated calls leave activeTransfers matched.
  if (!easy_)
    return;
  curl_multi_remove_handle(env.multi, easy_.get());
  easy_.reset();
  headerList_.reset();
  --env.activeTransfers;
}

size_t Task::HeaderCallback(char* data, size_t size, size_t count, void* self) {
  // Static trampolines: HEADERDATA and WRITEDATA carry the task pointer.
  return static_cast<Task*>(self)->OnHeaderLine(std::string_view(data, size * count));
}

size_t Task::WriteCallback(char* data, size_t size, size_t count, void* self) {
  return static_cast<Task*>(self)->OnData(data, size * count);
}

size_t Task::OnHeaderLine(std::string_view line) {
  if (StartsWithIgnoreCase(line, "http/")) {
    // A new response (after a redirect or an interim answer): forget the last one's headers.
    etag_.clear();
    lastModified_.clear();
    contentRange_.clear();
    contentLength_ = -1;
    return line.size();
  }
  // A blank line ends a header block; returning 0 makes libcurl abort, and OnDone then acts on
  // pendingFail_ or restartRequested_.
  if (Trim(line).empty()) {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    status_->httpStatus.store(static_cast<int32_t>(status), std::memory_order_relaxed);
    // Only the first 200 or 206 block starts the response; redirects and interim answers carry
    // other codes.
    if ((status == 200 || status == 206) && !responseStarted_ && !OnResponseStart(status))
      return 0;
    return line.size();
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos)
    return line.size();
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = Trim(line.substr(colon + 1));
  auto is = [&](std::string_view n) {
    // Equal lengths plus the prefix test make a whole-name, case-insensitive match.
    return name.size() == n.size() && StartsWithIgnoreCase(name, n);
  };
  if (is("etag")) {
    etag_ = value;
  } else if (is("last-modified")) {
    lastModified_ = value;
  } else if (is("content-range")) {
    contentRange_ = value;
  } else if (is("content-length")) {
    // A malformed length is treated as unknown.
    if (!ParseInt64(value, &contentLength_))
      contentLength_ = -1;
  }
  return line.size();
}

bool Task::OnResponseStart(long httpStatus) {
  responseStarted_ = true;
  int64_t length = -1;
  if (httpStatus == 206) {
    int64_t first = -1;
    const int64_t saved = part_.Saved().length;
    // A 206 that starts elsewhere or reports a different total than saved sets restartRequested_,
    // so OnDone restarts from zero.
    if (!ParseContentRange(contentRange_, &first, &length) || first != requestedOffset_ ||
        (saved >= 0 && length >= 0 && length != saved)) {
      restartRequested_ = true;
      return false;
    }
  } else {
    if (requestedOffset_ > 0) {
      // The whole file came back: the server's copy changed, or it does not do ranges.
      if (const int32_t code = part_.Restart()) {
        pendingFail_ = code;
        return false;
      }
      requestedOffset_ = 0;
      status_->resumedFrom.store(0, std::memory_order_relaxed);
      status_->downloaded.store(0, std::memory_order_relaxed);
      lastSampleBytes_ = 0;
    }
    length = contentLength_;
  }
  // A validator is recorded only when the data starts at zero; a resumed 206 keeps the stored one.
  if (requestedOffset_ == 0) {
    Validator v;
    // A weak ETag may not be used with If-Range; the date may.
    if (!StartsWithIgnoreCase(etag_, "w/"))
      v.etag = etag_;
    v.lastModified = lastModified_;
    v.length = length;
    if (const int32_t code = part_.SaveValidator(v)) {
      pendingFail_ = code;
      return false;
    }
  }
  // A size the caller expects that the server contradicts fails before any body byte is written.
  if (spec_.expectedSize >= 0 && length >= 0 && length != spec_.expectedSize) {
    pendingFail_ = kEngineFailFileCheck;
    return false;
  }
  total_ = length;
  status_->total.store(std::max<int64_t>(length, 0), std::memory_order_relaxed);
  // An unknown length of -1 reserves nothing, since it is not above the offset.
  if (const int32_t code = part_.Reserve(length)) {
    pendingFail_ = code;
    return false;
  }
  status_->state.store(kEngineTaskDownloading, std::memory_order_release);
  return true;
}

size_t Task::OnData(const char* data, size_t size) {
  // Body of a response that never started, such as an error page.
  if (!responseStarted_) {
    pendingFail_ = kEngineFailInvalidAddress;  // a body of an answer that is not the file
    return 0;
  }
  if (const int32_t code = part_.Write(data, size)) {
    pendingFail_ = code;
    return 0;
  }
  bytesThisAttempt_ += static_cast<int64_t>(size);
  // More bytes than the announced total fail the file check.
  if (total_ >= 0 && part_.Offset() > total_) {
    pendingFail_ = kEngineFailFileCheck;
    return 0;
  }
  status_->downloaded.store(part_.Offset(), std::memory_order_relaxed);
  return size;
}

void Task::OnDone(TransferEnv& env, CURLcode result) {
  long httpStatus = 0;
  // Read before EndTransfer frees the handle.
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &httpStatus);
  EndTransfer(env);
  status_->downloaded.store(part_.Offset(), std::memory_order_relaxed);
  status_->speed.store(0, std::memory_order_relaxed);
  speed_ = 0;
  // A failure set inside a callback wins; curl's result then only reports the abort.
  if (pendingFail_ != kEngineFailNone) {
    Fail(env, pendingFail_);
    return;
  }
  if (result == CURLE_OK) {
    if (!responseStarted_) {
      Fail(env, kEngineFailInvalidAddress);
      return;
    }
    // The announced total if known, else the caller's size; -1 skips the length check.
    const int64_t expected = total_ >= 0 ? total_ : spec_.expectedSize;
    if (const int32_t code = part_.Complete(expected)) {
      Fail(env, code);
      return;
    }
    status_->total.store(part_.Offset(), std::memory_order_relaxed);
    status_->downloaded.store(part_.Offset(), std::memory_order_relaxed);
    status_->state.store(kEngineTaskCompleted, std::memory_order_release);
    return;
  }
  const AttemptOutcome outcome =
      restartRequested_ ? AttemptOutcome{AttemptOutcome::Action::kRestart, kEngineFailFileCheck}
                        : ClassifyAttempt(result, httpStatus);
  switch (outcome.action) {
    case AttemptOutcome::Action::kFail:
      Fail(env, outcome.code);
      break;
    case AttemptOutcome::Action::kRestart:
      Restart(env, outcome.code);
      break;
    case AttemptOutcome::Action::kRetry:
      ScheduleRetry(outcome.code, env);
      break;
  }
}

void Task::Restart(TransferEnv& env, int32_t codeIfExhausted) {
  // Each restart drops all data and begins from zero.
  if (++restarts_ > kMaxRestarts) {
    Fail(env, codeIfExhausted);
    return;
  }
  if (const int32_t code = part_.Restart()) {
    Fail(env, code);
    return;
  }
  BeginAttempt(env);
}

void Task::ScheduleRetry(int32_t codeIfExhausted, TransferEnv& env) {
  // A run that keeps moving forward is not failing: only attempts in a row without data count.
  if (bytesThisAttempt_ > 0)
    attempts_ = 0;
  // With retries set to 0 the first failure is final.
  if (attempts_ >= spec_.retries) {
    Fail(env, codeIfExhausted);
    return;
  }
  // The delay doubles per failed attempt: a 1000 ms base gives 1000, 2000, 4000, up to the 30000
  // cap; the shift stops at 15.
  const long delay = std::min(kMaxBackoffMs, env.config.retryDelayMs << std::min(attempts_, 15));
  LogWarning("download retry " + std::to_string(retriesMade_ + 1) + " of \"" + spec_.fileName +
             "\" in " + std::to_string(delay) + " ms (code " + std::to_string(codeIfExhausted) +
             " if it keeps failing)");
  // Raised after the delay, so the first retry waits the base delay.
  ++attempts_;
  status_->retryCount.store(++retriesMade_, std::memory_order_relaxed);
  retryAt_ = Clock::now() + std::chrono::milliseconds(delay);
  retryPending_ = true;
}

void Task::OnTick(TransferEnv& env, Clock::time_point now) {
  if (retryPending_ && now >= retryAt_) {
    retryPending_ = false;
    // BeginAttempt resets lastProgress_, so the new transfer is not mistaken for a stall below.
    BeginAttempt(env);
  }
  if (!easy_)
    return;
  const int64_t bytes = part_.Offset();
  // libcurl's low-speed check averages over several seconds; a stall is simply
  // no new byte for stallSeconds, measured here.
  if (bytes != lastProgressBytes_) {
    lastProgress_ = now;
    lastProgressBytes_ = bytes;
  } else if (now - lastProgress_ >= std::chrono::seconds(env.config.stallSeconds)) {
    // A stall is handled as if libcurl had timed out, so it is classified like any timeout.
    OnDone(env, CURLE_OPERATION_TIMEDOUT);
    return;
  }
  if (now - lastSample_ < kSampleInterval)
    return;
  const double seconds = std::chrono::duration<double>(now - lastSample_).count();
  const double sample = static_cast<double>(bytes - lastSampleBytes_) / seconds;
  // Exponential average: 1000 B/s before and a 2000 B/s sample give 1250; the first sample is
  // taken as is.
  speed_ = speed_ == 0 ? sample : speed_ + kSpeedWeight * (sample - speed_);
  lastSample_ = now;
  lastSampleBytes_ = bytes;
  // Clamped to INT32_MAX before the conversion.
  status_->speed.store(static_cast<int32_t>(std::min<double>(speed_, INT32_MAX)),
                       std::memory_order_relaxed);
}

std::optional<Clock::time_point> Task::NextWake() const {
  // Only a pending retry needs a wake-up at a set time.
  if (retryPending_)
    return retryAt_;
  return std::nullopt;
}

}  // namespace lanterna::xldl
