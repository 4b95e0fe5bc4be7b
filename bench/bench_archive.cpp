// SPDX-License-Identifier: GPL-3.0-or-later
// The mission archive's speed, each figure beside the floor it is measured against:
// - a 100 MiB log into a new archive vs. the plainest loop of prepared inserts of the
//   same rows into the same tables (frames, copies, receptions and log lines), in one
//   transaction;
//   the same with the station's forwarding on, every reception queued as it is filed;
// - one 45-frame pass into an archive of 1,000,000 frames in two boots, its sync included;
// - an unchanged log imported again vs. reading it;
// - one channel over 1,000,000 frames in mission-time order (a SYST and a MEMS channel): from
//   the kept copy, after a new pass (in the same connection, and in a new one after another
//   program added it), and without any copy, beside a plain SQL query of the same points;
// - the mission's excursions against limits on all 40 channels over 1,000,000 frames, as
//   teska-archive limits finds them (a store opened for reading, one read transaction), vs.
//   reading those 40 channels the same way, with every channel's kept copy current and
//   without any;
// - peak memory of an import of a 10 and a 100 MiB log (flat in the log's size);
// - the same 100 MiB log into a new archive on a PostgreSQL server (one the benchmark
//   starts, as the tests do, with its syncs on) over the local socket, vs. a bare COPY of
//   the same rows into the same tables, and vs. the import into an archive file; and
//   another station's copy of it, whose frames the archive holds already;
// - on demand only (a --benchmark_filter that names Huge): a huge log, TESKA_BENCH_HUGE_MB
//   (default 1024) long, into a new archive vs. the same lines as five logs imported one after
//   another, TESKA_BENCH_HUGE_RUNS times each (default 3), the two taking turns.
//
//   bench_archive [--benchmark_...]   TESKA_BENCH_LOG_MB (default 100), TESKA_BENCH_DIR (default:
//   a folder under the temp directory, on disk: the syncs are real), where the 1,000,000-frame
//   archive is kept between runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/postgres_server.h"
#include "archive/forwarding.h"
#include "archive/import_log.h"
#include "archive/open_archive.h"
#include "archive/postgres/postgres_connection.h"
#include "archive/postgres/postgres_filing.h"
#include "archive/postgres/postgres_locks.h"
#include "archive/sqlite/sqlite_store.h"
#include "core/frame_lines.h"
#include "core/limits/limits_file.h"
#include "mission/mission_limits.h"
#include "ratio_reporter.h"

namespace {

using namespace teska;
using namespace teska::archive;
namespace fs = std::filesystem;

constexpr std::size_t MillionFrames = 1'000'000;

fs::path BenchDir() {
  const char* env = std::getenv("TESKA_BENCH_DIR");
  const fs::path dir = env != nullptr ? fs::path(env) : fs::temp_directory_path() / "teska-bench-archive";
  fs::create_directories(dir);
  return dir;
}

std::size_t LogMegabytes() {
  const char* env = std::getenv("TESKA_BENCH_LOG_MB");
  return env != nullptr ? std::strtoul(env, nullptr, 10) : 100;
}

// A dense receiver log: a SYST frame, two MEMS frames and one noise line in turn, each
// frame distinct (its mission time counts up from first), every line time-stamped a second
// after the one before, from 2026-12-13 00:00:00 UTC and first + offset seconds (a boot's T0
// lies offset seconds after that midnight).
std::size_t WritePassLog(const std::string& path, std::size_t bytes, std::size_t maxFrames, unsigned first,
                         unsigned offset = 0) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
  std::size_t written = 0;
  std::size_t frames = 0;
  constexpr std::chrono::sys_days Midnight{std::chrono::year{2026} / 12 / 13};
  for (unsigned line = 0; written < bytes && frames < maxFrames; ++line) {
    char text[256];
    int length = 0;
    const unsigned t = first + line;
    const unsigned received = t + offset;
    const std::chrono::year_month_day day{Midnight + std::chrono::days{received / 86400}};
    const unsigned clock = received % 86400;
    const int stamp = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u UTC ",
                                    static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                                    static_cast<unsigned>(day.day()), clock / 3600, clock / 60 % 60,
                                    clock % 60, line % 1000);
    switch (line % 4) {
      case 0:
        length =
            std::snprintf(text + stamp, sizeof text - stamp,
                          "DATA SYST %u 40 17 60 0 %04X 0000 1A4B 0A09 1A49 0904 1839 0000 1560 0000 14C9 "
                          "0000 0 %04X 0A8A 0528\r\n",
                          t, 0x1700 + line % 256, 0x04E0 + line % 32);
        ++frames;
        break;
      case 1:
      case 2:
        length =
            std::snprintf(text + stamp, sizeof text - stamp,
                          "DATA MEMS %u 0.%02u -1.25 0.11 24.42 24.51 25.15 2.51 2.47 2.54 0.52 -1.25 0.09 "
                          "24.10 24.60 23.62 2.50 22.01 -32.31 12.07\r\n",
                          t, line % 100);
        ++frames;
        break;
      default:
        length =
            std::snprintf(text + stamp, sizeof text - stamp, "RX 437.525 MHz RSSI -117.8 dBm SNR 6.2 dB\r\n");
    }
    std::fwrite(text, 1, static_cast<std::size_t>(stamp + length), out.get());
    written += static_cast<std::size_t>(stamp + length);
  }
  return frames;
}

std::string BigLog() {
  static const std::string path = (BenchDir() / "big.txt").string();
  static bool written = false;
  if (!written) {
    WritePassLog(path, LogMegabytes() << 20, SIZE_MAX, 100000);
    written = true;
  }
  return path;
}

ImportOptions Station(const std::string& name) {
  ImportOptions options;
  options.Station = name;
  return options;
}

