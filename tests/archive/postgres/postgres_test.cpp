// SPDX-License-Identifier: GPL-3.0-or-later
// The shared archive on a PostgreSQL server: stations importing at once, a server that
// stops under an import, logins, and the same exports as an archive file gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "archive/frame_reading.h"
#include "archive/postgres/postgres_connection.h"
#include "archive_program.h"
#include "mission/mission_export.h"
#include "support/archive_fixture.h"
#include "support/postgres_backend.h"

namespace teska::testing {
namespace {

using Clock = std::chrono::steady_clock;
using teska::mission::ExportFormat;
using teska::mission::WriteExport;

// Sets an environment variable for the programs a test starts, and puts it back after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string Export(const std::string& archive, FrameKind kind, ExportFormat format,
                   const NumberStyle& style) {
  const auto store = OpenStore(archive, OpenMode::Read);
  std::ostringstream out;
  FrameQuery query;
  query.Kind = kind;
  const Transaction reading = store->BeginRead();
  WriteExport(*store, query, format, style, out);
  return out.str();
}

struct Holdings {
  std::int64_t Frames = 0;
  std::int64_t Receptions = 0;
  std::int64_t Logs = 0;
  bool operator==(const Holdings&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Holdings& h) {
  return out << h.Frames << " frames, " << h.Receptions << " receptions, " << h.Logs << " logs";
}

Holdings HoldingsOf(const std::string& archive) {
  return {Scalar(archive, "SELECT COUNT(*) FROM frames"), Scalar(archive, "SELECT COUNT(*) FROM receptions"),
          Scalar(archive, "SELECT COUNT(*) FROM logs")};
}

// What an archive file holds after the same logs, imported one after another.
struct Imported {
  std::string Log;
  std::string Station;
};

std::string FileArchiveOf(const TempDir& dir, const std::vector<Imported>& logs) {
  const std::string file = dir.File("one-after-another.teska");
  const auto store = OpenStore(file);
  for (const Imported& log : logs) Import(*store, log.Log, log.Station);
  return file;
}

// A JSON export without the logs' ids, which each archive gives its logs in the order they
// came: stations importing at once come in another order than one after another.
std::string WithoutLogIds(const std::string& json) {
  std::istringstream lines(json);
  std::string line;
  std::string out;
  while (std::getline(lines, line)) {
    nlohmann::ordered_json frame = nlohmann::ordered_json::parse(line);
    for (auto& copy : frame["copies"]) {
      for (auto& reception : copy["receptions"]) {
        for (auto& log : reception["logs"]) log.erase("id");
      }
    }
    out += frame.dump() + "\n";
  }
  return out;
}

void ExpectTheSameArchive(const std::string& server, const std::string& file) {
  EXPECT_EQ(HoldingsOf(server), HoldingsOf(file));
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Influx}) {
      EXPECT_EQ(Export(server, kind, format, NumberStyle{"."}), Export(file, kind, format, NumberStyle{"."}))
          << "kind " << static_cast<int>(kind) << ", format " << static_cast<int>(format);
    }
    EXPECT_EQ(WithoutLogIds(Export(server, kind, ExportFormat::Json, NumberStyle{"."})),
              WithoutLogIds(Export(file, kind, ExportFormat::Json, NumberStyle{"."})));
    EXPECT_EQ(Export(server, kind, ExportFormat::Csv, NumberStyle{","}),
              Export(file, kind, ExportFormat::Csv, NumberStyle{","}));
  }
}

// Log k of a network: a window of frames that overlaps its neighbours', heard on the
// station's own clock, with a cut copy of a frame that the next log holds whole.
std::string NetworkLog(int k, int first, int count, int spacing) {
  std::string log = "AOS TESKA-5\r\n";
  for (int i = first; i < first + count; ++i) {
    log += StampOf(1000LL + spacing * i, k) + "DATA " + SystLineAt(1000 + spacing * i) + "\r\n";
    log += StampOf(1020 + 60 * i, k) + "DATA " + Mems(i) + "\r\n";
  }
  const long long cutAt = 1000LL + spacing * (first + count + 5);
  log += StampOf(cutAt, k) + "DATA " + SystLineAt(cutAt).substr(0, 45) + "\r\n";
  return log;
}

