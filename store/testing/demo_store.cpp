/*
 * Runs the lanterna-store binary as a child process and drives its /_test/ switches over HTTPS
 * with libcurl. Start makes a temporary folder and calls Launch, which forks and execs the binary
 * with its output appended to output.log, then polls that log until the store prints its port and
 * CA file. Every switch method builds a query and goes through Switch, which POSTs it and throws
 * unless the store answers 200; LastRequestOf parses Switch's JSON into a LastRequest. Stop and
 * the destructor end the child, and Restart relaunches it on the same port and data folder.
 */
#include "store/testing/demo_store.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <rapidjson/document.h>

#include "store/form.h"

#ifndef LANTERNA_STORE_BINARY
#error "LANTERNA_STORE_BINARY must name the lanterna-store executable"
#endif

namespace lanterna {
namespace {

// Launch finds these lines in the log; the port digits follow the first prefix directly.
constexpr char kListeningPrefix[] = "lanterna-store: listening on https://127.0.0.1:";
constexpr char kCaPrefix[] = "lanterna-store: CA file ";

// A file that cannot be opened yields an empty string, as for the log before the store's first
// launch writes it.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only A to Z are folded, by adding 32, so other bytes must match exactly; different lengths never
// match.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

using store::PercentEncode;

// Percent-decodes, keeping a text with a broken escape as it is.
std::string Decode(std::string_view text) {
  return store::PercentDecode(text).value_or(std::string(text));
}

size_t AppendToString(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

// Returns the first match in header order; Header("user-agent") also finds a header sent as
// User-Agent.
std::string LastRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name))
      return value;
  }
  return {};
}

// Without a '?', find gives npos and substr keeps the whole target.
std::string LastRequest::Path() const {
  return target.substr(0, target.find('?'));
}

std::string LastRequest::Query() const {
  const auto q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// The text is split on '&' before decoding, so %26 stays inside its value. A piece without '='
// becomes a key with an empty value, and a trailing '&' adds no pair: "a=1&" gives only (a, 1).
std::vector<std::pair<std::string, std::string>> SplitFormPairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(Decode(pair), std::string());
    } else {
      pairs.emplace_back(Decode(pair.substr(0, eq)), Decode(pair.substr(eq + 1)));
    }
    if (amp == std::string_view::npos)
      break;
    text.remove_prefix(amp + 1);
  }
  return pairs;
}

std::unique_ptr<DemoStore> DemoStore::Start(bool testSwitches,
                                            const std::filesystem::path& pagesDir) {
  std::unique_ptr<DemoStore> store(new DemoStore());
  store->testSwitches_ = testSwitches;
  store->pagesDir_ = pagesDir;
  // mkdtemp fills in the XXXXXX in place, so the string must be writable; it then names the new
  // folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "lanterna-store-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("DemoStore: mkdtemp failed");
  store->tempDir_ = pattern;
  store->dataDir_ = store->tempDir_ / "data";
  // Port 0 lets the store choose a free port, which Launch reads back from the log.
  store->Launch(0);
  return store;
}

DemoStore::~DemoStore() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(tempDir_, ignored);
}

std::string DemoStore::BaseUrl() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

std::string DemoStore::CaFile() const {
  return (dataDir_ / "ca.pem").string();
}

std::string DemoStore::Output() const {
  return ReadFile(tempDir_ / "output.log");
}