void Import(benchmark::State& state, ArchiveStore& store, const std::string& log,
            const std::string& station) {
  const ImportOutcome outcome = ImportLog(store, log, Station(station));
  if (outcome.LogFailure) state.SkipWithError(outcome.LogFailure->Message().c_str());
}

void BM_ImportIntoNewArchive(benchmark::State& state) {
  const std::string log = BigLog();
  const fs::path archive = BenchDir() / "new.teska";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(archive);
    auto store = OpenSqliteStore(archive.string(), OpenMode::Create);
    state.ResumeTiming();
    Import(state, *store, log, "bench");
    store.reset();  // closing checkpoints the WAL into the archive
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(log)));
}

// The same import with the station's forwarding on: every reception it files is queued in
// the same transaction (against BM_ImportIntoNewArchive: at most 5% more).
void BM_ImportIntoNewArchiveForwarding(benchmark::State& state) {
  const std::string log = BigLog();
  const fs::path archive = BenchDir() / "new.teska";
  ForwardingRow settings;
  settings.Server = "https://example.invalid/api/telemetry/";
  settings.Norad = 99999;
  settings.Callsign = "N0CALL";
  settings.Latitude = 45.5;
  settings.Longitude = 12.25;
  std::uint64_t queued = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(archive);
    auto store = OpenSqliteStore(archive.string(), OpenMode::Create);
    EnableForwarding(*store, "bench", settings, 0);
    state.ResumeTiming();
    Import(state, *store, log, "bench");
    state.PauseTiming();
    {
      const Transaction read = store->BeginRead();
      queued = store->QueueSummary(0).at(0).Queued;
    }
    state.ResumeTiming();
    store.reset();
  }
  state.counters["queued"] = static_cast<double>(queued);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(log)));
}

// The same frames and receptions as the import stores, decoded beforehand.
struct Row {
  int Kind = 0;
  std::uint64_t Line = 0;
  std::optional<UtcNanos> Time;
  std::string Text;
  int Blanks = 0;
  TelemetryRecord Record;
};

class RowCollector final : public FrameLineSink {
 public:
  void Take(const FrameLine& line) override {
    const std::string_view text(line.Text.data(), line.Text.size());
    const auto time = ReadReceptionTime(text, 0);
    UpperCaseAscii(line.Text);
    for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
      if (kind == FrameKind::Syst ? !line.HasSyst : !line.HasMems) continue;
      Row row;
      row.Kind = static_cast<int>(KindIndex(kind));
      row.Line = line.Number;
      row.Time = time;
      DecodeFrame(kind, text, row.Record);
      row.Text = std::string(FrameIdentityText(row.Record.RawText, row.Blanks));
      row.Record.RawText.clear();
      Rows.push_back(std::move(row));
    }
  }
  std::vector<Row> Rows;
};

const std::vector<Row>& DecodedRows() {
  static RowCollector collector;
  static bool read = false;
  if (!read) {
    FrameLineReader reader(collector, {});
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(BigLog().c_str(), "rb"), std::fclose);
    while (true) {
      const std::span<char> room = reader.Reserve(1 << 20);
      const std::size_t got = std::fread(room.data(), 1, room.size(), in.get());
      if (got == 0) break;
      reader.Commit(got);
    }
    read = true;
  }
  return collector.Rows;
}

void Check(sqlite3* db, int code) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
    std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// Binds an optional integer, NULL where there is none.
void BindOptional(sqlite3_stmt* statement, int at, const std::optional<std::int64_t>& value) {
  if (value) {
    sqlite3_bind_int64(statement, at, *value);
  } else {
    sqlite3_bind_null(statement, at);
  }
}

void Step(sqlite3* db, sqlite3_stmt* statement) {
  Check(db, sqlite3_step(statement));
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
}

// The floor: a fresh archive of the same schema and settings, one transaction of prepared
// inserts of the rows the import keeps for each copy read: its frame, the copy, its
// reception (in the log's one boot, as a member) and the reception's line of the log.
void InsertRows(const std::string& archive, const std::vector<Row>& rows) {
  { OpenSqliteStore(archive, OpenMode::Create); }  // the same tables and indexes
  sqlite3* db = nullptr;
  Check(db, sqlite3_open(archive.c_str(), &db));
  Check(db, sqlite3_exec(
                db,
                "PRAGMA synchronous = FULL; PRAGMA cache_size = -65536; BEGIN IMMEDIATE;"
                "INSERT INTO logs VALUES(1, 'bench', CAST('big.txt' AS BLOB), 0, X'', 0, 0, 0, 0, 0, 0, "
                "0, 0, 0, 0, 0, NULL);"
                "INSERT INTO stations VALUES(1, 'bench', 1, NULL, NULL);"
                "INSERT INTO boots VALUES(1, CAST('T0' AS BLOB), NULL, NULL, NULL, NULL, 0, 0, 0, 0, NULL, "
                "CAST('bench' AS BLOB), CAST('big.txt' AS BLOB), 1)",
                nullptr, nullptr, nullptr));
  sqlite3_stmt* frame = nullptr;
  sqlite3_stmt* copy = nullptr;
  sqlite3_stmt* reception = nullptr;
  sqlite3_stmt* line = nullptr;
  Check(db,
        sqlite3_prepare_v2(db,
                           "INSERT INTO frames VALUES(?1, ?2, ?3, ?4, ?5, 0, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                           "?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26)",
                           -1, &frame, nullptr));
  Check(db, sqlite3_prepare_v2(db, "INSERT INTO copies VALUES(?1, ?1, ?2, ?3, 0)", -1, &copy, nullptr));
  Check(db, sqlite3_prepare_v2(db, "INSERT INTO receptions VALUES(?1, ?1, 1, ?2, 1, 0, ?3, ?4)", -1,
                               &reception, nullptr));
  Check(db, sqlite3_prepare_v2(db, "INSERT INTO lines VALUES(1, ?1, ?2)", -1, &line, nullptr));
  std::int64_t id = 0;
  std::optional<std::int64_t> t0;
  for (const Row& row : rows) {
    ++id;
    const bool timed = row.Record.Has(0);
    const std::optional<std::int64_t> offset =
        row.Time && timed ? std::optional(*row.Time - std::llround(row.Record.Value[0] * 1e9)) : std::nullopt;
    if (offset && (!t0 || *offset < *t0)) t0 = offset;
    sqlite3_bind_int(frame, 1, row.Kind);
    sqlite3_bind_int(frame, 2, timed ? 1 : 0);
    sqlite3_bind_double(frame, 3, timed ? row.Record.Value[0] : 0.0);
    sqlite3_bind_int64(frame, 4, id);
    BindOptional(frame, 5, row.Time);
    for (int i = 0; i < ValueCount; ++i) {
      if (row.Record.Has(static_cast<std::size_t>(i))) {
        sqlite3_bind_double(frame, 6 + i, row.Record.Value[static_cast<std::size_t>(i)]);
      } else {
        sqlite3_bind_null(frame, 6 + i);
      }
    }
    Step(db, frame);
    sqlite3_bind_int64(copy, 1, id);
    sqlite3_bind_blob(copy, 2, row.Text.data(), static_cast<int>(row.Text.size()), SQLITE_STATIC);
    sqlite3_bind_int(copy, 3, row.Blanks);
    Step(db, copy);
    sqlite3_bind_int64(reception, 1, id);
    BindOptional(reception, 2, row.Time);
    BindOptional(reception, 3, offset);
    BindOptional(reception, 4, t0);
    Step(db, reception);
    sqlite3_bind_int64(line, 1, static_cast<std::int64_t>(row.Line));
    sqlite3_bind_int64(line, 2, id);
    Step(db, line);
  }
  Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
  for (sqlite3_stmt* statement : {frame, copy, reception, line}) sqlite3_finalize(statement);
  sqlite3_close(db);
}

