// What every request handler of the store shares.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <string>

#include "store/database.h"
#include "store/test_switches.h"

namespace lanterna::store {

struct StoreContext {
  Database* db = nullptr;
  TestSwitches* switches = nullptr;  // null unless --test-switches
  std::string baseUrl;               // "https://127.0.0.1:<port>", set once bound
  std::filesystem::path pagesDir;
};

// Adds a note to this request's log line (the logger prints and clears it).
void NoteForLog(const std::string& text);
std::string TakeLogNote();
// At most the first four characters of an identifier, for logs.
std::string ShortId(const std::string& id);

// Applies the test switches of an endpoint to a request: records it, waits the
// configured delay and carries out an injected fault. Returns true when the
// request has been answered (or its connection dropped) and the handler must stop.
bool ApplySwitches(const StoreContext& ctx, Endpoint endpoint, const httplib::Request& req,
                   httplib::Response& res);

// {"code":code,"message":message} as the whole answer body.
void SetEnvelope(httplib::Response& res, int httpStatus, int code, const std::string& message);

void RegisterApi(httplib::Server& server, StoreContext& ctx);
void RegisterFileHost(httplib::Server& server, StoreContext& ctx);
void RegisterPages(httplib::Server& server, StoreContext& ctx);
void RegisterTestRoutes(httplib::Server& server, StoreContext& ctx);

}  // namespace lanterna::store
