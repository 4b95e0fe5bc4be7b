// SPDX-License-Identifier: GPL-3.0-or-later
// The SQLite library as the file archive uses it: one connection, prepared statements
// with bound values, blobs read where they lie, and SQLite's failures as ArchiveFailure.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_error.h"
#include "archive/archive_store.h"

namespace teska::archive::sqlite {

// The failure an SQLite result code stands for; systemErrno tells a full disk or a
// read-only file apart from other failures of reading and writing.
ArchiveError ErrorOfCode(int code, int systemErrno);

// A connection to one archive file.
class Database {
 public:
  Database(std::string name, const StoreSettings& settings);
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens the file at the database's name with sqlite3_open_v2's flags (or by fileName, a
  // URI of it, with SQLITE_OPEN_URI); a busy database is waited for as the settings say.
  void Open(int flags, const std::string& fileName = {});
  // Opens a private temporary database instead, which SQLite removes when it is closed.
  void OpenTemporary(int flags);
  sqlite3*& Handle() { return db_; }
  sqlite3* Get() const { return db_; }
  const std::string& Name() const { return name_; }
  const StoreSettings& Settings() const { return settings_; }

  // While set, a busy database fails at once instead of being waited for.
  bool NoWait = false;

  [[noreturn]] void Fail(int code) const { Fail(code, db_ != nullptr ? sqlite3_system_errno(db_) : 0); }
  // systemErrno: taken as the failing call returned, before any later call replaces it.
  [[noreturn]] void Fail(int code, int systemErrno) const;

  void Check(int code) const {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) Fail(code);
  }

  void Execute(const char* sql) const { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
  // Whether a transaction is open on this connection.
  bool InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

 private:
  std::string name_;
  StoreSettings settings_;
  sqlite3* db_ = nullptr;
};

// While it lives, a busy database fails at once instead of being waited for.
class NoWaitWhile {
 public:
  explicit NoWaitWhile(Database& db) : db_(db), was_(db.NoWait) { db_.NoWait = true; }
  ~NoWaitWhile() { db_.NoWait = was_; }
  NoWaitWhile(const NoWaitWhile&) = delete;
  NoWaitWhile& operator=(const NoWaitWhile&) = delete;

 private:
  Database& db_;
  bool was_;
};

// A prepared statement; every value goes in as a bound parameter.
class Statement {
 public:
  Statement(const Database& db, std::string_view sql);
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, std::int64_t value) {
    db_.Check(sqlite3_bind_int64(stmt_, i, value));
    return *this;
  }
  Statement& Bind(int i, double value) {
    db_.Check(sqlite3_bind_double(stmt_, i, value));
    return *this;
  }
  Statement& BindBlob(int i, std::string_view bytes) {
    // An empty blob is still a blob, never NULL: hand SQLite a valid pointer.
    db_.Check(sqlite3_bind_blob64(stmt_, i, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_STATIC));
    return *this;
  }
  Statement& BindText(int i, std::string_view text) {
    db_.Check(sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
    return *this;
  }
  Statement& BindNull(int i) {
    db_.Check(sqlite3_bind_null(stmt_, i));
    return *this;
  }
  template <typename T>
  Statement& BindOptional(int i, const std::optional<T>& value) {
    return value ? Bind(i, *value) : BindNull(i);
  }

  // True while there is a row.
  bool Step();
  void Run() {
    while (Step()) {
    }
    Reset();
  }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  double Real(int column) const { return sqlite3_column_double(stmt_, column); }
  std::string_view Blob(int column) const;
  std::optional<std::int64_t> OptionalInt(int column) const {
    return IsNull(column) ? std::nullopt : std::optional<std::int64_t>(Int(column));
  }
  std::optional<double> OptionalReal(int column) const {
    return IsNull(column) ? std::nullopt : std::optional<double>(Real(column));
  }

 private:
  const Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The statement kept in slot, prepared from sql the first time it is asked for.
inline Statement& Prepared(const Database& db, std::unique_ptr<Statement>& slot, std::string_view sql) {
  if (!slot) slot = std::make_unique<Statement>(db, sql);
  return *slot;
}

// Resets a statement when a reading ends, however it ends.
class ResetOnExit {
 public:
  explicit ResetOnExit(Statement& statement) : statement_(statement) {}
  ~ResetOnExit() { statement_.Reset(); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  Statement& statement_;
};

// A blob read where it lies, a piece at a time (incremental blob I/O): a value of many
// megabytes is never copied whole into memory, as a column read by a statement is.
class BlobReader {
 public:
  BlobReader() = default;
  BlobReader(const Database& db, const char* table, const char* column, std::int64_t rowid);
  ~BlobReader() { Close(); }
  BlobReader(BlobReader&& other) noexcept;
  BlobReader& operator=(BlobReader&& other) noexcept;

  // Bytes of the blob; 0 once closed.
  std::size_t Size() const {
    return blob_ == nullptr ? 0 : static_cast<std::size_t>(sqlite3_blob_bytes(blob_));
  }
  void Read(void* into, std::size_t bytes, std::size_t offset) const;
  // Lets the row be written again by this connection.
  void Close() {
    if (blob_ != nullptr) sqlite3_blob_close(blob_);
    blob_ = nullptr;
  }

 private:
  const Database* db_ = nullptr;
  sqlite3_blob* blob_ = nullptr;
};

// The first value a pragma (or any one-value statement) gives; 0 when none.
std::int64_t PragmaValue(const Database& db, const char* pragma);

}  // namespace teska::archive::sqlite
