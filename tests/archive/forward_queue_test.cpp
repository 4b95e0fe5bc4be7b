// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarding queue: what an import queues, what remove takes out, and teska-archive
// forward sending it to a server on the loopback address that the test starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <map>
#include <random>
#include <thread>

#include "archive/forwarding.h"
#include "archive/station_rename.h"
#include "archive_program.h"
#include "cli/archive_program.h"
#include "cli/command_line.h"
#include "forward/loopback_http_server.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

constexpr UtcNanos Second = 1'000'000'000;

ForwardingRow Settings(const std::string& server = "http://127.0.0.1:9/api/telemetry/") {
  ForwardingRow row;
  row.Server = server;
  row.Norad = 99999;
  row.Callsign = "N0CALL";
  row.Latitude = -33.5;
  row.Longitude = -70.25;
  return row;
}

StationId StationOf(ArchiveStore& store, const std::string& name) {
  const Transaction read = store.BeginRead();
  for (const StationRow& station : store.Stations()) {
    if (station.Name == name) return station.Id;
  }
  return 0;
}

std::vector<QueueEntry> Queued(ArchiveStore& store, const std::string& station) {
  const StationId id = StationOf(store, station);
  const Transaction read = store.BeginRead();
  return id == 0 ? std::vector<QueueEntry>{} : store.QueuedEntries(id, 0);
}

QueueCounts CountsOf(ArchiveStore& store, const std::string& station) {
  const StationId id = StationOf(store, station);
  const Transaction read = store.BeginRead();
  for (const QueueCounts& counts : store.QueueSummary(0)) {
    if (counts.Station == id) return counts;
  }
  return {};
}

// A log's lines of frames first..last without reception times, as pasted text is.
std::string UntimedLog(int first, int last) {
  std::string log;
  for (int i = first; i <= last; ++i) log += Syst(i) + "\n";
  return log;
}

struct QueueingCase {
  const char* Name;
  bool Enable;          // alpha's forwarding turned on after old.txt was added
  std::string New;      // added afterwards
  std::string Station;  // by this station
  std::size_t Queued;   // alpha's queue then
};

void PrintTo(const QueueingCase& row, std::ostream* out) {
  *out << row.Name;
}

class Queueing : public ::testing::TestWithParam<QueueingCase> {};