void BM_PreparedInsertFloor(benchmark::State& state) {
  const std::vector<Row>& rows = DecodedRows();
  const fs::path archive = BenchDir() / "floor.teska";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(archive);
    fs::remove(archive.string() + "-wal");
    state.ResumeTiming();
    InsertRows(archive.string(), rows);
  }
  state.counters["frames"] = static_cast<double>(rows.size());
}

// The second boot of the mission: the satellite rebooted after its first 500,000 frames, and
// counted its mission time from 1000 s again with T0 this many seconds after the first's.
constexpr unsigned SecondBootT0 = 700'000;

// An archive of 1,000,000 frames in two boots of 500,000 (the second with the very frame
// texts of the first), made once and kept between runs.
std::string MillionFrameArchive() {
  static const std::string path = (BenchDir() / "million-two-boots.teska").string();
  static bool ready = false;
  if (ready) return path;
  std::error_code ignored;
  if (!fs::exists(path, ignored)) {
    const std::string log = (BenchDir() / "million.txt").string();
    {
      const auto store = OpenSqliteStore(path + ".part", OpenMode::Create);
      for (const unsigned t0 : {0u, SecondBootT0}) {
        WritePassLog(log, SIZE_MAX, MillionFrames / 2, 1000, t0);
        if (ImportLog(*store, log, Station("maker" + std::to_string(t0))).LogFailure) std::abort();
      }
    }
    fs::remove(log);
    fs::rename(path + ".part", path);
  }
  ready = true;
  return path;
}

// One pass of 15 SYST and 30 MEMS frames after the mission's last one, its sync included.
void BM_AddPassToMillionFrames(benchmark::State& state) {
  const auto store = OpenSqliteStore(MillionFrameArchive(), OpenMode::Write);
  static unsigned pass = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string log = (BenchDir() / "pass.txt").string();
    WritePassLog(log, SIZE_MAX, 45,
                 5'000'000 + 100 * ++pass + static_cast<unsigned>(::getpid()) % 1000 * 100000, SecondBootT0);
    state.ResumeTiming();
    Import(state, *store, log, "pass");
  }
}

// An archive that holds the big log, made once for every repetition of the re-import.
std::string ReimportArchive(benchmark::State& state) {
  static const std::string path = (BenchDir() / "reimport.teska").string();
  static bool made = false;
  if (!made) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
    Import(state, *OpenSqliteStore(path, OpenMode::Create), BigLog(), "bench");
    made = true;
  }
  return path;
}

void BM_ReimportUnchangedLog(benchmark::State& state) {
  const std::string log = BigLog();
  const auto store = OpenSqliteStore(ReimportArchive(state), OpenMode::Write);
  ::sync();  // the archives written before are on the disk: no write-back runs beside the timing
  for (auto _ : state) Import(state, *store, log, "bench");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(log)));
}

// The floor of a re-import: reading the log once, in the same pieces.
void BM_ReadLogFloor(benchmark::State& state) {
  const std::string log = BigLog();
  std::vector<char> piece(1 << 20);
  ::sync();
  for (auto _ : state) {
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t total = 0;
    for (ssize_t got; (got = ::read(fd, piece.data(), piece.size())) > 0;)
      total += static_cast<std::size_t>(got);
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(log)));
}

// From the packed copy of the channel that the first reading after a change keeps.
void BM_ChannelOverMillionFrames(benchmark::State& state) {
  const auto kind = KindAtIndex(state.range(0));
  const int value = static_cast<int>(state.range(1));
  const auto store = OpenSqliteStore(MillionFrameArchive(), OpenMode::Write);
  std::vector<SeriesPoint> points;
  store->ForEachPoint(kind, value, [&](const SeriesPoint& p) { points.push_back(p); });
  for (auto _ : state) {
    points.clear();
    store->ForEachPoint(kind, value, [&](const SeriesPoint& p) { points.push_back(p); });
  }
  state.counters["points"] = static_cast<double>(points.size());
}

