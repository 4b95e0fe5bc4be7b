// SPDX-License-Identifier: GPL-3.0-or-later
// The tables of an archive file: what an opened file is, and the steps that bring an
// archive of an older schema up to date.
#pragma once

#include <string_view>

#include "archive/archive_store.h"
#include "archive/sqlite/sqlite_database.h"

namespace teska::archive::sqlite {

// What to do with an opened file, read before anything is written to it.
enum class SchemaStep {
  None,                    // an archive of this program's schema
  ReadWithoutSeriesCache,  // read only, of a schema that differs only in its series cache
  Create,                  // an empty file
  Update,                  // an archive of an older schema
};

// Only an empty file, or an archive of this or an older schema, is taken: another
// program's database and an archive of a newer schema are refused (ArchiveFailure), as
// is a file that a reader (mode Read) cannot take as it is.
SchemaStep PlanSchema(const Database& db, OpenMode mode);

// Creates the tables, or brings them up to date, inside the caller's write transaction;
// another program may have done so while this one waited for it.
void UpdateSchema(const Database& db);

// Whether a file's first bytes (at least its first 100) are those of an archive of this
// program: an SQLite database marked with this program's application id. Read from the
// bytes alone, so that nothing is opened, locked or made beside the file to tell.
bool IsArchiveHeader(std::string_view firstBytes);

// How this connection reads and writes the file.
void ApplyConnectionSettings(const Database& db, OpenMode mode);

}  // namespace teska::archive::sqlite
