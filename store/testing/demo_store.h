// Test fixture: runs the real demo store (build/store/lanterna-store) as a child
// process on an ephemeral loopback port with a fresh data folder and its test
// switches on, and drives those switches over HTTPS.
//
// Targets that link lanterna_store_fixture get the store binary built first.
// The store is ended when the thread that started it ends (so a crashed test
// leaves no server behind): start it from the main thread or a long-lived one.
// The methods are meant for one thread at a time.
// Endpoint names for the switches: "init", "orders", "isvip", "startdl", "store",
// "login" (the JSON service), "files" (the file host).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/demo_accounts.h"

namespace lanterna {

// The last request the store received on one endpoint, exactly as it arrived.
struct LastRequest {
  bool received = false;  // false when the endpoint saw no request since start or Reset
  std::string method;     // "POST", "GET", "HEAD"
  std::string target;     // path with query string, still percent-encoded
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, sorted
  std::string body;

  // Value of the first header with this name (ASCII case-insensitive); "" when absent.
  std::string Header(std::string_view name) const;
  // The target up to "?" and the raw query after it ("" when there is none).
  std::string Path() const;
  std::string Query() const;
};

// Splits "a=1&b=%20" into ordered (key, value) pairs, percent-decoding both.
std::vector<std::pair<std::string, std::string>> SplitFormPairs(std::string_view text);

class DemoStore {
 public:
  // Fresh temporary data folder, port 0, --test-switches (unless testSwitches is
  // false), the store's own pages unless pagesDir names another folder. Waits
  // until the store prints that it listens; throws std::runtime_error with the
  // store's output when it does not start.
  static std::unique_ptr<DemoStore> Start(bool testSwitches = true,
                                          const std::filesystem::path& pagesDir = {});

  DemoStore(const DemoStore&) = delete;
  DemoStore& operator=(const DemoStore&) = delete;
  // Stops the process and removes the temporary folder.
  ~DemoStore();

  std::string BaseUrl() const;  // "https://127.0.0.1:<port>"
  std::string CaFile() const;   // the store's private CA (PEM)
  int Port() const { return port_; }
  std::filesystem::path DataDir() const { return dataDir_; }
  // Everything the store printed so far (stdout and stderr, one request per line).
  std::string Output() const;
  bool Running() const { return pid_ > 0; }

  // SIGTERM and wait (SIGKILL after 10 s). Idempotent.
  void Stop();
  // Exit status of the last stopped process (-1 when it had to be killed).
  int LastExitCode() const { return lastExitCode_; }
  // Stop, then start again on the same port with the same data folder.
  void Restart();

  // The next `count` calls of the endpoint are answered with this HTTP status
  // (2xx: the real answer under that status; others: a short JSON refusal).
  void FailNext(const std::string& endpoint, int count, int httpStatus);
  // The next `count` calls get HTTP 200 and the envelope {"code":envelopeCode,...}.
  void FailNextWithCode(const std::string& endpoint, int count, int envelopeCode);
  // The next `count` calls get exactly this HTTP status and body (up to 1 MiB),
  // e.g. a 10-byte body, a "code" given as a string, or trailing text.
  void AnswerNext(const std::string& endpoint, int count, int httpStatus, const std::string& body);
  // Every call of the endpoint waits `ms` (at most 120000) before it is answered; 0 ends it.
  void SetDelay(const std::string& endpoint, int ms);
  // The next `count` connections of the endpoint are closed without any answer.
  void DropNext(const std::string& endpoint, int count);
  // The next transfer of this file path (e.g. TestFilePath(...)) pauses for `seconds`
  // (at most 120) once `afterBytes` bytes of the file's content have been sent.
  void StallFile(const std::string& path, long long afterBytes, int seconds);
  // Gives the file at this path new content, ETag and Last-Modified (as if it
  // had been replaced on the server); returns the revision for DemoFileContent.
  int ReviseFile(const std::string& path);
  // Marks a device as blocked: init answers with "force": true for it.
  void SetForce(const std::string& hwid, bool force);
  // What init answers for "autorun" and "desktop" (both false until asked; Reset
  // turns them off again).
  void SetDesktopEntries(bool autorun, bool desktop);
  LastRequest LastRequestOf(const std::string& endpoint);
  // Clears every switch and every recorded request.
  void Reset();

  // Full address of an API endpoint, e.g. ApiUrl("init") -> BaseUrl() + "/game/v3/init".
  std::string ApiUrl(const std::string& endpoint) const;
  // A file of an order: "/files/<order_sn>/<file name, percent-encoded>".
  static std::string FilePath(const std::string& orderSn, const std::string& fileName);
  std::string FileUrl(const std::string& orderSn, const std::string& fileName) const;
  // A generated test file of any size: "/files/test/<size>/<name>".
  static std::string TestFilePath(long long size, const std::string& name);
  std::string TestFileUrl(long long size, const std::string& name) const;

  // POSTs to a /_test/ address with the given query (and body); returns the
  // answer body. Throws when the store does not answer 200.
  std::string Switch(const std::string& pathAndQuery, const std::string& body = {});

 private:
  DemoStore() = default;
  void Launch(int port);

  std::filesystem::path tempDir_;
  std::filesystem::path dataDir_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool testSwitches_ = true;
  std::filesystem::path pagesDir_;  // empty: the store's own pages
  int lastExitCode_ = -1;
};

}  // namespace lanterna
