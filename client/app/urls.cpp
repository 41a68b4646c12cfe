/*
 * Builds every page address by appending a fixed path to one base.
 */
#include "client/app/urls.h"

namespace lanterna {

Urls BuildUrls(std::string_view uiHost) {
  while (!uiHost.empty() && uiHost.back() == '/')
    uiHost.remove_suffix(1);
  const std::string base(uiHost);
  Urls urls;
  urls.gameUrl = base + "/game/";
  urls.loginUrl = base + "/login/";
  urls.ordersUrl = base + "/orders/";
  urls.payUrl = base + "/pay/";
  urls.payforUrl = base + "/payfor/";
  urls.usageUrl = base + "/usage/";
  urls.licenseUrl = base + "/license/";
  urls.onlineUrl = base + "/online/";
  urls.netdiskUrl = base + "/netdisk/";
  return urls;
}

}  // namespace lanterna
