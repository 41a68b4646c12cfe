// A prepared SQLite statement with bound parameters (RAII). Outside input only
// ever reaches SQL through Bind.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace lanterna::store {

// Owns one prepared statement and finalizes it on destruction; copying is deleted so the finalize
// happens exactly once.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // A length of -1 makes SQLite read the SQL up to its terminating NUL; on failure the
    // connection's error message goes into the exception.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound text may be a temporary that dies
    // right after Bind returns.
    Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
  Statement& Bind(int index, const std::string& text) {
    return Bind(index, std::string_view(text));
  }
  Statement& Bind(int index, long long value) {
    Check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }
  // ints are widened and bound as 64-bit integers.
  Statement& Bind(int index, int value) { return Bind(index, static_cast<long long>(value)); }
  Statement& Bind(int index, double value) {
    Check(sqlite3_bind_double(stmt_, index, value));
    return *this;
  }

  // True while a row is available.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
      return true;
    if (rc == SQLITE_DONE)
      return false;
    // Any result other than a row or done, such as a constraint failure, throws with the
    // connection's message.
    throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
  }
  // Executes until the first row or done and ignores which one it was; used for INSERTs.
  void Run() { Step(); }

  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The byte count is taken after the text, so embedded NULs survive; an SQL NULL column yields
    // an empty string.
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }
  // A NULL column reads as 0 here.
  long long Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  double Real(int column) const { return sqlite3_column_double(stmt_, column); }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace lanterna::store
