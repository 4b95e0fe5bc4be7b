// SPDX-License-Identifier: GPL-3.0-or-later
// The tables of an archive file: what an opened file is, the tables of this version, and an
// older archive's rows read for bringing it up to date.
#pragma once

#include <string_view>

#include "archive/archive_migration.h"
#include "archive/archive_store.h"
#include "archive/sqlite/sqlite_database.h"

namespace teska::archive::sqlite {

// What to do with an opened file, read before anything is written to it.
enum class SchemaStep {
  None,         // an archive of this program's schema
  Create,       // an empty file
  Update,       // an archive of an older schema, opened to write: brought up to date
  ReadThrough,  // an archive of an older schema, opened to read: read through a copy
  // An archive of the schema before this one, which lacks only the tables of forwarding:
  // brought up to date by adding them, or read as it is (forwarding read as empty).
  AddForwarding,
  WithoutForwarding,
};

// Only an empty file, or an archive of this or an older schema, is taken: another
// program's database and an archive of a newer schema are refused (ArchiveFailure), as
// is an empty file opened to read.
SchemaStep PlanSchema(const Database& db, OpenMode mode);

// The version of the archive's schema.
int SchemaVersion(const Database& db);

// Creates this version's tables, inside the caller's write transaction; with keepOld, the
// tables of an older version are first renamed with the prefix "old_", to be read and then
// dropped (DropOld).
void CreateTables(const Database& db, bool keepOld);
void DropOld(const Database& db);
// Adds the tables of forwarding to an archive of the schema before this one, inside the
// caller's write transaction.
void AddForwardingTables(const Database& db);
// Marks the file as an archive of this version.
void MarkCurrent(const Database& db);

// Whether a file's first bytes (at least its first 100) are those of an archive of this
// program: an SQLite database marked with this program's application id. Read from the
// bytes alone, so that nothing is opened, locked or made beside the file to tell.
bool IsArchiveHeader(std::string_view firstBytes);

// How this connection reads and writes the file.
void ApplyConnectionSettings(const Database& db, OpenMode mode);

// The rows of an archive of an older version (1 or 2), in tables named with prefix.
class OldFileArchive final : public OldArchive {
 public:
  OldFileArchive(const Database& db, std::string prefix, int version)
      : db_(db), prefix_(std::move(prefix)), version_(version) {}

  int Version() const override { return version_; }
  std::vector<LogRow> Logs() override;
  void ForEachReception(const std::function<void(const OldReception&)>& visit) override;

 private:
  const Database& db_;
  std::string prefix_;
  int version_;
};

}  // namespace teska::archive::sqlite
