// lanterna-api: frames one service call exactly as the client does and prints
// the answer, or decodes a text with the client's decoders and prints the
// record.
//
//   lanterna-api call init|orders|isvip|startdl [--order SN] [--openid ID]
//                [--channel C] [--hwid H] [--version V] [--stall-seconds S]
//   lanterna-api decode init|orders|isvip|login|catalog|order|file < text
//
// call: prints the HTTP status (0 when no answer arrived) on the first line and
// the body after it; exits 0 for a usable answer, 1 otherwise. The call has the
// client's bounds: 120 s to connect, and a server that sends nothing for 30 s
// (--stall-seconds) ends it as "no answer".
// decode: prints the record as compact JSON; on a JSON error prints its
// message to stderr and exits 2.
#include <charconv>
#include <chrono>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "client/platform/paths.h"
#include "client/platform/settings.h"
#include "client/service/api_calls.h"
#include "client/service/api_envelope.h"
#include "client/service/init_config.h"
#include "client/service/json_error.h"
#include "client/service/json_text.h"
#include "client/service/login_result.h"
#include "client/service/order_list.h"
#include "client/service/record_writer.h"
#include "client/service/store_catalog.h"
#include "tools/api/call_identity.h"

namespace lanterna::api_tool {
namespace {

constexpr int kExitUsage = 64;
constexpr int kExitJsonError = 2;

int Usage() {
  std::cerr << "usage: lanterna-api call init|orders|isvip|startdl [--order SN] [--openid ID]\n"
               "                    [--channel C] [--hwid H] [--version V] [--stall-seconds S]\n"
               "       lanterna-api decode init|orders|isvip|login|catalog|order|file < text\n";
  return kExitUsage;
}

int Call(const std::string& endpoint, const std::vector<std::string>& options) {
  ClientInfo client = DefaultCallIdentity();
  std::string order;
  CallLimits limits;
  for (size_t i = 0; i < options.size(); i += 2) {
    if (i + 1 >= options.size())
      return Usage();
    const std::string& name = options[i];
    const std::string& value = options[i + 1];
    if (name == "--order") {
      order = value;
    } else if (name == "--openid") {
      client.openid = value;
    } else if (name == "--channel") {
      client.channel = value;
    } else if (name == "--hwid") {
      client.hwid = value;
    } else if (name == "--version") {
      const auto [end, ec] =
          std::from_chars(value.data(), value.data() + value.size(), client.buildStamp);
      if (ec != std::errc() || end != value.data() + value.size())
        return Usage();
    } else if (name == "--stall-seconds") {
      int seconds = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (ec != std::errc() || end != value.data() + value.size() || seconds < 1)
        return Usage();
      limits.stallTimeout = std::chrono::seconds(seconds);
    } else {
      return Usage();
    }
  }
  const Settings settings = Settings::Load(InstallDir() / "Data");
  ApiResponse response;
  if (endpoint == "init") {
    response = CallInit(settings, client, limits);
  } else if (endpoint == "orders") {
    response = CallOrders(settings, client, limits);
  } else if (endpoint == "isvip") {
    response = CallIsVip(settings, client, limits);
  } else if (endpoint == "startdl") {
    response = CallStartDownload(settings, client, order, limits);
  } else {
    return Usage();
  }
  std::cout << response.status << '\n' << response.text << '\n';
  return IsUsable(response) ? 0 : 1;
}

template <class Record>
std::string DecodeAndWrite(const std::string& text) {
  Record record;
  // The tool prints what was decoded; a text without any member prints the empty record.
  (void)DecodeJsonText(text, record);
  return WriteRecord(record);
}

std::string DecodeOrders(const std::string& text) {
  OrderList list;
  // Converted from UTF-8 as the client does; an answer without orders prints the empty list.
  (void)DecodeOrdersAnswer(text, list);
  return WriteRecord(list);
}

int DecodeStdin(const std::string& kind) {
  static const std::map<std::string, std::function<std::string(const std::string&)>> kDecoders = {
      {"init", DecodeAndWrite<InitConfig>},        {"orders", DecodeOrders},
      {"isvip", DecodeAndWrite<MembershipAnswer>}, {"login", DecodeAndWrite<LoginResult>},
      {"catalog", DecodeAndWrite<StoreCatalog>},   {"order", DecodeAndWrite<OrderRecord>},
      {"file", DecodeAndWrite<OrderFile>},
  };
  const auto decoder = kDecoders.find(kind);
  if (decoder == kDecoders.end())
    return Usage();
  const std::string text(std::istreambuf_iterator<char>(std::cin), {});
  try {
    std::cout << decoder->second(text) << '\n';
  } catch (const JsonError& e) {
    std::cerr << e.what() << '\n';
    return kExitJsonError;
  }
  return 0;
}

}  // namespace
}  // namespace lanterna::api_tool

int main(int argc, char** argv) {
  using namespace lanterna::api_tool;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2)
    return Usage();
  if (args[0] == "call")
    return Call(args[1], {args.begin() + 2, args.end()});
  if (args[0] == "decode" && args.size() == 2)
    return DecodeStdin(args[1]);
  return Usage();
}
