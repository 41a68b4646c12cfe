/*
 * Round-trips a record through OptionsJson and Decode, checks that Decode keeps absent members,
 * reads switches from 0 or 1 and throws on a string, and checks that WriteOptionsFile replaces an
 * existing file, leaves no ".new" file and fails when the folder is missing.
 */
#include "client/app/options.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "client/service/json_document.h"
#include "client/service/json_error.h"

namespace lanterna {
namespace {
namespace fs = std::filesystem;

TEST(OptionsTest, FileTextIsCompactInMemberOrder) {
  // The quote inside OrderName checks escaping; the non-ASCII SaveDir must come out unescaped.
  Options options{200, "/home/u/下载/Lanterna", "ruri\"x", true, false, true};
  EXPECT_EQ(OptionsJson(options),
            "{\"code\":200,\"data\":{\"SaveDir\":\"/home/u/下载/Lanterna\",\"OrderName\":"
            "\"ruri\\\"x\",\"NoClose\":true,\"Desktop\":false,\"AutoRun\":true}}");

  Options back;
  const JsonDocument doc = ParseJsonText(OptionsJson(options));
  EXPECT_TRUE(Decode(JsonCursor(&doc), back));
  EXPECT_EQ(back, options);
}

TEST(OptionsTest, SwitchesReadAsBoolOrIntegerAndMissingKeysStay) {
  Options options{7, "keep", "keep", false, true, false};
  // code, SaveDir, OrderName and AutoRun are absent, so they keep 7, "keep", "keep" and false.
  const JsonDocument doc = ParseJsonText(R"({"data":{"NoClose":1,"Desktop":0}})");
  EXPECT_TRUE(Decode(JsonCursor(&doc), options));
  EXPECT_EQ(options, (Options{7, "keep", "keep", true, false, false}));

  const JsonDocument bad = ParseJsonText(R"({"code":200,"data":{"AutoRun":"yes"}})");
  EXPECT_THROW((void)Decode(JsonCursor(&bad), options), JsonError);
}

TEST(OptionsTest, WriteReplacesTheFileAndFailsWithoutItsFolder) {
  const fs::path dir = fs::temp_directory_path() / ("lanterna-options-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "Option.json";
  EXPECT_TRUE(WriteOptionsFile(file, Options{200, "/a", "", false, true, false}));
  EXPECT_TRUE(WriteOptionsFile(file, Options{200, "/b", "", false, true, false}));
  EXPECT_NE(ReadWholeFile(file).find("\"/b\""), std::string::npos);
  // With the folder expected to hold one entry, its first entry being Option.json shows the
  // temporary was renamed away.
  EXPECT_EQ(fs::directory_iterator(dir)->path(), file) << "no temporary file is left";

  EXPECT_FALSE(WriteOptionsFile(dir / "Missing" / "Option.json", Options{}));
  EXPECT_EQ(ReadWholeFile(dir / "Missing" / "Option.json"), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lanterna
