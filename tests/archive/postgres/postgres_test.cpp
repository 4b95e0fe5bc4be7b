// SPDX-License-Identifier: GPL-3.0-or-later
// The shared archive on a PostgreSQL server: stations importing at once, a server that
// stops under an import, logins, and the same exports as an archive file gives.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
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
// station's own clock (later seconds on), with a cut copy of a frame that the next log
// holds whole.
std::string NetworkLog(int k, int first, int count, int spacing, long long later = 0) {
  std::string log = "AOS TESKA-5\r\n";
  for (int i = first; i < first + count; ++i) {
    log += StampOf(1000LL + spacing * i, k + later) + "DATA " + SystLineAt(1000 + spacing * i) + "\r\n";
    log += StampOf(1020 + 60 * i, k + later) + "DATA " + Mems(i) + "\r\n";
  }
  const long long cutAt = 1000LL + spacing * (first + count + 5);
  log += StampOf(cutAt, k + later) + "DATA " + SystLineAt(cutAt).substr(0, 45) + "\r\n";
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
// Then logs that run across a reboot, whose second boot brings the very frame texts of the
// first again: each frame once under its boot. Last, long logs, whose new frames each import
// files while it reads.
TEST(SharedArchive, EightStationsAddOverlappingLogsAtOnce) {
  struct Network {
    int Spacing;
    bool Long;
    bool Reboot = false;
  };
  for (const Network network :
       {Network{60, false}, Network{5000, false}, Network{60, false, true}, Network{60, true}}) {
    TempDir dir;
    const std::string archive = NewArchive(dir);
    std::vector<Imported> logs;
    for (int k = 0; k < 8; ++k) {
      const std::string log = dir.File("pass" + std::to_string(k) + ".txt");
      const int spread = k % 2 == 0 ? network.Spacing : 60;
      WriteBytes(log, (network.Long ? Noise(2 << 20) : "") + NetworkLog(k, 40 * k, 120, spread) +
                          (network.Reboot ? NetworkLog(k, 40 * k, 120, spread, 2 * 86400) : ""));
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
    EXPECT_EQ(archive::CheckArchive(*OpenStore(archive, OpenMode::Read)).Boots, network.Reboot ? 2u : 1u);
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
      EXPECT_EQ(said.rfind("teska-archive: " + dir.File("big.txt") + ": not added: " + archive + ": ", 0), 0u)
          << said;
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

// Refused before any connection is made: the server behind the URI is never asked. A URI
// libpq cannot read is refused in words of this program's own, never libpq's, which quote
// the part they could not read.
TEST_F(Login, APasswordInTheUriIsRefusedUnusedAndNotShown) {
  const std::string withPassword = "postgresql://station:" + std::string(PostgresServer::StationPassword) +
                                   "@127.0.0.1:" + std::to_string(Server().Port()) + "/" + DatabaseOf(uri);
  struct Spelling {
    std::string Name;
    ArchiveError Error;
  };
  for (const Spelling& spelling :
       {Spelling{withPassword, ArchiveError::PasswordInName},
        Spelling{uri + "?password=right%20horse%20battery", ArchiveError::PasswordInName},
        Spelling{uri + "?%70assword=right%20horse%20battery", ArchiveError::PasswordInName},
        Spelling{uri + "?sslpassword=right%20horse%20battery", ArchiveError::PasswordInName},
        Spelling{std::string("postgresql://u:pw@127.0.0.1:1/m"), ArchiveError::PasswordInName},
        Spelling{uri + "?password=right%20horse%20battery%ZZ", ArchiveError::CannotOpen},
        Spelling{uri + "?%70assword=right%20horse%20battery%ZZ", ArchiveError::CannotOpen},
        Spelling{uri + "?PASSWORD=right%20horse%20battery", ArchiveError::CannotOpen}}) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"add", spelling.Name, dir.File("a.txt")},
          std::vector<std::string>{"logs", spelling.Name},
          std::vector<std::string>{"check", spelling.Name}}) {
      const ProgramRun run = RunArchive(command);
      EXPECT_EQ(run.ExitCode, 1) << spelling.Name;
      EXPECT_NE(run.Err.find(make_error_code(spelling.Error).message()), std::string::npos) << run.Err;
      for (const char* secret : {"horse", "pw@"})
        EXPECT_EQ(run.Err.find(secret), std::string::npos) << run.Err;
    }
    const ProgramRun decode = RunProgram(
        TESKA_DECODE_PROGRAM,
        {"--json", "--archive", spelling.Name, "--output-dir", dir.Path().string(), dir.File("a.txt")});
    EXPECT_EQ(decode.ExitCode, 1);
    EXPECT_EQ((decode.Out + decode.Err).find("horse"), std::string::npos) << decode.Out << decode.Err;
    // A misplaced URI that the command line refuses is not echoed with its password either.
    const ProgramRun usage = RunArchive({"logs", "mission.teska", spelling.Name});
    EXPECT_EQ(usage.ExitCode, 2);
    EXPECT_EQ(usage.Err.find("horse"), std::string::npos) << usage.Err;
  }
  EXPECT_EQ(
      Scalar(Server().SocketUri(DatabaseOf(uri)), "SELECT COUNT(*) FROM pg_tables WHERE tablename = 'logs'"),
      0);
}