// Lines of a receiver's log that hold no frame, at least bytes of them.
std::string Noise(std::size_t bytes) {
  std::string noise;
  while (noise.size() < bytes) noise += "RX 437.525 MHz RSSI -117.8 dBm SNR 6.2 dB\r\n";
  return noise;
}

// Eight stations add overlapping logs at once, into a database none has made an archive
// in yet: each frame once, every reception, no import failed, and the archive is the one
// the same logs give one after another. Half of them spread over so many hours of
// mission time that they hold the whole archive's time ranges rather than their own.
// Last, long logs, whose new frames each import files while it reads.
TEST(SharedArchive, EightStationsAddOverlappingLogsAtOnce) {
  struct Network {
    int Spacing;
    bool Long;
  };
  for (const Network network : {Network{60, false}, Network{5000, false}, Network{60, true}}) {
    TempDir dir;
    const std::string archive = NewArchive(dir);
    std::vector<Imported> logs;
    for (int k = 0; k < 8; ++k) {
      const std::string log = dir.File("pass" + std::to_string(k) + ".txt");
      const int spread = k % 2 == 0 ? network.Spacing : 60;
      WriteBytes(log, (network.Long ? Noise(2 << 20) : "") + NetworkLog(k, 40 * k, 120, spread));
      // Two of the importers are one station's: they take turns.
      logs.push_back({log, k < 2 ? std::string("vorlan") : "station-" + std::to_string(k)});
    }
    std::vector<pid_t> importers;
    std::vector<int> errors;
    for (const Imported& log : logs) {
      int err[2];
      ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
      importers.push_back(StartImport(archive, log.Log, log.Station, err[1]));
      ::close(err[1]);
      errors.push_back(err[0]);
    }
    for (std::size_t i = 0; i < importers.size(); ++i) {
      const std::string said = ReadAllFrom(errors[i]);
      ::close(errors[i]);
      EXPECT_EQ(Wait(importers[i]), 0) << logs[i].Log << ": " << said;
    }
    EXPECT_EQ(IntegrityCheck(archive), "ok");
    ExpectTheSameArchive(archive, FileArchiveOf(dir, logs));
  }
}

// A station's log across a reboot: SYST frames of the first boot, then, two days on, the
// same mission times counted from 0 again; heard on a clock clock seconds off.
std::string AcrossAReboot(long long clock) {
  std::string log;
  for (const long long days : {0LL, 2LL}) {
    for (int i = 0; i < 60; ++i) {
      const long long missionTime = 1000 + 60LL * i;
      log += Stamp(missionTime - 1000 + days * 86400 + clock) + "DATA " + SystLineAt(missionTime) + "\r\n";
    }
  }
  return log;
}

// Two stations import the same reboot at once, on a fresh archive each round: one boot is
// opened for it, never two, and the archive is the one the logs give one after another.
TEST(SharedArchive, TwoImportersAtOnceOpenOneBootForOneReboot) {
  for (int round = 0; round < 3; ++round) {
    TempDir dir;
    const std::string archive = NewArchive(dir);
    const std::vector<Imported> logs{{dir.File("a.txt"), "alpha"}, {dir.File("b.txt"), "beta"}};
    WriteBytes(logs[0].Log, AcrossAReboot(0));
    WriteBytes(logs[1].Log, AcrossAReboot(3));
    const pid_t first = StartImport(archive, logs[0].Log, logs[0].Station);
    const pid_t second = StartImport(archive, logs[1].Log, logs[1].Station);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);
    EXPECT_EQ(archive::CheckArchive(*OpenStore(archive, OpenMode::Read)).Boots, 2u) << "round " << round;
    EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), 120);
    EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM receptions"), 240);
    ExpectTheSameArchive(archive, FileArchiveOf(dir, logs));
  }
}

