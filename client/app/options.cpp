/*
 * Converts the settings record to and from JSON and keeps it on disk. Decode reads through a
 * JsonCursor into an existing record, so absent members keep their values, and OptionsJson writes
 * the members in a fixed order. WriteOptionsFile writes that text to a ".new" file beside the
 * target and renames it over the target, removing the temporary when either step fails.
 */
#include "client/app/options.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "client/service/json_writer.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, Options& options) {
  // `|=` rather than `||`, so every member is still read after the first one is found.
  bool any = cursor.Read("code", options.code);
  const JsonCursor data = cursor.Member("data");
  any |= data.Read("SaveDir", options.SaveDir);
  any |= data.Read("OrderName", options.OrderName);
  any |= data.Read("NoClose", options.NoClose);
  any |= data.Read("Desktop", options.Desktop);
  any |= data.Read("AutoRun", options.AutoRun);
  return any;
}

std::string OptionsJson(const Options& options) {
  JsonWriter writer;
  writer.StartObject().Member("code", options.code).Key("data").StartObject();
  writer.Member("SaveDir", options.SaveDir).Member("OrderName", options.OrderName);
  writer.Member("NoClose", options.NoClose)
      .Member("Desktop", options.Desktop)
      .Member("AutoRun", options.AutoRun);
  writer.EndObject().EndObject();
  return writer.Take();
}

bool WriteOptionsFile(const std::filesystem::path& path, const Options& options) {
  const std::string text = OptionsJson(options);
  std::filesystem::path temp = path;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out)
      return false;
    out << text;
    out.flush();
    // A failed write closes and removes the temporary, so no partial ".new" file is left.
    if (!out) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  // The same error_code is reused for the remove, whose own failure is ignored.
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace lanterna