// The first reading after a pass was added: the kept copy up to the pass, the pass's frames
// read from the table.
void BM_ChannelAfterANewPass(benchmark::State& state) {
  const auto kind = KindAtIndex(state.range(0));
  const int value = static_cast<int>(state.range(1));
  const auto store = OpenSqliteStore(MillionFrameArchive(), OpenMode::Write);
  std::vector<SeriesPoint> points;
  static unsigned pass = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string log = (BenchDir() / "pass.txt").string();
    WritePassLog(log, SIZE_MAX, 45,
                 9'000'000 + 100 * ++pass + static_cast<unsigned>(::getpid()) % 1000 * 100000, SecondBootT0);
    Import(state, *store, log, "pass");
    points.clear();
    state.ResumeTiming();
    store->ForEachPoint(kind, value, [&](const SeriesPoint& p) { points.push_back(p); });
  }
  state.counters["points"] = static_cast<double>(points.size());
}

// The same after another program added the pass, by a connection opened for the reading,
// as a window opened on the archive reads: its opening is timed too.
void BM_ChannelColdAfterANewPass(benchmark::State& state) {
  const auto kind = KindAtIndex(state.range(0));
  const int value = static_cast<int>(state.range(1));
  std::vector<SeriesPoint> points;
  static unsigned pass = 0;
  {
    const auto store = OpenSqliteStore(MillionFrameArchive(), OpenMode::Write);
    store->ForEachPoint(kind, value, [&](const SeriesPoint&) {});
  }
  for (auto _ : state) {
    state.PauseTiming();
    {
      const auto importer = OpenSqliteStore(MillionFrameArchive(), OpenMode::Write);
      const std::string log = (BenchDir() / "pass.txt").string();
      WritePassLog(log, SIZE_MAX, 45,
                   13'000'000 + 100 * ++pass + static_cast<unsigned>(::getpid()) % 1000 * 100000,
                   SecondBootT0);
      Import(state, *importer, log, "other");
    }
    points.clear();
    state.ResumeTiming();
    const auto store = OpenSqliteStore(MillionFrameArchive(), OpenMode::Write);
    store->ForEachPoint(kind, value, [&](const SeriesPoint& p) { points.push_back(p); });
  }
  state.counters["points"] = static_cast<double>(points.size());
}

// Without any kept copy (a fresh archive, or one an older version changed): every frame of
// the kind is read, and the copy kept.
void BM_ChannelWithoutACopy(benchmark::State& state) {
  const auto kind = KindAtIndex(state.range(0));
  const int value = static_cast<int>(state.range(1));
  const auto store = OpenSqliteStore(MillionFrameArchive(), OpenMode::Write);
  std::vector<SeriesPoint> points;
  for (auto _ : state) {
    state.PauseTiming();
    {
      sqlite3* db = nullptr;
      Check(db, sqlite3_open(MillionFrameArchive().c_str(), &db));
      Check(db, sqlite3_exec(db, "DELETE FROM series_cache", nullptr, nullptr, nullptr));
      sqlite3_close(db);
    }
    points.clear();
    state.ResumeTiming();
    store->ForEachPoint(kind, value, [&](const SeriesPoint& p) { points.push_back(p); });
  }
  state.counters["points"] = static_cast<double>(points.size());
}