// Whatever the importer was doing when the server went away, it ends with the reason
// and exit code 1, and the archive holds that log wholly or not at all.
TEST(SharedArchive, AServerThatStopsUnderAnImportLeavesTheLogWhollyOrNotAtAll) {
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  std::string big;
  for (int pass = 0; pass < 60; ++pass) big += PassLog(pass * 200, pass * 200 + 199);
  WriteBytes(dir.File("big.txt"), big);
  const std::int64_t receptions = 60 * 400;

  const std::string timing = NewArchive(dir);
  const auto started = Clock::now();
  ASSERT_EQ(Wait(StartImport(timing, dir.File("big.txt"), "timing", -1)), 0);
  const auto fullRun = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);

  for (const double moment : {0.2, 0.5, 0.8}) {
    const std::string archive = NewArchive(dir);
    ASSERT_EQ(RunArchive({"add", archive, dir.File("big.txt"), "--station", "first"}).ExitCode, 0);
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const pid_t child = StartImport(archive, dir.File("big.txt"), "second", err[1]);
    ::close(err[1]);
    std::this_thread::sleep_for(fullRun * moment);
    Server().Stop();
    const std::string said = ReadAllFrom(err[0]);
    ::close(err[0]);
    const int exitCode = Wait(child);
    ASSERT_TRUE(Server().Restart());
    const std::int64_t held = Scalar(archive,
                                     "SELECT COUNT(*) FROM lines l JOIN logs g ON g.id = l.log "
                                     "WHERE g.station = " +
                                         BytesLiteral(archive, "second"));
    if (exitCode == 0) {
      EXPECT_EQ(held, receptions) << "at " << moment;
    } else {
      EXPECT_EQ(exitCode, 1) << said;
      EXPECT_EQ(said.rfind("teska-archive: " + archive + ": ", 0), 0u) << said;
      EXPECT_NE(said.find(make_error_code(ArchiveError::ConnectionLost).message()), std::string::npos)
          << said;
      EXPECT_EQ(held, 0) << "at " << moment;
    }
    EXPECT_EQ(IntegrityCheck(archive), "ok");
    EXPECT_EQ(RunArchive({"add", archive, dir.File("big.txt"), "--station", "second"}).ExitCode, 0);
    EXPECT_EQ(HoldingsOf(archive), (Holdings{receptions, 2 * receptions, 2}));
  }
}

TEST(SharedArchive, AServerThatIsDownIsNamedAndNothingIsWritten) {
  TempDir dir;
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  const std::string archive = NewArchive(dir);
  Server().Stop();
  const ProgramRun run = RunArchive({"add", archive, dir.File("a.txt")});
  ASSERT_TRUE(Server().Restart());
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.rfind(
                "teska-archive: " + archive + ": " + make_error_code(ArchiveError::Unreachable).message(), 0),
            0u)
      << run.Err;
}

// A station logs in over TCP with the password libpq finds for it; the tests' own
// password file stands for the station's ~/.pgpass.
class Login : public ::testing::Test {
 protected:
  void SetUp() override {
    uri = Server().TcpUri(DatabaseOf(NewArchive(dir)));
    WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  }

  // A password file holding password for the test's database, or none at all.
  ProgramRun AddWithPasswordFile(const std::optional<std::string>& password) {
    const std::string file = dir.File("pgpass");
    if (password) {
      WriteBytes(file, "127.0.0.1:" + std::to_string(Server().Port()) + ":*:" + PostgresServer::Station +
                           ":" + *password + "\n");
      ::chmod(file.c_str(), 0600);
    }
    const ScopedVariable passFile("PGPASSFILE", file);
    const ScopedVariable home("HOME", dir.Path().string());
    return RunArchive({"add", uri, dir.File("a.txt")});
  }

  TempDir dir;
  std::string uri;
};

TEST_F(Login, TakesThePasswordFromThePasswordFile) {
  const ProgramRun run = AddWithPasswordFile(PostgresServer::StationPassword);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Scalar(Server().SocketUri(DatabaseOf(uri)), "SELECT COUNT(*) FROM receptions"), 6);
}

TEST_F(Login, AWrongPasswordIsRefusedWithoutShowingIt) {
  const ProgramRun run = AddWithPasswordFile("wrong staple");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.rfind(
                "teska-archive: " + uri + ": " + make_error_code(ArchiveError::LoginRefused).message(), 0),
            0u)
      << run.Err;
  EXPECT_EQ(run.Err.find("wrong staple"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out, "");
}

