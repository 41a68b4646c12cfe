// The four calls the client makes: init and orders and isvip by the loading
// sequence, startdl by the order files chooser. Framing takes "_time" from the
// clock when the call is framed; everything else comes from the arguments, so
// the calls may run on any thread.
#pragma once

#include <chrono>
#include <string_view>

#include "client/app/client_info.h"
#include "client/platform/settings.h"
#include "client/service/api_post.h"

namespace lanterna {

inline constexpr std::string_view kInitPath = "/game/v3/init";
inline constexpr std::string_view kOrdersPath = "/game/v3/orders";
inline constexpr std::string_view kIsVipPath = "/game/v3/isvip";
inline constexpr std::string_view kStartDownloadPath = "/game/v3/startdl";

using SystemTime = std::chrono::system_clock::time_point;

ApiCall FrameInit(const ClientInfo& client, SystemTime now = std::chrono::system_clock::now());
ApiCall FrameOrders(const ClientInfo& client, SystemTime now = std::chrono::system_clock::now());
ApiCall FrameIsVip(const ClientInfo& client, SystemTime now = std::chrono::system_clock::now());
ApiCall FrameStartDownload(const ClientInfo& client, std::string_view orderSn,
                           SystemTime now = std::chrono::system_clock::now());

// Frame with the current time and post, within `limits` (CallLimits).
[[nodiscard]] ApiResponse CallInit(const Settings& settings, const ClientInfo& client,
                                   const CallLimits& limits = {});
[[nodiscard]] ApiResponse CallOrders(const Settings& settings, const ClientInfo& client,
                                     const CallLimits& limits = {});
[[nodiscard]] ApiResponse CallIsVip(const Settings& settings, const ClientInfo& client,
                                    const CallLimits& limits = {});
[[nodiscard]] ApiResponse CallStartDownload(const Settings& settings, const ClientInfo& client,
                                            std::string_view orderSn,
                                            const CallLimits& limits = {});

}  // namespace lanterna