// Only new receptions with a receiver's time, of a station forwarding, are queued: never the
// receptions filed before forwarding was turned on, even when another log holds them again.
TEST_P(Queueing, TakesOnlyNewTimedReceptionsOfAForwardingStation) {
  const QueueingCase& row = GetParam();
  MissionArchive archive;
  archive.Add("old.txt", PassLog(70, 72));
  if (row.Enable) EnableForwarding(*archive.store, "alpha", Settings(), 0);
  archive.Add("new.txt", row.New, row.Station);
  const std::vector<QueueEntry> queued = Queued(*archive.store, "alpha");
  EXPECT_EQ(queued.size(), row.Queued);
  for (const QueueEntry& entry : queued) {
    EXPECT_TRUE(entry.Text.starts_with("SYST") || entry.Text.starts_with("MEMS")) << entry.Text;
    EXPECT_GE(entry.Received, *ReadUtcArgument("2026-12-13T09:00:00"));
  }
  EXPECT_TRUE(Queued(*archive.store, "beta").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Queueing,
    ::testing::Values(QueueingCase{"off", false, PassLog(80, 81), "alpha", 0},
                      QueueingCase{"enabled", true, PassLog(80, 81), "alpha", 4},
                      // 71 and 72 were received before forwarding was on: only 73 and 74 are new.
                      QueueingCase{"reimport", true, PassLog(71, 74), "alpha", 4},
                      QueueingCase{"untimed", true, UntimedLog(80, 83), "alpha", 0},
                      QueueingCase{"another_station", true, PassLog(80, 81), "beta", 0}),
    [](const auto& named) { return std::string(named.param.Name); });

// A last line that may still grow is queued by the import that finds it whole, once.
TEST(ForwardQueue, QueuesALastLineOnceItIsWhole) {
  MissionArchive archive;
  EnableForwarding(*archive.store, "alpha", Settings(), 0);
  const std::string head = PassLog(80, 80) + StampOf(1000 + 60 * 81) + "DATA " + Syst(81);
  const std::string log = archive.Add("live.txt", head);
  EXPECT_EQ(Queued(*archive.store, "alpha").size(), 2u);
  WriteBytes(log, head + "\r\n");
  Import(*archive.store, log);
  EXPECT_EQ(Queued(*archive.store, "alpha").size(), 3u);
  Import(*archive.store, log);
  EXPECT_EQ(Queued(*archive.store, "alpha").size(), 3u);
}

// remove takes a log's unsent receptions out of the queue; what was sent stays on record.
TEST(ForwardQueue, RemoveTakesOutWhatWasNotSent) {
  MissionArchive archive;
  EnableForwarding(*archive.store, "alpha", Settings(), 0);
  archive.Add("new.txt", PassLog(80, 81));
  std::vector<QueueEntry> queued = Queued(*archive.store, "alpha");
  ASSERT_EQ(queued.size(), 4u);
  RecordAttempt(*archive.store, "alpha", queued[0], {AttemptEnd::Kind::Sent, 201, "", 0}, 5);
  const RemoveResult removed = RemoveLogs(*archive.store, {archive.dir.File("new.txt"), "alpha", false});
  EXPECT_EQ(removed.ReceptionsUnqueued, 3u);
  const QueueCounts counts = CountsOf(*archive.store, "alpha");
  EXPECT_EQ(counts.Queued, 0u);
  EXPECT_EQ(counts.Sent, 1u);
}

// A renamed station forwards under its new name: its settings and its queue go with its
// receptions, and what it receives later is queued as before.
TEST(ForwardQueue, ARenamedStationForwardsUnderItsNewName) {
  MissionArchive archive;
  EnableForwarding(*archive.store, "alpha", Settings(), 0);
  archive.Add("new.txt", PassLog(80, 81));
  ASSERT_EQ(Queued(*archive.store, "alpha").size(), 4u);
  static_cast<void>(RenameStation(*archive.store, "alpha", "gamma", nullptr));
  EXPECT_EQ(Queued(*archive.store, "gamma").size(), 4u);
  {
    const StationId gamma = StationOf(*archive.store, "gamma");
    const Transaction read = archive.store->BeginRead();
    const std::optional<ForwardingRow> settings = archive.store->Forwarding(gamma);
    ASSERT_TRUE(settings.has_value());
    EXPECT_TRUE(settings->Enabled);
    EXPECT_EQ(settings->Callsign, "N0CALL");
  }
  archive.Add("later.txt", PassLog(90, 90), "gamma");
  EXPECT_EQ(Queued(*archive.store, "gamma").size(), 6u);
}

// A second sender is refused while a living one holds the lease; one a kill left behind is not.
TEST(ForwardQueue, LeaseIsHeldByOneSender) {
  MissionArchive archive;
  ArchiveStore& store = *archive.store;
  EnableForwarding(store, "alpha", Settings(), 0);
  const StationId alpha = StationOf(store, "alpha");
  auto never = [](const LeaseRow&) { return false; };
  EXPECT_FALSE(TakeLease(store, "alpha", alpha, "one", 10 * Second, 70 * Second, never));
  const auto refused = TakeLease(store, "alpha", alpha, "two", 20 * Second, 80 * Second, never);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Holder, "one");
  EXPECT_FALSE(TakeLease(store, "alpha", alpha, "two", 20 * Second, 80 * Second,
                         [](const LeaseRow&) { return true; }));
  EXPECT_FALSE(TakeLease(store, "alpha", alpha, "one", 90 * Second, 150 * Second, never))
      << "an expired lease is free";
  ReleaseLease(store, "alpha", alpha, "one");
  const Transaction read = store.BeginRead();
  EXPECT_FALSE(store.Lease(alpha));
}