TEST_F(Login, NoPasswordFileSaysWhereThePasswordGoes) {
  const ProgramRun run = AddWithPasswordFile(std::nullopt);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.rfind(
                "teska-archive: " + uri + ": " + make_error_code(ArchiveError::LoginRefused).message(), 0),
            0u)
      << run.Err;
  EXPECT_NE(run.Err.find("~/.pgpass"), std::string::npos) << run.Err;
}

// Refused before any connection is made: the server behind the URI is never asked.
TEST_F(Login, APasswordInTheUriIsRefusedUnusedAndNotShown) {
  const std::string withPassword = "postgresql://station:" + std::string(PostgresServer::StationPassword) +
                                   "@127.0.0.1:" + std::to_string(Server().Port()) + "/" + DatabaseOf(uri);
  for (const std::string& name : {withPassword, uri + "?password=right%20horse%20battery",
                                  std::string("postgresql://u:pw@127.0.0.1:1/m")}) {
    const ProgramRun run = RunArchive({"add", name, dir.File("a.txt")});
    EXPECT_EQ(run.ExitCode, 1) << name;
    EXPECT_NE(run.Err.find(make_error_code(ArchiveError::PasswordInName).message()), std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("~/.pgpass"), std::string::npos) << run.Err;
    for (const char* secret : {"horse", "pw@"}) EXPECT_EQ(run.Err.find(secret), std::string::npos) << run.Err;
  }
  EXPECT_EQ(
      Scalar(Server().SocketUri(DatabaseOf(uri)), "SELECT COUNT(*) FROM pg_tables WHERE tablename = 'logs'"),
      0);
}

struct TargetCase {
  const char* Name;
  std::string Uri;
  bool CertificateChecked;
};

class ConnectionTargets : public ::testing::TestWithParam<TargetCase> {};