// libpq ignores a password file that others may read: the reason and the mending are
// told, not a request to put the password where it already is.
TEST_F(Login, APasswordFileOthersMayReadIsToldAsIgnored) {
  const std::string file = dir.File("pgpass");
  WriteBytes(file, "127.0.0.1:" + std::to_string(Server().Port()) + ":*:" + PostgresServer::Station + ":" +
                       PostgresServer::StationPassword + "\n");
  ::chmod(file.c_str(), 0644);
  for (const bool namedByVariable : {true, false}) {
    const std::string home = namedByVariable ? dir.File("elsewhere") : dir.Path().string();
    if (!namedByVariable) std::filesystem::copy_file(file, dir.File(".pgpass"));
    ::chmod(dir.File(".pgpass").c_str(), 0644);
    const std::string used = namedByVariable ? file : dir.File(".pgpass");
    const ScopedVariable passFile("PGPASSFILE",
                                  namedByVariable ? std::optional<std::string>(file) : std::nullopt);
    const ScopedVariable homeFolder("HOME", home);
    const ProgramRun run = RunArchive({"add", uri, dir.File("a.txt")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(
        run.Err.find("the password file " + used + " is ignored because others may read it (mode 0644)"),
        std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("chmod 0600 " + used), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("none was found"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("horse"), std::string::npos) << run.Err;
  }
}

struct DestinationCase {
  const char* Name;
  pg::Destination Where;  // as libpq reports it for a connection it has begun
  bool ThisMachine;
};

void PrintTo(const DestinationCase& row, std::ostream* out) {
  *out << row.Name;
}

class Destinations : public ::testing::TestWithParam<DestinationCase> {};

// Only a Unix socket or a loopback address is this machine; an address, where given, is
// where the connection goes, whatever its host is called.
TEST_P(Destinations, AreThisMachineOnlyOverSocketsAndLoopback) {
  EXPECT_EQ(pg::GoesOnlyToThisMachine(GetParam().Where), GetParam().ThisMachine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Destinations,
    ::testing::Values(
        DestinationCase{"TheDefaultSocket", {"", "", "prefer"}, true},
        DestinationCase{"ASocketFolder", {"/run/postgresql", "", "prefer"}, true},
        DestinationCase{"AnAbstractSocket", {"@teska", "", "prefer"}, true},
        DestinationCase{"Localhost", {"localhost", "", "prefer"}, true},
        DestinationCase{"LoopbackV4", {"127.0.2.1", "", "prefer"}, true},
        DestinationCase{"LoopbackV6", {"::1", "", "prefer"}, true},
        DestinationCase{"LoopbackV4WrittenAsV6", {"::ffff:127.0.0.1", "", "prefer"}, true},
        DestinationCase{"AnotherName", {"db.example.org", "", "prefer"}, false},
        DestinationCase{"AnotherAddress", {"192.0.2.7", "", "prefer"}, false},
        DestinationCase{"AnotherAddressWrittenAsV6", {"::ffff:192.0.2.7", "", "prefer"}, false},
        DestinationCase{"OneOfTwoHostsElsewhere", {"localhost,db.example.org", "", "prefer"}, false},
        DestinationCase{"ALoopbackAddressForAName", {"db.example.org", "127.0.0.1", "prefer"}, true},
        DestinationCase{"AnAddressElsewhereForLocalhost", {"localhost", "192.0.2.7", "prefer"}, false},
        DestinationCase{
            "TheSecondHostWithoutItsAddress", {"localhost,db.example.org", "127.0.0.1,", "prefer"}, false}),
    [](const auto& row) { return std::string(row.param.Name); });

struct ShownCase {
  const char* Name;
  std::string Uri;
  std::string Shown;
};

void PrintTo(const ShownCase& row, std::ostream* out) {
  *out << row.Name;
}

class ShownUris : public ::testing::TestWithParam<ShownCase> {};

// However a password is spelt into a URI, the URI is shown without it.
TEST_P(ShownUris, NeverShowAPassword) {
  const std::string shown = pg::WithoutPassword(GetParam().Uri);
  EXPECT_EQ(shown, GetParam().Shown);
  EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownUris,
    ::testing::Values(
        ShownCase{"NoPassword", "postgresql://vorlan@db.example.org:5433/mission?sslmode=require",
                  "postgresql://vorlan@db.example.org:5433/mission?sslmode=require"},
        ShownCase{"InTheUserPart", "postgresql://vorlan:secret@db.example.org/mission",
                  "postgresql://vorlan:*****@db.example.org/mission"},
        ShownCase{"AColonInThePassword", "postgresql://vorlan:sec:ret@db/m?user=x",
                  "postgresql://vorlan:*****@db/m?user=x"},
        ShownCase{"AParameter", "postgresql://db/m?user=vorlan&password=secret&port=5433",
                  "postgresql://db/m?user=vorlan&password=*****&port=5433"},
        ShownCase{"PercentEncodedName", "postgresql://db/m?%70assword=secret",
                  "postgresql://db/m?%70assword=*****"},
        ShownCase{"PercentEncodedInCapitals", "postgresql://db/m?%50ASSWORD=secret",
                  "postgresql://db/m?%50ASSWORD=*****"},
        ShownCase{"OtherLetterCase", "postgresql://db/m?PassWord=secret", "postgresql://db/m?PassWord=*****"},
        ShownCase{"TheKeyPassword", "postgresql://db/m?sslpassword=secret",
                  "postgresql://db/m?sslpassword=*****"},
        ShownCase{"ABrokenPercentSign", "postgresql://db/m?password=secret%ZZ",
                  "postgresql://db/m?password=*****"},
        ShownCase{"ANameThatCannotBeDecoded", "postgresql://db/m?%7password=secret",
                  "postgresql://db/m?%7password=*****"},
        ShownCase{"AnAtSignInTheQuery", "postgresql:///m?host=/tmp&user=a@b&password=secret",
                  "postgresql:///m?host=/tmp&user=a@b&password=*****"}),
    [](const auto& row) { return std::string(row.param.Name); });

// The ways libpq learns where to connect, each naming host: what each writes into dir and
// the environment, and the URI then given. The password always comes from a password file.
struct HostWay {
  const char* Name;
  bool ByAddress;  // the way names a numeric address (hostaddr), not a host
  std::string (*Prepare)(const TempDir& dir, const std::string& host, const std::string& database,
                         std::vector<std::pair<const char*, std::string>>& environment);
};

void PrintTo(const HostWay& row, std::ostream* out) {
  *out << row.Name;
}

std::string ServiceText(const std::string& host, const std::string& database) {
  return "# a station's service file\n[mission]\nhost=" + host + "\nport=" + std::to_string(Server().Port()) +
         "\nuser=" + PostgresServer::Station + "\ndbname=" + database + "\n";
}

const HostWay HostWays[] = {
    {"TheUri", false,
     [](const TempDir&, const std::string& host, const std::string& database, auto&) {
       return std::string("postgresql://") + PostgresServer::Station + "@" + host + ":" +
              std::to_string(Server().Port()) + "/" + database;
     }},
    {"PgserviceAndPgservicefile", false,
     [](const TempDir& dir, const std::string& host, const std::string& database, auto& environment) {
       WriteBytes(dir.File("services.conf"), ServiceText(host, database));
       environment.push_back({"PGSERVICEFILE", dir.File("services.conf")});
       environment.push_back({"PGSERVICE", "mission"});
       return "postgresql:///" + database;
     }},
    {"AServiceTheUriNames", false,
     [](const TempDir& dir, const std::string& host, const std::string& database, auto& environment) {
       WriteBytes(dir.File("services.conf"), ServiceText(host, database));
       environment.push_back({"PGSERVICEFILE", dir.File("services.conf")});
       return "postgresql:///" + database + "?service=mission";
     }},
    {"PgsysconfdirsServiceFile", false,
     [](const TempDir& dir, const std::string& host, const std::string& database, auto& environment) {
       std::filesystem::create_directories(dir.File("etc"));
       WriteBytes(dir.File("etc/pg_service.conf"), ServiceText(host, database));
       environment.push_back({"PGSYSCONFDIR", dir.File("etc")});
       environment.push_back({"PGSERVICE", "mission"});
       return "postgresql:///" + database;
     }},
    {"TheServiceFileInHome", false,
     [](const TempDir& dir, const std::string& host, const std::string& database, auto& environment) {
       WriteBytes(dir.File(".pg_service.conf"), ServiceText(host, database));
       environment.push_back({"PGSERVICE", "mission"});
       return "postgresql:///" + database;
     }},
    {"Pghost", false,
     [](const TempDir&, const std::string& host, const std::string& database, auto& environment) {
       environment.push_back({"PGHOST", host});
       environment.push_back({"PGPORT", std::to_string(Server().Port())});
       environment.push_back({"PGUSER", PostgresServer::Station});
       return "postgresql:///" + database;
     }},
    {"Pghostaddr", true,
     [](const TempDir&, const std::string& address, const std::string& database, auto& environment) {
       environment.push_back({"PGHOST", "localhost"});
       environment.push_back({"PGHOSTADDR", address});
       environment.push_back({"PGPORT", std::to_string(Server().Port())});
       environment.push_back({"PGUSER", PostgresServer::Station});
       return "postgresql:///" + database;
     }},
};

// An IPv4 address of this machine other than a loopback one; nobody listens there.
std::optional<std::string> AnAddressOfThisMachineElsewhere() {
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (const ifaddrs* a = all; a != nullptr && !found; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) != 0)
      continue;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text))
      found = text;
  }
  ::freeifaddrs(all);
  return found;
}

