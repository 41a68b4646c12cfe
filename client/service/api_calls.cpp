/*
 * Builds the four service calls as ApiCall values and posts them. Framing fixes the path, the
 * query and form pairs in a set order, and the User-Agent. The Call functions frame with the
 * default argument, the current clock, and pass the result straight to ApiPost, so "_time" is
 * stamped just before sending. Framing reads only its arguments.
 */
#include "client/service/api_calls.h"

#include <string>

namespace lanterna {
namespace {

constexpr const char* kClientAgent = "Lanterna3";
// The download start keeps the agent of the previous client generation.
constexpr const char* kDownloadAgent = "Lanterna2.0";

// Milliseconds since the epoch as decimal text: a time point 1765862553123 ms after the epoch
// gives "1765862553123".
std::string MillisSinceEpoch(SystemTime now) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

// init, orders and isvip share their query; orders and isvip their form.
ApiCall FrameClientCall(std::string_view path, const ClientInfo& client, SystemTime now,
                        bool withOpenid) {
  ApiCall call;
  call.path = path;
  // "version" precedes "_time", and the tests compare the exact order on the wire, so reordering
  // these pairs changes the request.
  call.query = {{"version", std::to_string(client.buildStamp)}, {"_time", MillisSinceEpoch(now)}};
  call.form = {{"channel", client.channel}, {"hwid", client.hwid}};
  // Only orders and isvip append openid, and always last, after channel and hwid.
  if (withOpenid)
    call.form.emplace_back("openid", client.openid);
  call.userAgent = kClientAgent;
  return call;
}

}  // namespace

ApiCall FrameInit(const ClientInfo& client, SystemTime now) {
  return FrameClientCall(kInitPath, client, now, false);
}

ApiCall FrameOrders(const ClientInfo& client, SystemTime now) {
  return FrameClientCall(kOrdersPath, client, now, true);
}

ApiCall FrameIsVip(const ClientInfo& client, SystemTime now) {
  return FrameClientCall(kIsVipPath, client, now, true);
}

ApiCall FrameStartDownload(const ClientInfo& client, std::string_view orderSn, SystemTime now) {
  ApiCall call;
  call.path = kStartDownloadPath;
  call.query = {{"_time", MillisSinceEpoch(now)}};
  // startdl carries version in the form rather than the query, leaving "_time" as its only query
  // pair.
  call.form = {{"channel", client.channel},
               {"hwid", client.hwid},
               {"order", std::string(orderSn)},
               {"openid", client.openid},
               {"version", std::to_string(client.buildStamp)}};
  call.userAgent = kDownloadAgent;
  return call;
}

ApiResponse CallInit(const Settings& settings, const ClientInfo& client, const CallLimits& limits) {
  return ApiPost(settings, FrameInit(client), limits);
}

ApiResponse CallOrders(const Settings& settings, const ClientInfo& client,
                       const CallLimits& limits) {
  return ApiPost(settings, FrameOrders(client), limits);
}

ApiResponse CallIsVip(const Settings& settings, const ClientInfo& client,
                      const CallLimits& limits) {
  return ApiPost(settings, FrameIsVip(client), limits);
}

ApiResponse CallStartDownload(const Settings& settings, const ClientInfo& client,
                              std::string_view orderSn, const CallLimits& limits) {
  return ApiPost(settings, FrameStartDownload(client, orderSn), limits);
}

}  // namespace lanterna