// The floor of a channel: the same points by a plain SQL query of the frames, in the order
// of their boot and mission time, each taken as the store gives it.
void BM_ChannelPlainQuery(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string value = "v" + std::to_string(state.range(1));
  sqlite3* db = nullptr;
  Check(db, sqlite3_open_v2(MillionFrameArchive().c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
  sqlite3_stmt* query = nullptr;
  Check(db, sqlite3_prepare_v2(db,
                               ("SELECT id, boot, time_key, " + value +
                                ", first_reception, marks FROM frames WHERE kind = ?1 ORDER BY kind, boot, "
                                "time_key, id")
                                   .c_str(),
                               -1, &query, nullptr));
  std::vector<SeriesPoint> points;
  for (auto _ : state) {
    points.clear();
    sqlite3_bind_int(query, 1, kind);
    while (sqlite3_step(query) == SQLITE_ROW) {
      SeriesPoint& p = points.emplace_back();
      p.Frame = sqlite3_column_int64(query, 0);
      p.Boot = sqlite3_column_int64(query, 1);
      p.MissionTime = sqlite3_column_double(query, 2);
      if (sqlite3_column_type(query, 3) != SQLITE_NULL) p.Value = sqlite3_column_double(query, 3);
      if (sqlite3_column_type(query, 4) != SQLITE_NULL) p.FirstReception = sqlite3_column_int64(query, 4);
      p.Marks = static_cast<std::uint8_t>(sqlite3_column_int(query, 5));
    }
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  state.counters["points"] = static_cast<double>(points.size());
}

// Limits on every channel that may have them, wide enough that the mission's values lie
// within them but for the odd one: an excursion now and then, as a real mission has.
limits::LimitSet AllChannelLimits() {
  std::string text;
  for (int channel = 0; channel < ChannelCount; ++channel) {
    if (!limits::CanHaveLimits(channel)) continue;
    text += "[\"" + limits::LimitsNameOf(channel) + "\"]\nwarning = { min = -1e6, max = 1e6 }\n";
  }
  limits::LimitsReading reading = limits::ParseLimitsText(text, "all.toml");
  if (!reading.Read()) std::abort();
  return reading.Limits;
}

void ForgetKeptCopies() {
  sqlite3* db = nullptr;
  Check(db, sqlite3_open(MillionFrameArchive().c_str(), &db));
  Check(db, sqlite3_exec(db, "DELETE FROM series_cache", nullptr, nullptr, nullptr));
  sqlite3_close(db);
}

// Every channel with limits read as teska-archive limits reads it: from a store opened for
// reading, in one read transaction. state.range(0) = 0 with each channel's kept copy current
// (kept by a finding in a store that may write, as the mission window's readings keep them),
// 1 without any.
void BM_LimitsOverMillionFrames(benchmark::State& state) {
  const limits::LimitSet limits = AllChannelLimits();
  const bool current = state.range(0) == 0;
  if (current) {
    const auto writer = OpenSqliteStore(MillionFrameArchive(), OpenMode::Write);
    mission::FindMissionExcursions(*writer, limits, {});
  }
  const auto store = OpenSqliteStore(MillionFrameArchive(), OpenMode::Read);
  std::size_t found = 0;
  for (auto _ : state) {
    if (!current) {
      state.PauseTiming();
      ForgetKeptCopies();
      state.ResumeTiming();
    }
    const Transaction consistent = store->BeginRead();
    found = mission::FindMissionExcursions(*store, limits, {}).size();
  }
  state.counters["excursions"] = static_cast<double>(found);
}

// The floor: the same 40 channels read as the limits read them, each point taken and dropped.
void BM_FortyChannelsOverMillionFrames(benchmark::State& state) {
  const bool current = state.range(0) == 0;
  auto readAll = [](ArchiveStore& store) {
    std::size_t points = 0;
    for (int channel = 0; channel < ChannelCount; ++channel) {
      if (!limits::CanHaveLimits(channel)) continue;
      store.ForEachPoint(mission::KindOfChannel(channel), mission::ValueIndexOfChannel(channel),
                         [&](const SeriesPoint&) { ++points; });
    }
    return points;
  };
  if (current) readAll(*OpenSqliteStore(MillionFrameArchive(), OpenMode::Write));  // keeps each copy
  const auto store = OpenSqliteStore(MillionFrameArchive(), OpenMode::Read);
  std::size_t points = 0;
  for (auto _ : state) {
    if (!current) {
      state.PauseTiming();
      ForgetKeptCopies();
      state.ResumeTiming();
    }
    const Transaction consistent = store->BeginRead();
    points = readAll(*store);
  }
  state.counters["points"] = static_cast<double>(points);
}

// Kilobytes of a "VmRSS:" or "VmHWM:" line of /proc/self/status.
long StatusKilobytes(const char* field) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> status(std::fopen("/proc/self/status", "r"), std::fclose);
  char line[256];
  while (status && std::fgets(line, sizeof line, status.get()) != nullptr) {
    if (std::strncmp(line, field, std::strlen(field)) == 0)
      return std::strtol(line + std::strlen(field), nullptr, 10);
  }
  return -1;
}

// How far the resident memory of a child process rises above where it started while it
// imports a log of the given size (the child starts with the bench's own memory).
void BM_ImportPeakMemory(benchmark::State& state) {
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  const std::string log = (BenchDir() / ("memory" + std::to_string(megabytes) + ".txt")).string();
  WritePassLog(log, megabytes << 20, SIZE_MAX, 100000);
  long growth = 0;
  for (auto _ : state) {
    const fs::path archive = BenchDir() / "memory.teska";
    fs::remove(archive);
    int pipe[2];
    if (::pipe(pipe) != 0) std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
      const auto store = OpenSqliteStore(archive.string(), OpenMode::Create);
      // The peak so far is forgotten, so that only the import's own rise counts.
      if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
      }
      const long start = StatusKilobytes("VmRSS:");
      const bool failed = ImportLog(*store, log, Station("memory")).LogFailure.has_value();
      const long rise = StatusKilobytes("VmHWM:") - start;
      if (::write(pipe[1], &rise, sizeof rise) != sizeof rise) ::_exit(1);
      ::_exit(failed ? 1 : 0);
    }
    ::close(pipe[1]);
    if (::read(pipe[0], &growth, sizeof growth) != sizeof growth)
      state.SkipWithError("no figure from the child");
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  state.counters["peak_rise_MiB"] = static_cast<double>(growth) / 1024.0;
  fs::remove(log);
}

// The huge log of the on-demand pair below, TESKA_BENCH_HUGE_MB (default 1024) long, and the
// same lines cut into five logs at line ends, written once.
std::size_t HugeMegabytes() {
  const char* env = std::getenv("TESKA_BENCH_HUGE_MB");
  return env != nullptr ? std::strtoul(env, nullptr, 10) : 1024;
}

constexpr int HugeParts = 5;

std::string HugePart(int part) {
  return (BenchDir() / ("huge-part" + std::to_string(part) + ".txt")).string();
}

std::string HugeLog() {
  static const std::string path = (BenchDir() / "huge.txt").string();
  static bool written = false;
  if (written) return path;
  WritePassLog(path, HugeMegabytes() << 20, SIZE_MAX, 100000);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  const std::uintmax_t size = fs::file_size(path);
  std::vector<char> line(1 << 16);
  std::uintmax_t done = 0;
  for (int part = 0; part < HugeParts; ++part) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(HugePart(part).c_str(), "wb"),
                                                        std::fclose);
    const std::uintmax_t end =
        part + 1 == HugeParts ? size : size * static_cast<unsigned>(part + 1) / HugeParts;
    while (done < end && std::fgets(line.data(), static_cast<int>(line.size()), in.get()) != nullptr) {
      const std::size_t length = std::strlen(line.data());
      std::fwrite(line.data(), 1, length, out.get());
      done += length;
    }
  }
  written = true;
  return path;
}

void RemoveArchive(const fs::path& archive) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(archive.string() + suffix);
}

// The huge log into a new archive, in its one transaction, closing (and so copying the
// write-ahead log into the file) included.
void BM_ImportHugeLog(benchmark::State& state) {
  const std::string log = HugeLog();
  const fs::path archive = BenchDir() / "huge.teska";
  for (auto _ : state) {
    state.PauseTiming();
    RemoveArchive(archive);
    ::sync();
    auto store = OpenSqliteStore(archive.string(), OpenMode::Create);
    state.ResumeTiming();
    Import(state, *store, log, "bench");
    store.reset();
  }
  RemoveArchive(archive);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(log)));
}

