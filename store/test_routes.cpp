// The /_test/ switches, registered only with --test-switches. Every value is
// checked and bounded; a bad one gets HTTP 400 with the reason.
#include <optional>

#include "store/form.h"
#include "store/store_context.h"

namespace lanterna::store {
namespace {

// Thrown by the validators below and caught in Register's handler, which turns it into a 400 with
// this reason.
struct BadSwitch {
  std::string reason;
};

// Text longer than 18 characters is rejected before stoll, so every accepted value fits in a long
// long. Trailing characters make used fall short of the size, so "12ab" is refused; "-5" with min
// 0 is refused by the range check.
std::optional<long long> Number(const Form& form, const char* key, long long min, long long max) {
  const std::string text = form.Get(key);
  if (text.empty() || text.size() > 18)
    return std::nullopt;
  size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (...) {
    return std::nullopt;
  }
  if (used != text.size() || value < min || value > max)
    return std::nullopt;
  return value;
}

// Turns a missing or out-of-range value into a BadSwitch, e.g. "\"count\" must be a number from 0
// to " followed by the maximum.
long long Require(const Form& form, const char* key, long long min, long long max) {
  const auto value = Number(form, key, min, max);
  if (!value) {
    throw BadSwitch{std::string("\"") + key + "\" must be a number from " + std::to_string(min) +
                    " to " + std::to_string(max)};
  }
  return *value;
}

Endpoint RequireEndpoint(const Form& form) {
  const auto endpoint = EndpointByName(form.Get("endpoint"));
  if (!endpoint) {
    // Only the first 32 characters of the unknown name are echoed back.
    throw BadSwitch{"unknown endpoint \"" + form.Get("endpoint").substr(0, 32) +
                    "\" (init, orders, isvip, startdl, store, login, files)"};
  }
  return *endpoint;
}

using Action = std::string (*)(StoreContext&, const Form&, const std::string& body);

std::string Fail(StoreContext& ctx, const Form& form, const std::string&) {
  const Endpoint endpoint = RequireEndpoint(form);
  // Checks run in order (endpoint, then count, then status or code), so the reply names the first
  // bad value.
  const int count = static_cast<int>(Require(form, "count", 0, TestSwitches::kMaxCount));
  // When both are given, "status" wins and "code" is ignored.
  if (form.Has("status")) {
    ctx.switches->FailWithStatus(endpoint, count,
                                 static_cast<int>(Require(form, "status", 100, 599)));
  } else if (form.Has("code")) {
    ctx.switches->FailWithCode(
        endpoint, count, static_cast<int>(Require(form, "code", -2147483647LL, 2147483647LL)));
  } else {
    throw BadSwitch{"give \"status\" or \"code\""};
  }
  return "ok";
}

// The request body is the answer, byte for byte.
std::string Answer(StoreContext& ctx, const Form& form, const std::string& body) {
  const Endpoint endpoint = RequireEndpoint(form);
  // The answer is served with this status, and the request body is stored unchanged.
  const int count = static_cast<int>(Require(form, "count", 0, TestSwitches::kMaxCount));
  const int status = static_cast<int>(Require(form, "status", 100, 599));
  ctx.switches->AnswerWith(endpoint, count, status, body);
  return "ok";
}

std::string Delay(StoreContext& ctx, const Form& form, const std::string&) {
  const Endpoint endpoint = RequireEndpoint(form);
  ctx.switches->SetDelay(endpoint,
                         static_cast<int>(Require(form, "ms", 0, TestSwitches::kMaxDelayMs)));
  return "ok";
}

std::string Drop(StoreContext& ctx, const Form& form, const std::string&) {
  const Endpoint endpoint = RequireEndpoint(form);
  ctx.switches->DropNext(endpoint,
                         static_cast<int>(Require(form, "count", 0, TestSwitches::kMaxCount)));
  return "ok";
}

std::string StallRoute(StoreContext& ctx, const Form& form, const std::string&) {
  // The path is given as it appears in the address; requests are matched on
  // their decoded path.
  const auto path = PercentDecode(form.Get("path"));
  // rfind with position 0 is a prefix test; a path that fails to decode is rejected the same way.
  if (!path || path->rfind("/files/", 0) != 0)
    throw BadSwitch{"\"path\" must start with /files/"};
  Stall stall;
  // The byte offset is bounded at 2^40, which is 1 TiB.
  stall.afterBytes = Require(form, "after", 0, 1LL << 40);
  stall.seconds = static_cast<int>(Require(form, "seconds", 0, TestSwitches::kMaxStallSeconds));
  ctx.switches->StallFile(*path, stall);
  return "ok";
}

std::string Revise(StoreContext& ctx, const Form& form, const std::string&) {
  const auto path = PercentDecode(form.Get("path"));
  if (!path || path->rfind("/files/", 0) != 0)
    throw BadSwitch{"\"path\" must start with /files/"};
  // Returns the path's new revision as text, so the first call for a path answers "1".
  return std::to_string(ctx.switches->Revise(*path));
}

std::string Force(StoreContext& ctx, const Form& form, const std::string&) {
  const std::string hwid = form.Get("hwid");
  // hwid must be 1 to 128 characters; "on" must be exactly 0 or 1.
  if (hwid.empty() || hwid.size() > 128)
    throw BadSwitch{"\"hwid\" is required"};
  ctx.db->SetDeviceBlocked(hwid, Require(form, "on", 0, 1) == 1);
  return "ok";
}

std::string DesktopEntries(StoreContext& ctx, const Form& form, const std::string&) {
  ctx.switches->SetDesktopEntries(Require(form, "autorun", 0, 1) == 1,
                                  Require(form, "desktop", 0, 1) == 1);
  return "ok";
}

std::string Last(StoreContext& ctx, const Form& form, const std::string&) {
  // Gives the JSON of the endpoint's last recorded request.
  return ctx.switches->LastRequestJson(RequireEndpoint(form));
}

std::string ResetRoute(StoreContext& ctx, const Form&, const std::string&) {
  ctx.switches->Reset();
  return "ok";
}

void Register(httplib::Server& server, StoreContext& ctx, const std::string& name, Action action) {
  // ctx is captured by reference, so it must outlive the server. The actions use ctx.switches
  // without a null check, so these routes belong only on a server that has switches.
  auto handler = [&ctx, action](const httplib::Request& req, httplib::Response& res) {
    std::string error;
    // Switch settings come only from the query after the first '?'; the body is passed on as is
    // and is never parsed as a form.
    const auto q = req.target.find('?');
    auto form = Form::Parse(
        q == std::string::npos ? std::string_view() : std::string_view(req.target).substr(q + 1),
        &error);
    if (!form) {
      res.status = 400;
      res.set_content("malformed query: " + error + "\n", "text/plain");
      return;
    }
    try {
      const std::string answer = action(ctx, *form, req.body);
      // front() needs a non-empty answer, and every action here returns "ok", a number or a JSON
      // object; an answer starting with '{' is labelled JSON.
      res.set_content(answer, answer.front() == '{' ? "application/json" : "text/plain");
    } catch (const BadSwitch& bad) {
      res.status = 400;
      res.set_content(bad.reason + "\n", "text/plain");
      NoteForLog(bad.reason);
    }
  };
  server.Post("/_test/" + name, handler);
  server.Get("/_test/" + name, handler);
}

}  // namespace

// Each switch answers at /_test/<name> to both GET and POST.
void RegisterTestRoutes(httplib::Server& server, StoreContext& ctx) {
  Register(server, ctx, "fail", Fail);
  Register(server, ctx, "answer", Answer);
  Register(server, ctx, "delay", Delay);
  Register(server, ctx, "drop", Drop);
  Register(server, ctx, "stall", StallRoute);
  Register(server, ctx, "force", Force);
  Register(server, ctx, "revise", Revise);
  Register(server, ctx, "entries", DesktopEntries);
  Register(server, ctx, "last", Last);
  Register(server, ctx, "reset", ResetRoute);
}

}  // namespace lanterna::store