void DemoStore::Launch(int port) {
  const std::filesystem::path log = tempDir_ / "output.log";
  // The log is appended to across restarts, so only output past this offset belongs to this
  // launch.
  const size_t logStart = ReadFile(log).size();
  // Everything the child needs is prepared before fork: only async-signal-safe
  // calls run between fork and exec.
  const std::string binary = LANTERNA_STORE_BINARY;
  const std::string data = dataDir_.string();
  const std::string portText = std::to_string(port);
  const std::string logPath = log.string();
  std::vector<const char*> argv = {binary.c_str(), "--data", data.c_str(), "--port",
                                   portText.c_str()};
  const std::string pages = pagesDir_.string();
  if (testSwitches_)
    argv.push_back("--test-switches");
  if (!pages.empty()) {
    argv.push_back("--pages");
    argv.push_back(pages.c_str());
  }
  argv.push_back(nullptr);
  // Taken before fork so the child can check whether its parent is already gone.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("DemoStore: fork failed");
  if (pid == 0) {
    // The store must not outlive a test process that crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would come, so the child exits
    // instead.
    if (getppid() != parent)
      _exit(127);
    // O_CLOEXEC closes these descriptors at exec, but the dup2 copies on 0, 1 and 2 lack the flag
    // and stay open for the store.
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || devnull < 0)
      _exit(127);
    dup2(devnull, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    // execv returns only on failure; _exit avoids running the parent's exit handlers in the child.
    execv(binary.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  pid_ = pid;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string output = ReadFile(log).substr(logStart);
    const auto at = output.find(kListeningPrefix);
    // Waiting for the newline ensures the whole port number is written before atoi reads it.
    if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
      // sizeof counts the terminating NUL, hence the -1, so atoi starts at the first digit and
      // stops at the newline.
      port_ = std::atoi(output.c_str() + at + sizeof(kListeningPrefix) - 1);
      // The CA line must already be present once the listening line is complete, and the port must
      // be positive; otherwise startup counts as failed.
      if (output.find(kCaPrefix) == std::string::npos || port_ <= 0)
        break;
      return;
    }
    int status = 0;
    // The child has ended and is already reaped, so pid_ is cleared and Stop will not signal that
    // pid.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("DemoStore: the store ended at start:\n" + output);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string output = ReadFile(log).substr(logStart);
  // After the 60 s of 10 ms polls, or a bad port line, the child may still run, so it is ended
  // before throwing.
  Stop();
  throw std::runtime_error("DemoStore: the store did not start:\n" + output);
}

void DemoStore::Stop() {
  // With no child running it returns at once, which makes repeated calls harmless.
  if (pid_ <= 0)
    return;
  kill(pid_, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 5 ms; after 10 s, SIGKILL and a blocking wait ensure the child is reaped.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A process ended by a signal, including this SIGKILL, gives -1.
  lastExitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  if (lastExitCode_ != 0) {
    std::fprintf(stderr, "DemoStore: the store ended with status %d; its output:\n%s\n",
                 lastExitCode_, Output().c_str());
  }
}

void DemoStore::Restart() {
  // Kept before Stop so the relaunched store listens on the same address, reusing the data folder.
  const int port = port_;
  Stop();
  Launch(port);
}

std::string DemoStore::Switch(const std::string& pathAndQuery, const std::string& body) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr)
    throw std::runtime_error("DemoStore: curl_easy_init failed");
  std::string answer;
  const std::string url = BaseUrl() + pathAndQuery;
  const std::string ca = CaFile();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  // Every switch is a POST, even with an empty body; the explicit size lets a body containing NUL
  // bytes through.
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  // Stops libcurl from using signals for its timeouts, which matters when tests run threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // status stays 0 when no HTTP answer arrived; the message carries the curl error, the status and
  // the store's text.
  if (rc != CURLE_OK || status != 200) {
    throw std::runtime_error("DemoStore: " + pathAndQuery + " failed (" +
                             std::string(curl_easy_strerror(rc)) + ", HTTP " +
                             std::to_string(status) + "): " + answer);
  }
  return answer;
}

void DemoStore::FailNext(const std::string& endpoint, int count, int httpStatus) {
  Switch("/_test/fail?endpoint=" + PercentEncode(endpoint) + "&count=" + std::to_string(count) +
         "&status=" + std::to_string(httpStatus));
}

void DemoStore::FailNextWithCode(const std::string& endpoint, int count, int envelopeCode) {
  Switch("/_test/fail?endpoint=" + PercentEncode(endpoint) + "&count=" + std::to_string(count) +
         "&code=" + std::to_string(envelopeCode));
}