// Its five parts into a new archive one after the other, each its own import and closing.
void BM_ImportHugeLogInParts(benchmark::State& state) {
  HugeLog();
  const fs::path archive = BenchDir() / "huge-parts.teska";
  for (auto _ : state) {
    state.PauseTiming();
    RemoveArchive(archive);
    ::sync();
    state.ResumeTiming();
    for (int part = 0; part < HugeParts; ++part) {
      auto store = OpenSqliteStore(archive.string(), part == 0 ? OpenMode::Create : OpenMode::Write);
      Import(state, *store, HugePart(part), "bench");
    }
  }
  RemoveArchive(archive);
}

// The server the PostgreSQL benchmarks run against, started at their first need.
teska::testing::PostgresServer* Server(benchmark::State& state) {
  static std::unique_ptr<teska::testing::PostgresServer> server;
  static std::string why;
  if (!server && why.empty()) {
    teska::testing::PostgresServer::Settings settings;
    settings.Durable = true;
    server = teska::testing::PostgresServer::Start(settings, why);
  }
  if (!server) state.SkipWithError(why.c_str());
  return server.get();
}

void BM_PostgresImportIntoNewArchive(benchmark::State& state) {
  teska::testing::PostgresServer* server = Server(state);
  if (server == nullptr) return;
  const std::string log = BigLog();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string uri = server->NewDatabase();
    auto store = OpenArchiveStore(uri, OpenMode::Create);
    state.ResumeTiming();
    Import(state, *store, log, "bench");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(log)));
}

// Another station's copy of the same log: every frame known, each copy a reception.
void BM_PostgresImportOfAnotherStationsCopy(benchmark::State& state) {
  teska::testing::PostgresServer* server = Server(state);
  if (server == nullptr) return;
  const std::string log = BigLog();
  for (auto _ : state) {
    state.PauseTiming();
    auto store = OpenArchiveStore(server->NewDatabase(), OpenMode::Create);
    Import(state, *store, log, "first");
    state.ResumeTiming();
    Import(state, *store, log, "second");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(log)));
}

// The rows of the floor in COPY's binary form, made before the timing starts: for each copy
// read, its frame, the copy (with the key the archive gives its text), its reception (in the
// log's one boot, as a member) and the reception's line of the log.
struct CopyRows {
  std::string Frames;
  std::string Copies;
  std::string Receptions;
  std::string Lines;
};

template <typename T>
void Put(std::string& out, T value) {
  value = pg::NetworkOrder(value);
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutInt64(std::string& out, std::int64_t value) {
  Put<std::int32_t>(out, 8);
  Put(out, value);
}

void PutOptional(std::string& out, const std::optional<std::int64_t>& value) {
  if (value) {
    PutInt64(out, *value);
  } else {
    Put<std::int32_t>(out, -1);
  }
}

void PutSmall(std::string& out, std::int16_t value) {
  Put<std::int32_t>(out, 2);
  Put(out, value);
}

void PutDouble(std::string& out, double value) {
  Put<std::int32_t>(out, 8);
  Put(out, std::bit_cast<std::uint64_t>(value));
}

void PutBytes(std::string& out, std::string_view bytes) {
  Put(out, static_cast<std::int32_t>(bytes.size()));
  out.append(bytes);
}

const CopyRows& FloorCopyRows() {
  static CopyRows rows;
  if (!rows.Frames.empty()) return rows;
  const std::string_view header("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
  for (std::string* table : {&rows.Frames, &rows.Copies, &rows.Receptions, &rows.Lines})
    table->assign(header);
  pg::TextKeys keys;
  std::int64_t id = std::int64_t{1} << pg::FrameIdLineBits;
  std::optional<std::int64_t> t0;
  for (const Row& row : DecodedRows()) {
    ++id;
    const bool timed = row.Record.Has(0);
    const std::optional<std::int64_t> offset =
        row.Time && timed ? std::optional(*row.Time - std::llround(row.Record.Value[0] * 1e9)) : std::nullopt;
    if (offset && (!t0 || *offset < *t0)) t0 = offset;
    Put<std::int16_t>(rows.Frames, 6 + ValueCount);
    PutInt64(rows.Frames, id);
    PutSmall(rows.Frames, static_cast<std::int16_t>(row.Kind));
    PutInt64(rows.Frames, timed ? 1 : 0);
    PutDouble(rows.Frames, timed ? row.Record.Value[0] : 0.0);
    PutOptional(rows.Frames, row.Time);
    PutSmall(rows.Frames, 0);
    for (std::size_t i = 0; i < ValueCount; ++i) {
      if (row.Record.Has(i)) {
        PutDouble(rows.Frames, row.Record.Value[i]);
      } else {
        Put<std::int32_t>(rows.Frames, -1);
      }
    }
    Put<std::int16_t>(rows.Copies, 6);
    PutInt64(rows.Copies, id);
    PutInt64(rows.Copies, id);
    PutBytes(rows.Copies, row.Text);
    PutBytes(rows.Copies, keys.Of(row.Text));
    Put<std::int32_t>(rows.Copies, 4);
    Put<std::int32_t>(rows.Copies, row.Blanks);
    Put<std::int32_t>(rows.Copies, 1);
    rows.Copies.push_back('\0');
    Put<std::int16_t>(rows.Receptions, 8);
    PutInt64(rows.Receptions, id);
    PutInt64(rows.Receptions, id);
    PutInt64(rows.Receptions, 1);
    PutOptional(rows.Receptions, row.Time);
    PutInt64(rows.Receptions, 1);
    PutSmall(rows.Receptions, 0);
    PutOptional(rows.Receptions, offset);
    PutOptional(rows.Receptions, t0);
    Put<std::int16_t>(rows.Lines, 3);
    PutInt64(rows.Lines, 1);
    PutInt64(rows.Lines, static_cast<std::int64_t>(row.Line));
    PutInt64(rows.Lines, id);
  }
  for (std::string* table : {&rows.Frames, &rows.Copies, &rows.Receptions, &rows.Lines})
    Put<std::int16_t>(*table, -1);
  return rows;
}

void CheckResult(PGconn* conn, PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN) {
    std::fprintf(stderr, "floor: %s\n", PQerrorMessage(conn));
    std::abort();
  }
  PQclear(result);
}

void CopyInto(PGconn* conn, const char* sql, const std::string& rows) {
  CheckResult(conn, PQexec(conn, sql));
  constexpr std::size_t piece = 1 << 20;
  for (std::size_t at = 0; at < rows.size(); at += piece) {
    const std::size_t size = std::min(piece, rows.size() - at);
    if (PQputCopyData(conn, rows.data() + at, static_cast<int>(size)) != 1) std::abort();
  }
  if (PQputCopyEnd(conn, nullptr) != 1) std::abort();
  CheckResult(conn, PQgetResult(conn));
  while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
}

// The floor on a server: the same rows, bare, into a new archive's tables with one COPY
// each, in one transaction.
void BM_PostgresCopyFloor(benchmark::State& state) {
  teska::testing::PostgresServer* server = Server(state);
  if (server == nullptr) return;
  const CopyRows& rows = FloorCopyRows();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string uri = server->NewDatabase();
    { OpenArchiveStore(uri, OpenMode::Create); }  // the same tables and indexes
    PGconn* conn = PQconnectdb(uri.c_str());
    CheckResult(
        conn,
        PQexec(conn,
               "INSERT INTO logs(id, station, path, size, hash, read_offset, read_lines, read_after_cr, "
               "first_import, last_import, frames_read, new_frames, new_receptions, rewritten, as_typed, "
               "timeless_boot) VALUES(1, 'bench', 'big.txt', 0, '', 0, 0, false, 0, 0, 0, 0, 0, 0, false, "
               "0);"
               "INSERT INTO stations(id, name, current) VALUES(1, 'bench', 1);"
               "INSERT INTO boots(id, name, target, by_hand, timeless, split_from, opened_station, "
               "opened_log, position) VALUES(1, 'T0', 0, false, false, 0, 'bench', 'big.txt', 1)"));
    state.ResumeTiming();
    CheckResult(conn, PQexec(conn, "BEGIN"));
    CopyInto(
        conn,
        "COPY frames(id, kind, boot, time_key, first_reception, marks, v0, v1, v2, v3, v4, v5, v6, v7, v8, "
        "v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20) FROM STDIN (FORMAT binary)",
        rows.Frames);
    CopyInto(conn, "COPY copies(id, frame, text, text_key, blanks, untimed) FROM STDIN (FORMAT binary)",
             rows.Copies);
    CopyInto(conn,
             "COPY receptions(id, copy, station, time, cluster, role, offset_ns, running_t0) FROM STDIN "
             "(FORMAT binary)",
             rows.Receptions);
    CopyInto(conn, "COPY lines(log, line, reception) FROM STDIN (FORMAT binary)", rows.Lines);
    CheckResult(conn, PQexec(conn, "COMMIT"));
    state.PauseTiming();
    PQfinish(conn);
    state.ResumeTiming();
  }
  state.counters["frames"] = static_cast<double>(DecodedRows().size());
}

