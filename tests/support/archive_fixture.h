// SPDX-License-Identifier: GPL-3.0-or-later
// Real archives for the archive's tests: logs on disk, the store, and a look into the
// database beside the store's own answers. Each test program runs its tests against one
// kind of archive (an SQLite file, or a database on a PostgreSQL server the program
// starts): NewArchive makes a fresh one of that kind.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>

#include "archive/archive_error.h"
#include "archive/import_log.h"
#include "archive/open_archive.h"
#include "support/example_frames.h"
#include "support/server_query.h"
#include "support/test_support.h"

namespace teska::testing {

using namespace teska::archive;

// SYST frame i at mission time 1000 + 60 i; MEMS frame i at 1020 + 60 i.
inline std::string Syst(int i) {
  return SystLineAt(1000 + 60 * i);
}

inline std::string Mems(int i) {
  return MemsLineAt(1020 + 60 * i);
}

inline std::string Stamp(long long seconds) {
  return ReceptionStamp(seconds);
}

// The reception stamp of a frame at a mission time, heard by a station whose clock is clock
// seconds off: the satellite's boot lies 1000 s before 2026-12-13 09:00:00.250 UTC.
inline std::string StampOf(long long missionTime, long long clock = 0) {
  return Stamp(missionTime - 1000 + clock);
}

// A receiver's log of frames first..last, a SYST and a MEMS each, each stamped with its
// reception on a clock clock seconds off (so the passes of one boot).
inline std::string PassLog(int first, int last, long long clock = 0) {
  std::string log = StampOf(1000 + 60LL * first, clock) + "AOS TESKA-5\r\n";
  for (int i = first; i <= last; ++i) {
    log += StampOf(1000 + 60LL * i, clock) + "DATA " + Syst(i) + "\r\n";
    log += StampOf(1020 + 60LL * i, clock) + "DATA " + Mems(i) + "\r\n";
  }
  return log;
}

// A new, empty archive of the kind this test program runs against (dir may hold it).
std::string NewArchive(const TempDir& dir);

inline std::unique_ptr<ArchiveStore> OpenStore(const std::string& archive, OpenMode mode = OpenMode::Create) {
  return archive::OpenArchiveStore(archive, mode);
}

// A store that waits for no other writer: a transaction someone left open makes its writes
// fail at once, as Busy.
inline std::unique_ptr<ArchiveStore> OpenImpatientStore(const std::string& archive) {
  StoreSettings settings;
  settings.BusyWait = std::chrono::milliseconds(1);
  return archive::OpenArchiveStore(archive, OpenMode::Write, settings);
}

// Whether archive lies on a server, where the look into the database speaks PostgreSQL.
inline bool OnServer(const std::string& archive) {
  return LocationOf(archive) == ArchiveLocation::Server;
}

// The literal of some bytes in the archive's SQL.
inline std::string BytesLiteral(const std::string& archive, std::string_view bytes) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += Hex[c >> 4];
    hex += Hex[c & 15];
  }
  return OnServer(archive) ? "decode('" + hex + "', 'hex')" : "X'" + hex + "'";
}

inline ImportResult Import(ArchiveStore& store, const std::string& log,
                           const std::string& station = "alpha") {
  ImportOptions options;
  options.Station = station;
  const ImportOutcome outcome = ImportLog(store, log, options);
  EXPECT_FALSE(outcome.LogFailure) << outcome.LogFailure->Message();
  return outcome.Result.value_or(ImportResult{});
}

// An archive of three passes 20 minutes apart, each of ten SYST and ten MEMS frames.
struct MissionArchive {
  MissionArchive() {
    for (int pass = 0; pass < 3; ++pass)
      Add("pass" + std::to_string(pass) + ".txt", PassLog(20 * pass, 20 * pass + 9));
  }

  std::string Add(const std::string& name, const std::string& bytes, const std::string& station = "alpha") {
    WriteBytes(dir.File(name), bytes);
    Import(*store, dir.File(name), station);
    return dir.File(name);
  }

  const std::string& Path() const { return path; }

  TempDir dir;
  std::string path = NewArchive(dir);
  std::unique_ptr<ArchiveStore> store = OpenStore(Path());
};

// One number from the database itself, read without the store.
inline std::int64_t Scalar(const std::string& archive, const std::string& sql) {
  if (OnServer(archive)) {
    const std::string value = QueryFirstValue(archive, sql);
    EXPECT_EQ(value.find("error"), std::string::npos) << value;
    return value.empty() || value.find("error") == 0 ? -1 : std::stoll(value);
  }
  sqlite3* db = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open_v2(archive.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

// "ok" when the database finds itself whole; on a server, when the archive's own
// check finds nothing amiss.
inline std::string IntegrityCheck(const std::string& archive) {
  if (OnServer(archive)) {
    std::string problems;
    try {
      for (const std::string& problem : OpenStore(archive, OpenMode::Read)->Check().Problems)
        problems += problem + "; ";
    } catch (const ArchiveFailure& failure) {
      return failure.what();
    }
    return problems.empty() ? "ok" : problems;
  }
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(archive.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    } else {
      result = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

inline void ExecuteSql(const std::string& archive, const std::string& sql) {
  if (OnServer(archive)) {
    const std::string value = QueryFirstValue(archive, sql);
    EXPECT_EQ(value.find("error"), std::string::npos) << value;
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(archive.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

inline std::error_code FailureCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const ArchiveFailure& failure) {
    return failure.Code();
  }
  return {};
}

// An add summary without the boots it says it opened, for tests of what else it says.
inline std::string WithoutBootsOpened(const std::string& summary) {
  static const std::regex opened("; opened boot [0-9]+ \\([^)]*\\)");
  return std::regex_replace(summary, opened, "");
}

}  // namespace teska::testing
