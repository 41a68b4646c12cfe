/*
 * Converts "Files.json" between text and FileList. Decode fills an entry or the list member by
 * member through JsonCursor, ParseFileList turns a JsonError into nullopt, and WriteFileList emits
 * "code" then the "data" array, each entry written through Write in the same member order.
 */
#include "client/install/file_list.h"

#include "client/service/json_error.h"
#include "client/service/json_text.h"
#include "client/service/json_writer.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, FileListEntry& entry) {
  // |= rather than || so every member is still read after one is found; the result only says
  // whether any was present.
  bool present = cursor.Read("filename", entry.filename);
  present |= cursor.Read("crc", entry.crc);
  present |= cursor.Read("size", entry.size);
  return present;
}

bool Decode(const JsonCursor& cursor, FileList& list) {
  bool present = cursor.Read("code", list.code);
  present |= cursor.Read("data", list.data);
  return present;
}

void Write(JsonWriter& writer, const FileListEntry& entry) {
  writer.StartObject()
      .Member("filename", entry.filename)
      .Member("crc", entry.crc)
      .Member("size", entry.size)
      .EndObject();
}

std::optional<FileList> ParseFileList(std::string_view text) {
  FileList list;
  try {
    // A text without any member gives the empty list (code 0), which its users refuse.
    (void)DecodeJsonText(text, list);
  } catch (const JsonError&) {
    return std::nullopt;
  }
  return list;
}

std::string WriteFileList(const FileList& list) {
  JsonWriter writer;
  writer.StartObject().Member("code", list.code).Key("data").StartArray();
  for (const FileListEntry& entry : list.data)
    Write(writer, entry);
  writer.EndArray().EndObject();
  return writer.Take();
}

}  // namespace lanterna
