// The data of one download on disk: "name.part" with the validator of the
// server's copy in "name.part.meta" beside it, inside the save folder.
//
// Data is written in order, so the length of "name.part" is the number of good
// bytes; space beyond it is reserved without changing that length. A download
// that completes is synced, checked and renamed to "name".
#pragma once

#include <cstdint>
#include <string>

namespace lanterna::xldl {

// What identifies the server's copy the partial data came from.
struct Validator {
  std::string etag;          // strong ETag, quotes included; empty when none
  std::string lastModified;  // Last-Modified text; empty when none
  int64_t length = -1;       // total length; -1 when unknown

  // The If-Range value: the strong ETag, else the date; empty = cannot resume.
  std::string IfRange() const { return etag.empty() ? lastModified : etag; }
  bool operator==(const Validator&) const = default;

  std::string Serialize() const;
  // False for text that is not a validator record.
  static bool Parse(const std::string& text, Validator* out);
};

class PartFile {
 public:
  static constexpr int64_t kWriteBehindBytes = 8 << 20;

  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile();

  // Opens (creating when needed) the save folder and "name.part". Keeps the data
  // only when a usable validator is beside it; otherwise starts empty.
  // Returns 0 or a failure code (1 when the folder or file cannot be created, or
  // another writer holds the file).
  int Open(const std::string& folder, const std::string& name);
  bool IsOpen() const { return fd_ >= 0; }

  int64_t Offset() const { return offset_; }
  const Validator& Saved() const { return saved_; }

  // Continues writing at offset (at most the current offset), e.g. to fetch the
  // last byte again as proof that the server's copy is unchanged.
  void SeekBack(int64_t offset);
  // Drops all data and the validator. Returns 0 or a failure code.
  int Restart();
  // Records the validator of the server's copy (written atomically). Returns 0 or a code.
  int SaveValidator(const Validator& v);
  // Reserves space up to length so a full disk fails now rather than midway.
  // Returns 0, or 2 when the disk cannot hold it.
  int Reserve(int64_t length);
  // Appends data. Returns 0 or a failure code (2); Offset() counts only what was written.
  // Every kWriteBehindBytes written are handed to the disk at once (without waiting),
  // so the sync at completion finds little left to write.
  int Write(const char* data, size_t size);
  // Syncs, checks the length (when known) and renames to the final name.
  // Returns 0 or a failure code (2 sync, 6 length, 4 rename).
  int Complete(int64_t expectedLength);
  // Closes, giving back reserved space; the data and validator stay for a resume.
  void Close();

  // Removes "name.part" and its validator. True when neither remains.
  static bool RemoveTemporary(const std::string& folder, const std::string& name);

 private:
  int dirFd_ = -1;
  int fd_ = -1;
  std::string name_;
  int64_t offset_ = 0;       // bytes of good data: the length of name.part
  int64_t writeBehind_ = 0;  // the disk was asked to write the data before this offset
  Validator saved_;
};

}  // namespace lanterna::xldl