class LearntHosts : public ::testing::TestWithParam<HostWay> {
 protected:
  // teska-archive add into a new archive, the host named by the way of this case.
  ProgramRun AddNaming(const std::string& host, std::string& database) {
    database = DatabaseOf(NewArchive(dir));
    WriteBytes(dir.File("pgpass"), "*:" + std::to_string(Server().Port()) + ":*:" + PostgresServer::Station +
                                       ":" + PostgresServer::StationPassword + "\n");
    ::chmod(dir.File("pgpass").c_str(), 0600);
    WriteBytes(dir.File("a.txt"), PassLog(1, 3));
    std::vector<std::pair<const char*, std::string>> environment{{"HOME", dir.Path().string()},
                                                                 {"PGPASSFILE", dir.File("pgpass")}};
    const std::string uri = GetParam().Prepare(dir, host, database, environment);
    std::vector<std::unique_ptr<ScopedVariable>> set;
    for (const char* name : {"PGSERVICE", "PGSERVICEFILE", "PGSYSCONFDIR", "PGHOST", "PGHOSTADDR", "PGPORT",
                             "PGUSER", "PGSSLMODE", "PGSSLROOTCERT"}) {
      set.push_back(std::make_unique<ScopedVariable>(name, std::nullopt));
    }
    for (const auto& [name, value] : environment)
      set.push_back(std::make_unique<ScopedVariable>(name, value));
    return RunArchive({"add", uri, dir.File("a.txt"), "--station", "vorlan"});
  }