BENCHMARK(BM_ImportIntoNewArchive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportIntoNewArchiveForwarding)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreparedInsertFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
// Five runs each, so that the goal is judged on every run and on their median.
BENCHMARK(BM_ReimportUnchangedLog)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK(BM_ReadLogFloor)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK(BM_AddPassToMillionFrames)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ChannelOverMillionFrames)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Args({0, 18})
    ->Args({1, 5});
BENCHMARK(BM_ChannelPlainQuery)->Unit(benchmark::kMillisecond)->Iterations(5)->Args({0, 18})->Args({1, 5});
BENCHMARK(BM_ChannelAfterANewPass)->Unit(benchmark::kMillisecond)->Iterations(5)->Args({0, 18})->Args({1, 5});
BENCHMARK(BM_ChannelColdAfterANewPass)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Args({0, 18})
    ->Args({1, 5});
BENCHMARK(BM_ChannelWithoutACopy)->Unit(benchmark::kMillisecond)->Iterations(3)->Args({0, 18})->Args({1, 5});
BENCHMARK(BM_LimitsOverMillionFrames)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1);
BENCHMARK(BM_FortyChannelsOverMillionFrames)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1);
BENCHMARK(BM_ImportPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(10)->Arg(100);
BENCHMARK(BM_PostgresImportIntoNewArchive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostgresCopyFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostgresImportOfAnotherStationsCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

// Whether the command line names the huge-log pair in its filter: they take minutes and
// gigabytes of disk, so they run only when asked for.
bool HugeLogAskedFor(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with("--benchmark_filter=") && arg.find("Huge") != std::string_view::npos) return true;
  }
  return false;
}