void DemoStore::AnswerNext(const std::string& endpoint, int count, int httpStatus,
                           const std::string& body) {
  // The wanted answer travels as the POST body, so it may hold any bytes.
  Switch("/_test/answer?endpoint=" + PercentEncode(endpoint) + "&count=" + std::to_string(count) +
             "&status=" + std::to_string(httpStatus),
         body);
}

void DemoStore::SetDelay(const std::string& endpoint, int ms) {
  Switch("/_test/delay?endpoint=" + PercentEncode(endpoint) + "&ms=" + std::to_string(ms));
}

void DemoStore::DropNext(const std::string& endpoint, int count) {
  Switch("/_test/drop?endpoint=" + PercentEncode(endpoint) + "&count=" + std::to_string(count));
}

void DemoStore::StallFile(const std::string& path, long long afterBytes, int seconds) {
  Switch("/_test/stall?path=" + PercentEncode(path) + "&after=" + std::to_string(afterBytes) +
         "&seconds=" + std::to_string(seconds));
}

int DemoStore::ReviseFile(const std::string& path) {
  // The store answers with the new revision as text; atoi gives 0 for anything non-numeric.
  return std::atoi(Switch("/_test/revise?path=" + PercentEncode(path)).c_str());
}

void DemoStore::SetForce(const std::string& hwid, bool force) {
  Switch("/_test/force?hwid=" + PercentEncode(hwid) + "&on=" + (force ? "1" : "0"));
}

void DemoStore::SetDesktopEntries(bool autorun, bool desktop) {
  Switch(std::string("/_test/entries?autorun=") + (autorun ? "1" : "0") +
         "&desktop=" + (desktop ? "1" : "0"));
}

void DemoStore::Reset() {
  Switch("/_test/reset");
}

LastRequest DemoStore::LastRequestOf(const std::string& endpoint) {
  const std::string text = Switch("/_test/last?endpoint=" + PercentEncode(endpoint));
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    throw std::runtime_error("DemoStore: unreadable last request: " + text);
  }
  LastRequest last;
  // HasMember + operator[] rather than iterator comparisons, which clang flags in C++20.
  auto string = [&](const char* key) {
    return doc.HasMember(key) && doc[key].IsString()
               ? std::string(doc[key].GetString(), doc[key].GetStringLength())
               : std::string();
  };
  // received is true only when the field is present and is the boolean true.
  last.received =
      doc.HasMember("received") && doc["received"].IsBool() && doc["received"].GetBool();
  last.method = string("method");
  last.target = string("target");
  last.body = string("body");
  if (doc.HasMember("headers") && doc["headers"].IsArray()) {
    for (const auto& pair : doc["headers"].GetArray()) {
      // Header entries that are not exactly two strings are skipped.
      if (pair.IsArray() && pair.Size() == 2 && pair[0].IsString() && pair[1].IsString()) {
        last.headers.emplace_back(std::string(pair[0].GetString(), pair[0].GetStringLength()),
                                  std::string(pair[1].GetString(), pair[1].GetStringLength()));
      }
    }
  }
  return last;
}

std::string DemoStore::ApiUrl(const std::string& endpoint) const {
  return BaseUrl() + "/game/v3/" + endpoint;
}

std::string DemoStore::FilePath(const std::string& orderSn, const std::string& fileName) {
  return "/files/" + PercentEncode(orderSn) + "/" + PercentEncode(fileName);
}

std::string DemoStore::FileUrl(const std::string& orderSn, const std::string& fileName) const {
  return BaseUrl() + FilePath(orderSn, fileName);
}

std::string DemoStore::TestFilePath(long long size, const std::string& name) {
  // TestFilePath(4096, "revised.bin") gives "/files/test/4096/" followed by the encoded name.
  return "/files/test/" + std::to_string(size) + "/" + PercentEncode(name);
}

std::string DemoStore::TestFileUrl(long long size, const std::string& name) const {
  return BaseUrl() + TestFilePath(size, name);
}

}  // namespace lanterna