  std::int64_t ArchivedReceptions(const std::string& database) {
    const std::string admin = Server().SocketUri(database);
    if (Scalar(admin, "SELECT COUNT(*) FROM pg_tables WHERE tablename = 'receptions'") == 0) return 0;
    return Scalar(admin, "SELECT COUNT(*) FROM receptions");
  }

  TempDir dir;
};

// Named by its loopback address, the server is reached as usual: each way really steers
// the connection.
TEST_P(LearntHosts, TheLoopbackAddressIsReachedPlainly) {
  std::string database;
  const ProgramRun run = AddNaming("127.0.0.1", database);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ArchivedReceptions(database), 6);
}

// Named as another machine (this machine's own name, which the rule cannot tell from
// another's, or another address of it), the server is reached only with its certificate
// checked: the test's server has none, so nothing is imported and the reason is told.
TEST_P(LearntHosts, AnotherMachineIsReachedOnlyWithItsCertificateChecked) {
  const std::optional<std::string> elsewhere =
      GetParam().ByAddress ? AnAddressOfThisMachineElsewhere() : PostgresServer::LoopbackHostName();
  if (!elsewhere) {
    GTEST_SKIP() << (GetParam().ByAddress ? "this machine has no address other than a loopback one"
                                          : "this machine's host name does not lead to a loopback address");
  }
  std::string database;
  const ProgramRun run = AddNaming(*elsewhere, database);
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("sslmode=verify-full"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find(PostgresServer::StationPassword), std::string::npos) << run.Err;
  EXPECT_EQ(ArchivedReceptions(database), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, LearntHosts, ::testing::ValuesIn(HostWays),
                         [](const auto& row) { return std::string(row.param.Name); });

// A mode the URI names stands for any host: the operator chose it.
TEST(LearntHosts, AModeTheUriNamesStands) {
  const std::optional<std::string> name = PostgresServer::LoopbackHostName();
  if (!name) GTEST_SKIP() << "this machine's host name does not lead to a loopback address";
  TempDir dir;
  const std::string database = DatabaseOf(NewArchive(dir));
  WriteBytes(dir.File("pgpass"),
             "*:*:*:" + std::string(PostgresServer::Station) + ":" + PostgresServer::StationPassword + "\n");
  ::chmod(dir.File("pgpass").c_str(), 0600);
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  const ScopedVariable passFile("PGPASSFILE", dir.File("pgpass"));
  const ProgramRun run =
      RunArchive({"add",
                  std::string("postgresql://") + PostgresServer::Station + "@" + *name + ":" +
                      std::to_string(Server().Port()) + "/" + database + "?sslmode=disable",
                  dir.File("a.txt")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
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

// Every row an archive holds, told by what it says rather than by its numbers: each boot,
// each station's place among them, and each frame with its copies and each reception (its
// boot, role, offset and running T0, and its lines), sorted.
std::vector<std::string> RowsOf(const std::string& archive) {
  const auto store = OpenStore(archive, OpenMode::Read);
  const Transaction reading = store->BeginRead();
  std::map<BootId, std::string> boots{{0, "-"}};
  const std::vector<BootRow> bootRows = store->BootRows();
  for (const BootRow& boot : bootRows) boots[boot.Id] = boot.Name;
  const auto time = [](const std::optional<std::int64_t>& t) { return t ? std::to_string(*t) : "-"; };
  std::vector<std::string> rows;
  for (const BootRow& boot : bootRows) {
    rows.push_back("boot " + boot.Name + " t0 " + time(boot.T0) + " opened " + time(boot.OpenedT0) +
                   " members " + time(boot.FirstMember) + ".." + time(boot.LastMember) + " in " +
                   boots[boot.Target] + " at " + std::to_string(boot.Position) + " by " + boot.OpenedStation +
                   " " + boot.OpenedLog);
  }
  std::map<StationId, std::string> stations;
  for (const StationRow& station : store->Stations()) {
    stations[station.Id] = station.Name;
    rows.push_back("station " + station.Name + " in " + boots[station.Current] + " members " +
                   time(station.FirstMember) + ".." + time(station.LastMember));
  }
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    store->ForEachFrameOfKind(kind, [&](const SlotFrame& held) {
      const FrameRow& frame = held.Frame;
      std::string row = "frame " + std::to_string(static_cast<int>(kind)) + " " + boots[frame.Boot] + " at " +
                        (frame.MissionTime() ? std::to_string(*frame.MissionTime()) : "-") + " first " +
                        time(frame.FirstReception) + " marks " + std::to_string(frame.Marks) + " values";
      for (std::size_t i = 0; i < ValueCount; ++i)
        row += frame.Record.Has(i) ? " " + std::to_string(frame.Record.Value[i]) : " -";
      std::map<CopyId, std::string> texts;
      for (const CopyRow& copy : held.Copies) texts[copy.Id] = copy.Text;
      std::vector<std::string> parts;
      for (const CopyRow& copy : held.Copies) parts.push_back(" copy " + copy.Text);
      for (const ReceptionRow& r : store->ReceptionsOfFrame(frame.Id)) {
        const std::optional<LineRef> line = store->FirstLineOf(r.Id);
        parts.push_back(" reception by " + stations[r.Station] + " at " + time(r.Time) + " of " +
                        texts[r.Copy] + " in " + boots[r.Cluster] + " as " +
                        std::to_string(static_cast<int>(r.Role)) + " offset " + time(r.Offset) + " running " +
                        time(r.Running) + " lines " + std::to_string(store->LineCount(r.Id)) + " first " +
                        (line ? line->Path + ":" + std::to_string(line->Line) : "-"));
      }
      std::sort(parts.begin(), parts.end());
      for (const std::string& part : parts) row += part;
      rows.push_back(row);
    });
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Another station's copy of a long log the archive holds, across a reboot whose second boot
// brings the first boot's frame texts again: the server files its known frames' receptions
// together, and holds every row an archive file holds after the same imports, frame by frame.
// The copy also brings what must still be filed one by one: a frame its station heard before,
// a copy cut short, a line twice, a frame only heard ahead so far, and a frame of its own.
TEST(SharedArchive, AnotherStationsCopyOfAKnownLogHoldsWhatAnArchiveFileHolds) {
  TempDir dir;
  const long long reboot = 86400;  // the second boot's frames are heard a day later
  std::string frames;              // both stations' hearing
  std::string alpha;               // alpha's, with a frame heard long before its boot would send it
  for (const long long clock : {0LL, reboot}) {
    for (int i = 0; i < 30; ++i) {
      std::string pair = StampOf(1000 + 60LL * i, clock) + "DATA " + Syst(i) + "\r\n";
      pair += StampOf(1020 + 60LL * i, clock) + "DATA " + Mems(i) + "\r\n";
      frames += pair;
      alpha += pair;
      if (clock == 0 && i == 5) alpha += StampOf(1020 + 60LL * i) + "DATA " + Syst(40) + "\r\n";
    }
  }
  WriteBytes(dir.File("alpha.txt"), Noise(std::size_t{2} << 20) + alpha);
  WriteBytes(dir.File("beta-before.txt"), StampOf(1000 + 60LL * 3) + "DATA " + Syst(3) + "\r\n");
  std::string copy = frames;
  copy += StampOf(1000 + 60LL * 40) + "DATA " + Syst(40) + "\r\n";
  copy += StampOf(1000 + 60LL * 7) + "DATA " + Syst(7).substr(0, 45) + "\r\n";
  copy += StampOf(1020 + 60LL * 8) + "DATA " + Mems(8) + "\r\n";
  copy += StampOf(1000 + 60LL * 50, reboot) + "DATA " + Syst(50) + "\r\n";
  WriteBytes(dir.File("beta.txt"), Noise(std::size_t{2} << 20) + copy);
  const std::vector<Imported> logs{{dir.File("alpha.txt"), "alpha"},
                                   {dir.File("beta-before.txt"), "beta"},
                                   {dir.File("beta.txt"), "beta"}};
  const std::string server = NewArchive(dir);
  {
    const auto store = OpenStore(server);
    for (const Imported& log : logs) Import(*store, log.Log, log.Station);
  }
  const std::string file = FileArchiveOf(dir, logs);
  const std::vector<std::string> held = RowsOf(server);
  EXPECT_EQ(held, RowsOf(file));
  // The copy is beta's hearing of every frame, in both boots.
  EXPECT_EQ(Scalar(server,
                   "SELECT COUNT(DISTINCT cluster) FROM receptions WHERE station = "
                   "(SELECT id FROM stations WHERE name = 'beta'::bytea)"),
            2);
  EXPECT_GT(held.size(), std::size_t{120});
  ExpectTheSameArchive(server, file);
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