void RegisterHugeLog() {
  const char* runs = std::getenv("TESKA_BENCH_HUGE_RUNS");
  const int repetitions = std::max(1, runs != nullptr ? std::atoi(runs) : 3);
  // The two alternate run by run, so that the machine's load falls on both alike.
  for (int run = 0; run < repetitions; ++run) {
    for (const auto& [name, function] : {std::pair("BM_ImportHugeLog", &BM_ImportHugeLog),
                                         std::pair("BM_ImportHugeLogInParts", &BM_ImportHugeLogInParts)}) {
      benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Iterations(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool huge = HugeLogAskedFor(argc, argv);
  if (huge) RegisterHugeLog();
  benchmark::Initialize(&argc, argv);
  teska::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (huge) {
    // Gigabytes that no later run needs kept.
    fs::remove(BenchDir() / "huge.txt");
    for (int part = 0; part < HugeParts; ++part) fs::remove(HugePart(part));
  }
  // Each goal with its figure and whether it held; a goal whose benchmarks did not run is left out.
  auto verdict = [](bool held) { return held ? "held" : "MISSED"; };
  auto ratio = [&](const char* what, const std::string& a, const std::string& b, double goal) {
    const double x = reporter.RealTime(a);
    const double y = reporter.RealTime(b);
    if (x > 0 && y > 0)
      std::printf("%s: %.1f ms vs. %.1f ms, ratio %.2f (goal <= %.1f): %s\n", what, x, y, x / y, goal,
                  verdict(x / y <= goal));
  };
  auto within = [&](const char* what, const std::string& name, double goalMs) {
    const double x = reporter.RealTime(name);
    if (x > 0) std::printf("%s: %.1f ms (goal <= %.0f ms): %s\n", what, x, goalMs, verdict(x <= goalMs));
  };
  auto beside = [&](const char* what, const std::string& name, const std::string& floor, double goalMs) {
    const double x = reporter.RealTime(name);
    const double y = reporter.RealTime(floor);
    if (x > 0 && y > 0)
      std::printf("%s: %.1f ms, a plain SQL query of the same points %.1f ms (goal <= %.0f ms): %s\n", what,
                  x, y, goalMs, verdict(x <= goalMs));
  };
  // Medians of repeated runs with their ranges; the goal holds when every run, taken beside
  // the floor's run of the same number, is within it.
  auto repeatedRatio = [&](const char* what, const std::string& a, const std::string& b, double goal) {
    const std::vector<double>& xs = reporter.Repetitions(a);
    const std::vector<double>& ys = reporter.Repetitions(b);
    const double x = reporter.RealTime(a);
    const double y = reporter.RealTime(b);
    if (xs.empty() || xs.size() != ys.size() || x <= 0 || y <= 0) return;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < xs.size(); ++i) ratios.push_back(xs[i] / ys[i]);
    const auto [xLow, xHigh] = std::minmax_element(xs.begin(), xs.end());
    const auto [yLow, yHigh] = std::minmax_element(ys.begin(), ys.end());
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    const auto over = std::count_if(ratios.begin(), ratios.end(), [&](double r) { return r > goal; });
    // Processor time, which other programs on the machine change far less, beside it.
    const double cpu = reporter.CpuTimes.at(a) / reporter.CpuTimes.at(b);
    std::printf(
        "%s: median %.1f ms (%.1f-%.1f) vs. %.1f ms (%.1f-%.1f), ratio %.2f, per run %.2f-%.2f "
        "(goal <= %.1f, %td of %zu runs over), processor time ratio %.2f: %s\n",
        what, x, *xLow, *xHigh, y, *yLow, *yHigh, x / y, *low, *high, goal, over, ratios.size(), cpu,
        teska::bench::Verdict(*high, goal));
  };
  // The huge log against its five parts, run by run: medians, ranges and each run's ratio.
  auto hugeLog = [&] {
    const std::vector<double>& whole = reporter.Repetitions("BM_ImportHugeLog");
    const std::vector<double>& parts = reporter.Repetitions("BM_ImportHugeLogInParts");
    if (whole.empty() || whole.size() != parts.size()) return;
    auto median = [](std::vector<double> xs) {
      std::sort(xs.begin(), xs.end());
      const std::size_t n = xs.size();
      return n % 2 == 1 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
    };
    std::vector<double> ratios;
    for (std::size_t i = 0; i < whole.size(); ++i) ratios.push_back(whole[i] / parts[i]);
    const auto [wLow, wHigh] = std::minmax_element(whole.begin(), whole.end());
    const auto [pLow, pHigh] = std::minmax_element(parts.begin(), parts.end());
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    const double middle = median(ratios);
    std::printf(
        "import of a %zu MiB log vs. the sum of its five parts' imports: median %.1f ms (%.1f-%.1f) vs. "
        "%.1f ms (%.1f-%.1f), ratio %.2f, per run %.2f-%.2f over %zu runs (goal <= 1.2): %s\n",
        HugeMegabytes(), median(whole), *wLow, *wHigh, median(parts), *pLow, *pHigh, middle, *low, *high,
        ratios.size(), teska::bench::Verdict(middle, 1.2));
  };
  std::printf("\n");
  hugeLog();
  ratio("import of a new log vs. prepared inserts of its frames, copies, receptions and lines",
        "BM_ImportIntoNewArchive", "BM_PreparedInsertFloor", 1.5);
  within("one pass into 1,000,000 frames in two boots", "BM_AddPassToMillionFrames", 30);
  for (const char* channel : {"0/18", "1/5"}) {
    const std::string args = std::string("/") + channel;
    const std::string what = std::string("one channel (kind/value ") + channel + ") over 1,000,000 frames";
    beside((what + ", kept copy").c_str(), "BM_ChannelOverMillionFrames" + args,
           "BM_ChannelPlainQuery" + args, 150);
    beside((what + ", without a copy").c_str(), "BM_ChannelWithoutACopy" + args,
           "BM_ChannelPlainQuery" + args, 150);
  }
  within("limits on 40 channels over 1,000,000 frames, copies current", "BM_LimitsOverMillionFrames/0", 1000);
  ratio("limits on 40 channels over 1,000,000 frames vs. reading them, without copies",
        "BM_LimitsOverMillionFrames/1", "BM_FortyChannelsOverMillionFrames/1", 3);
  repeatedRatio("unchanged re-import vs. reading the log", "BM_ReimportUnchangedLog", "BM_ReadLogFloor", 1.2);
  ratio("server import of a new log vs. a bare COPY of its rows", "BM_PostgresImportIntoNewArchive",
        "BM_PostgresCopyFloor", 2.5);
  ratio("server import of a new log vs. the import into a file", "BM_PostgresImportIntoNewArchive",
        "BM_ImportIntoNewArchive", 2);
  benchmark::Shutdown();
}