// An archive of the version before forwarding: read as it is (nothing forwards), and brought
// up to date by its first writer with everything it held kept.
TEST(ForwardQueue, AnArchiveOfTheVersionBeforeGainsTheQueue) {
  TempDir dir;
  const std::string path = NewArchive(dir);
  {
    const auto store = OpenStore(path);
    WriteBytes(dir.File("a.txt"), PassLog(1, 3));
    Import(*store, dir.File("a.txt"));
  }
  ExecuteSql(path, OnServer(path) ? "DROP TABLE forward_settings, forward_queue, forward_leases; UPDATE "
                                    "teska_schema SET version = " +
                                        std::to_string(ServerSchemaVersion - 1)
                                  : "DROP TABLE forward_settings; DROP TABLE forward_queue; DROP TABLE "
                                    "forward_leases; PRAGMA user_version = " +
                                        std::to_string(FileSchemaVersion - 1));
  {
    const auto reader = OpenStore(path, OpenMode::Read);
    const Transaction read = reader->BeginRead();
    EXPECT_TRUE(reader->Forwardings().empty());
    EXPECT_EQ(reader->Check().Receptions, 6u);
  }
  const auto writer = OpenStore(path, OpenMode::Write);
  EXPECT_FALSE(writer->Migrated());
  EnableForwarding(*writer, "alpha", Settings(), 0);
  WriteBytes(dir.File("b.txt"), PassLog(4, 4));
  Import(*writer, dir.File("b.txt"));
  EXPECT_EQ(Queued(*writer, "alpha").size(), 2u);
  const Transaction read = writer->BeginRead();
  EXPECT_EQ(writer->Check().Receptions, 8u);
  EXPECT_TRUE(writer->Check().Problems.empty());
}

