// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/sqlite/sqlite_database.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace teska::archive::sqlite {
namespace {

// The errno of the last failed read or write of the database file or its WAL: for a
// failed write SQLite keeps it per file, where a later call cannot overwrite it.
int LastFileErrno(sqlite3* db) {
  int error = 0;
  // SQLite keeps the errno of the last failed access per file; the main database file is asked
  // first, and error stays 0 when it has none.
  sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &error);
  if (error != 0) return error;
  // Otherwise the journal file is asked, which in WAL mode is the log. A null pMethods means that
  // file is not open, so it is skipped and 0 is returned.
  sqlite3_file* journal = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK &&
      journal != nullptr && journal->pMethods != nullptr) {
    journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &error);
  }
  return error;
}

// Waits for another writer in short sleeps, up to the configured time, and stops
// at once when the caller is cancelled.
int WaitWhileBusy(void* context, int attempt) {
  const auto* db = static_cast<const Database*>(context);
  const StoreSettings& settings = db->Settings();
  // Returning 0 makes the waiting call fail with SQLITE_BUSY at once.
  if (db->NoWait) return 0;
  if (settings.Cancel != nullptr && settings.Cancel->load() != 0) return 0;
  constexpr auto step = std::chrono::milliseconds(10);
  // SQLite counts attempt from 0. With a BusyWait of 2000 ms, the call with attempt 200 gives 2000
  // >= 2000 and gives up, after 200 sleeps of 10 ms. A BusyWait of zero gives up on the first
  // call.
  if (step * attempt >= settings.BusyWait) return 0;
  std::this_thread::sleep_for(step);
  return 1;
}

}  // namespace

ArchiveError ErrorOfCode(int code, int systemErrno) {
  // Open turns on extended result codes, so the low byte is kept to get the primary code:
  // SQLITE_IOERR_WRITE maps as SQLITE_IOERR.
  switch (code & 0xff) {
    case SQLITE_NOTADB:
      return ArchiveError::NotAnArchive;
    case SQLITE_CORRUPT:
      return ArchiveError::Corrupt;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return ArchiveError::ReadOnly;
    case SQLITE_FULL:
      return ArchiveError::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ArchiveError::Busy;
    case SQLITE_INTERRUPT:
      return ArchiveError::Interrupted;
    case SQLITE_CANTOPEN:
      return ArchiveError::CannotOpen;
    case SQLITE_IOERR:
      // An I/O error alone does not say why it failed; the errno tells a full disk or quota, or a
      // read-only or forbidden file, apart from other failures.
      if (systemErrno == ENOSPC || systemErrno == EFBIG || systemErrno == EDQUOT)
        return ArchiveError::DiskFull;
      if (systemErrno == EROFS || systemErrno == EACCES || systemErrno == EPERM)
        return ArchiveError::ReadOnly;
      return ArchiveError::Failed;
    default:
      return ArchiveError::Failed;
  }
}

Database::Database(std::string name, const StoreSettings& settings)
    : name_(std::move(name)), settings_(settings) {}

void Database::Open(int flags, const std::string& fileName) {
  // On failure, SQLite still leaves its handle in db_, so Fail can read its message and the
  // destructor closes it.
  const int code = sqlite3_open_v2(fileName.empty() ? name_.c_str() : fileName.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) Fail(code);
  sqlite3_extended_result_codes(db_, 1);
  // The busy handler gets this Database as its context and reads NoWait and the settings through
  // it on every wait.
  sqlite3_busy_handler(db_, WaitWhileBusy, this);
}

void Database::OpenTemporary(int flags) {
  // An empty name gives a private temporary database, which no other connection shares, so no busy
  // handler is set.
  const int code = sqlite3_open_v2("", &db_, flags, nullptr);
  if (code != SQLITE_OK) Fail(code);
  sqlite3_extended_result_codes(db_, 1);
}

void Database::Fail(int code, int systemErrno) const {
  // Only for I/O errors, and only when the caller passed no errno, is the per-file errno looked
  // up.
  if (systemErrno == 0 && db_ != nullptr && (code & 0xff) == SQLITE_IOERR) systemErrno = LastFileErrno(db_);
  // Without a connection there is no message of its own, so the generic text of the code is used.
  std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  if (systemErrno != 0) detail += ": " + std::string(std::strerror(systemErrno));
  throw ArchiveFailure(name_, ErrorOfCode(code, systemErrno), detail);
}

Statement::Statement(const Database& db, std::string_view sql) : db_(db) {
  db_.Check(sqlite3_prepare_v3(db.Get(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                               &stmt_, nullptr));
}

bool Statement::Step() {
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  const int systemErrno = sqlite3_system_errno(sqlite3_db_handle(stmt_));
  // Resetting after the errno is taken lets the statement be stepped again after the failure.
  sqlite3_reset(stmt_);
  db_.Fail(code, systemErrno);
}

std::string_view Statement::Blob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  // A NULL column gives an empty view. The view points into SQLite's memory and lasts only until
  // the next step or reset.
  return data == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(data), size);
}

BlobReader::BlobReader(const Database& db, const char* table, const char* column, std::int64_t rowid)
    : db_(&db) {
  // The flag 0 opens the blob for reading only.
  const int code = sqlite3_blob_open(db.Get(), "main", table, column, rowid, 0, &blob_);
  if (code != SQLITE_OK) {
    Close();
    db.Fail(code);
  }
}

BlobReader::BlobReader(BlobReader&& other) noexcept
    : db_(other.db_), blob_(std::exchange(other.blob_, nullptr)) {}

BlobReader& BlobReader::operator=(BlobReader&& other) noexcept {
  if (this != &other) {
    // This reader's own blob is released before it takes the other's.
    Close();
    db_ = other.db_;
    blob_ = std::exchange(other.blob_, nullptr);
  }
  return *this;
}

void BlobReader::Read(void* into, std::size_t bytes, std::size_t offset) const {
  // A read of zero bytes never reaches SQLite, so it succeeds even on a closed or empty reader.
  if (bytes == 0) return;
  const int code = sqlite3_blob_read(blob_, into, static_cast<int>(bytes), static_cast<int>(offset));
  if (code != SQLITE_OK) db_->Fail(code);
}

std::int64_t PragmaValue(const Database& db, const char* pragma) {
  Statement s(db, pragma);
  // A statement that gives no row yields 0, the same as a stored 0.
  return s.Step() ? s.Int(0) : 0;
}

}  // namespace teska::archive::sqlite
