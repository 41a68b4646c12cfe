// Addresses of the store's pages: the UI host's base address followed by the path.
#pragma once

#include <string>
#include <string_view>

namespace lanterna {

struct Urls {
  std::string gameUrl;     // "/game/": the main window's store view
  std::string loginUrl;    // "/login/": login frame
  std::string ordersUrl;   // "/orders/": the orders page
  std::string payUrl;      // "/pay/": pay frame
  std::string payforUrl;   // "/payfor/": pay-for frame
  std::string usageUrl;    // "/usage/": usage page
  std::string licenseUrl;  // "/license/": user agreement
  std::string onlineUrl;   // "/online/": online service page
  std::string netdiskUrl;  // "/netdisk/": net-disk frame
};

// `uiHost` is a base address such as "https://127.0.0.1:47443"; a trailing "/"
// is dropped so that no address carries "//".
Urls BuildUrls(std::string_view uiHost);

}  // namespace lanterna