// A host other than this machine is reached with its certificate checked, unless the
// URI names the mode itself.
TEST_P(ConnectionTargets, CheckTheCertificateOfAnyOtherHost) {
  const ScopedVariable host("PGHOST", std::nullopt);
  const ScopedVariable address("PGHOSTADDR", std::nullopt);
  const pg::ConnectionTarget target = pg::TargetOf(GetParam().Uri);
  EXPECT_EQ(target.CertificateChecked, GetParam().CertificateChecked);
  EXPECT_EQ(target.Shown, GetParam().Uri);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionTargets,
    ::testing::Values(
        TargetCase{"TheDefaultSocket", "postgresql:///mission", false},
        TargetCase{"ASocketFolder", "postgresql:///mission?host=/run/postgresql", false},
        TargetCase{"Localhost", "postgresql://station@localhost/mission", false},
        TargetCase{"LoopbackV4", "postgresql://station@127.0.2.1:5433/mission", false},
        TargetCase{"LoopbackV6", "postgresql://station@[::1]/mission", false},
        TargetCase{"AnotherHost", "postgresql://station@db.example.org/mission", true},
        TargetCase{"AnotherAddress", "postgresql://station@192.0.2.7/mission", true},
        TargetCase{"OneOfTwoHostsElsewhere", "postgresql://localhost,db.example.org/mission", true},
        TargetCase{"AServiceWithoutAHost", "postgresql:///mission?service=mission", true},
        TargetCase{"AModeNamedInTheUri", "postgresql://db.example.org/mission?sslmode=require", false}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(ConnectionTargets, AHostFromTheEnvironmentIsCheckedToo) {
  const ScopedVariable host("PGHOST", "db.example.org");
  const ScopedVariable address("PGHOSTADDR", std::nullopt);
  EXPECT_TRUE(pg::TargetOf("postgresql:///mission").CertificateChecked);
}

// The logs of one pass, heard by two stations, with every kind of frame the identity
// rule tells apart: exported byte for byte as an archive file exports them. Again with
// long logs, whose new frames the server's archive files while it reads them.
TEST(SharedArchive, ExportsByteForByteWhatAnArchiveFileExports) {
  for (const std::size_t noise : {std::size_t{0}, std::size_t{2} << 20}) {
    TempDir dir;
    const std::string sample = std::string(TESKA_SOURCE_DIR) + "/examples/sample_pass.txt";
    WriteBytes(dir.File("a.txt"), Noise(noise) + PassLog(1, 40) + Syst(50).substr(0, 40) +
                                      "\r\nSYSTEM READY\r\nSYST 1234\r\n" + "SYST 5 1 MEMS 6 2\r\n" +
                                      Stamp(5) + Syst(3) + "  \r\n" + Syst(45).substr(0, 50) + "\r\n" +
                                      Stamp(11) + Syst(45) + "\r\n");
    WriteBytes(dir.File("b.txt"), Noise(noise) + PassLog(20, 60, 7) + Stamp(9) + Syst(50) +
                                      "\r\nSYST 1234 \r\nSYSTEM READY\r\n" +
                                      "SYST 9 '); DROP TABLE frames; --\r\n");
    const std::vector<Imported> logs{
        {sample, "alpha"}, {dir.File("a.txt"), "alpha"}, {dir.File("b.txt"), "beta"}, {sample, "beta"}};
    const std::string server = NewArchive(dir);
    {
      const auto store = OpenStore(server);
      for (const Imported& log : logs) Import(*store, log.Log, log.Station);
    }
    ExpectTheSameArchive(server, FileArchiveOf(dir, logs));
  }
}

TEST(SharedArchive, RefusesANewerSchemaAndLeavesItAsItWas) {
  TempDir dir;
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  const std::string archive = NewArchive(dir);
  { Import(*OpenStore(archive), dir.File("a.txt")); }
  ExecuteSql(archive, "UPDATE teska_schema SET version = " + std::to_string(ServerSchemaVersion + 1));
  for (const OpenMode mode : {OpenMode::Create, OpenMode::Read}) {
    EXPECT_EQ(FailureCode([&] { OpenStore(archive, mode); }), ArchiveError::NewerVersion);
  }
  const ProgramRun run = RunArchive({"add", archive, dir.File("a.txt"), "--station", "other"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(
      run.Err.rfind(
          "teska-archive: " + archive + ": " + make_error_code(ArchiveError::NewerVersion).message(), 0),
      0u)
      << run.Err;
  EXPECT_EQ(HoldingsOf(archive), (Holdings{6, 6, 1}));
}

TEST(SharedArchive, RefusesAnotherProgramsTablesAndAnEmptyDatabaseForReading) {
  TempDir dir;
  const std::string other = NewArchive(dir);
  ExecuteSql(other, "CREATE TABLE frames(picture bytea)");
  EXPECT_EQ(FailureCode([&] { OpenStore(other); }), ArchiveError::NotAnArchive);
  const std::string empty = NewArchive(dir);
  EXPECT_EQ(FailureCode([&] { OpenStore(empty, OpenMode::Read); }), ArchiveError::NotAnArchive);
  EXPECT_EQ(Scalar(empty, "SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'"), 0);
}

TEST(SharedArchive, LeavesItsCopiesToTheServersOwnTools) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  { OpenStore(archive); }
  const ProgramRun run = RunArchive({"backup", archive, dir.File("copy.teska")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("pg_dump"), std::string::npos) << run.Err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("copy.teska")));
}

// No file here is the archive's.
TEST(SharedArchive, OwnsNoFileHere) {
  TempDir dir;
  EXPECT_EQ(OpenStore(NewArchive(dir))->OwnFiles(), std::vector<std::string>{});
}

// A session the server has lost cannot tell: never that nothing changed.
TEST(SharedArchive, ALostSessionCannotTellOfChanges) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  OpenStore(archive);
  const auto store = OpenStore(archive, OpenMode::Read);
  store->ChangedSinceLastAsked();
  Server().Query(DatabaseOf(archive),
                 "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                 "AND pid <> pg_backend_pid()");
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  ASSERT_EQ(RunArchive({"add", archive, dir.File("a.txt")}).ExitCode, 0);
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Unknown);
}

}  // namespace
}  // namespace teska::testing