// teska-archive forward against a server on the loopback address.
class ForwardProgram : public ::testing::Test {
 protected:
  void Enable(const std::string& url) {
    const ProgramRun run =
        RunArchive({"forward", "enable", archive.Path(), "--station", "alpha", "--server", url, "--norad",
                    "99999", "--callsign", "N0CALL", "--latitude", "-33.5", "--longitude", "-70.25"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
  }
  ProgramRun Run(std::vector<std::string> more = {"--once"}) {
    std::vector<std::string> arguments{"forward", "run", archive.Path()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunArchive(arguments);
  }
  MissionArchive archive;
};

TEST_F(ForwardProgram, SendsTheStationsOwnLineAsTheDryRunShowsIt) {
  LoopbackHttpServer server(Reply(201, "Created"));
  Enable(server.Url());
  // Lower case and trailing blanks as the receiver wrote them.
  archive.Add("new.txt", StampOf(1000 + 60 * 80) + "DATA " + Syst(80) + "  \r\n");
  const ProgramRun dry = Run({"--dry-run"});
  ASSERT_EQ(dry.ExitCode, 0) << dry.Err;
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(CountsOf(*archive.store, "alpha").Queued, 1u);
  const ProgramRun sent = Run();
  ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
  const std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Body + "\n", dry.Out);
  std::string hex;
  for (const unsigned char c : Syst(80) + "  ") {
    static constexpr char Digits[] = "0123456789ABCDEF";
    hex += Digits[c >> 4];
    hex += Digits[c & 15];
  }
  EXPECT_NE(requests[0].Body.find("frame=" + hex + "&"), std::string::npos) << requests[0].Body;
  EXPECT_NE(requests[0].Body.find("noradID=99999"), std::string::npos) << requests[0].Body;
  const QueueCounts counts = CountsOf(*archive.store, "alpha");
  EXPECT_EQ(counts.Queued, 0u);
  EXPECT_EQ(counts.Sent, 1u);
  EXPECT_EQ(Run().ExitCode, 0);
  EXPECT_EQ(server.Requests().size(), 1u) << "sent once";
}

struct AnswerCase {
  const char* Name;
  ScriptedReply Answer;
  int ExitCode;
  std::uint64_t Queued, Sent, Rejected;
  std::size_t Requests;  // the server saw
};

void PrintTo(const AnswerCase& row, std::ostream* out) {
  *out << row.Name;
}

class Answers : public ForwardProgram, public ::testing::WithParamInterface<AnswerCase> {};

// 2xx: sent; 400: rejected, kept with its answer; 404: the queue stops as it is; 500: tried
// again later (--once ends while only that waits).
TEST_P(Answers, DecideWhatBecomesOfTheReception) {
  const AnswerCase& row = GetParam();
  LoopbackHttpServer server(row.Answer);
  Enable(server.Url());
  archive.Add("new.txt", PassLog(80, 80));
  const ProgramRun run = Run();
  EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Out << run.Err;
  const QueueCounts counts = CountsOf(*archive.store, "alpha");
  EXPECT_EQ(counts.Queued, row.Queued);
  EXPECT_EQ(counts.Sent, row.Sent);
  EXPECT_EQ(counts.Rejected, row.Rejected);
  // 404 stops at the first; 500: the first reception waits for its retry, and the queue behind it.
  EXPECT_EQ(server.Requests().size(), row.Requests);
  const std::vector<QueueEntry> waiting = Queued(*archive.store, "alpha");
  if (!waiting.empty() && row.ExitCode == 0) {
    EXPECT_GT(waiting.front().NextAttempt, 0);
  }
  if (row.ExitCode != 0) {
    EXPECT_NE(run.Err.find("answered 404: "), std::string::npos) << run.Err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Answers,
    ::testing::Values(AnswerCase{"created", Reply(201, "Created"), 0, 0, 2, 0, 2},
                      AnswerCase{"ok", Reply(200, "OK", "OK"), 0, 0, 2, 0, 2},
                      AnswerCase{"bad_request", Reply(400, "Bad Request", "bad frame"), 0, 0, 0, 2, 2},
                      AnswerCase{"not_found", Reply(404, "Not Found"), 1, 2, 0, 0, 1},
                      AnswerCase{"server_error", Reply(500, "Internal Server Error"), 0, 2, 0, 0, 1}),
    [](const auto& named) { return std::string(named.param.Name); });

TEST_F(ForwardProgram, RetryQueuesRejectedOnesAgainAndStatusShowsTheAnswer) {
  LoopbackHttpServer server(Reply(400, "Bad Request", "bad frame"));
  Enable(server.Url());
  archive.Add("new.txt", PassLog(80, 80));
  ASSERT_EQ(Run().ExitCode, 0);
  const ProgramRun status = RunArchive({"forward", "status", archive.Path()});
  EXPECT_NE(status.Out.find("0 queued, 0 sent (0 today), 2 rejected"), std::string::npos) << status.Out;
  EXPECT_NE(status.Out.find(": 400 "), std::string::npos) << status.Out;
  EXPECT_NE(status.Out.find("bad frame"), std::string::npos) << status.Out;
  const ProgramRun retry = RunArchive({"forward", "retry", archive.Path()});
  EXPECT_EQ(retry.Out, archive.Path() + ": 2 rejected receptions queued again\n");
  EXPECT_EQ(CountsOf(*archive.store, "alpha").Queued, 2u);
}

// Turned off, forwarding sends nothing of what it queued before, and keeps it queued.
TEST_F(ForwardProgram, SendsNothingWhileOff) {
  LoopbackHttpServer server(Reply(201, "Created"));
  Enable(server.Url());
  archive.Add("new.txt", PassLog(80, 80));
  const ProgramRun off = RunArchive({"forward", "disable", archive.Path(), "--station", "alpha"});
  ASSERT_EQ(off.ExitCode, 0) << off.Err;
  const ProgramRun run = Run();
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "teska-archive: " + archive.Path() + ": forwarding is off for every station\n");
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(CountsOf(*archive.store, "alpha").Queued, 2u);
}

// A queued reception that left the archive another way has nothing to send: it is set aside.
TEST_F(ForwardProgram, SetsAsideAReceptionNoLongerInTheArchive) {
  LoopbackHttpServer server(Reply(201, "Created"));
  Enable(server.Url());
  archive.Add("new.txt", PassLog(80, 80));
  const std::vector<QueueEntry> queued = Queued(*archive.store, "alpha");
  ASSERT_EQ(queued.size(), 2u);
  ExecuteSql(archive.Path(), "DELETE FROM receptions WHERE id = " + std::to_string(queued[0].Reception));
  ASSERT_EQ(Run().ExitCode, 0);
  ASSERT_EQ(server.Requests().size(), 1u);
  const QueueCounts counts = CountsOf(*archive.store, "alpha");
  EXPECT_EQ(counts.Sent, 1u);
  EXPECT_EQ(counts.Rejected, 1u);
}

// Old receptions are queued only on purpose, by their reception time.
TEST_F(ForwardProgram, QueuesOlderReceptionsOfARangeOnPurpose) {
  Enable("http://127.0.0.1:9/");
  // Pass 0's frames 0..9 were received from 09:00:00.250 on, a minute apart.
  const ProgramRun run = RunArchive({"forward", "queue", archive.Path(), "--station", "alpha", "--from",
                                     "2026-12-13T09:00:00", "--to", "2026-12-13T09:02:00"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(CountsOf(*archive.store, "alpha").Queued, 4u) << run.Out;
  RunArchive({"forward", "queue", archive.Path(), "--station", "alpha", "--from", "2026-12-13T09:00:00",
              "--to", "2026-12-13T09:02:00"});
  EXPECT_EQ(CountsOf(*archive.store, "alpha").Queued, 4u);
}

// Two senders at once: the second is refused with who holds the lease; the first ends on SIGTERM.
TEST_F(ForwardProgram, ASecondSenderIsRefused) {
  LoopbackHttpServer server(Reply(201, "Created"));
  Enable(server.Url());
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t first =
      StartProgram(TESKA_ARCHIVE_PROGRAM, {"forward", "run", archive.Path()}, null, null, null);
  ::close(null);
  const StationId alpha = StationOf(*archive.store, "alpha");
  for (;;) {
    const Transaction read = archive.store->BeginRead();
    if (archive.store->Lease(alpha)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const ProgramRun second = Run();
  EXPECT_EQ(second.ExitCode, 1);
  EXPECT_NE(second.Err.find("its queue is sent by " + cli::HostName() + " pid " + std::to_string(first)),
            std::string::npos)
      << second.Err;
  ::kill(first, SIGTERM);
  EXPECT_EQ(Wait(first), 143);
  const Transaction read = archive.store->BeginRead();
  EXPECT_FALSE(archive.store->Lease(alpha)) << "the lease goes with its sender";
}

// A sender killed at any moment loses no reception and sends one twice at most once per kill.
TEST_F(ForwardProgram, AKilledSenderLosesNothing) {
  LoopbackHttpServer server(Reply(201, "Created"));
  Enable(server.Url());
  archive.Add("new.txt", PassLog(80, 84));
  const std::size_t receptions = Queued(*archive.store, "alpha").size();
  ASSERT_EQ(receptions, 10u);
  std::mt19937 random(std::random_device{}());
  int kills = 0;
  for (; kills < 6; ++kills) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t sender =
        StartProgram(TESKA_ARCHIVE_PROGRAM, {"forward", "run", archive.Path()}, null, null, null);
    ::close(null);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 900)(random)));
    ::kill(sender, SIGKILL);
    Wait(sender);
  }
  const ProgramRun rest = Run();
  ASSERT_EQ(rest.ExitCode, 0) << rest.Err;
  EXPECT_EQ(CountsOf(*archive.store, "alpha").Sent, receptions);
  std::map<std::string, int> times;
  for (const RecordedRequest& request : server.Requests()) ++times[request.Body];
  EXPECT_EQ(times.size(), receptions);
  int repeats = 0;
  for (const auto& [body, count] : times) repeats += count - 1;
  EXPECT_LE(repeats, kills);
}

}  // namespace
}  // namespace teska::testing
