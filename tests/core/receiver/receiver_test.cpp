// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/receiver.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "core/receiver/station_log.h"
#include "support/receiver_test_support.h"
#include "support/test_support.h"

namespace teska::receiver {
namespace {

namespace fs = std::filesystem;
using ::teska::testing::ReadBytes;
using ::teska::testing::TempDir;
using namespace testing;
using std::chrono::milliseconds;

// Milliseconds since the epoch by this machine's wall clock, the scale FormatReceptionTime takes.
// Two calls around the traffic bound the stamps the receiver takes from its own clock.
UtcMillis Now() {
  return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A text that does not parse fails the test with the reader's error. It still returns a default
// ReceiverAddress so the caller can carry on.
ReceiverAddress AddressOf(const std::string& text) {
  const AddressReading reading = ReadReceiverAddress(text);
  EXPECT_TRUE(reading.Address) << reading.Error;
  return reading.Address.value_or(ReceiverAddress{});
}

std::string Tcp(const char* kind, std::uint16_t port) {
  return std::string(kind) + "://127.0.0.1:" + std::to_string(port);
}

// The log's lines with their reception times cut off, each time checked to be one of
// this machine's clock between from and to.
std::vector<std::string> LinesStampedBetween(const std::string& log, UtcMillis from, UtcMillis to) {
  std::vector<std::string> lines;
  // Stamps are compared as strings. The fixed-width "YYYY-MM-DD HH:MM:SS.mmm UTC" text sorts in
  // time order, so a stamp between the texts of from and to lies between the two instants; this
  // holds while both format to the same width.
  const std::string earliest = FormatReceptionTime(from);
  const std::string latest = FormatReceptionTime(to);
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find("\r\n", start);
    // A last line without CR LF is reported and ends the scan, so the lines before it are still
    // returned.
    if (end == std::string::npos) {
      ADD_FAILURE() << "the log ends without CR LF";
      break;
    }
    // Worked example: for "2026-12-13 09:41:06.118 UTC x\r\n" at start 0 the stamp is the first 27
    // characters and position 27 must hold the space. The line kept is substr(28, end - 28), that
    // is "x".
    const std::string stamp = log.substr(start, earliest.size());
    EXPECT_GE(stamp, earliest);
    EXPECT_LE(stamp, latest);
    EXPECT_EQ(log[start + earliest.size()], ' ');
    lines.push_back(log.substr(start + earliest.size() + 1, end - start - earliest.size() - 1));
    // Steps over the CR LF so the next search starts at the following line.
    start = end + 2;
  }
  return lines;
}

using Lines = std::vector<std::string>;

// Fixture holding a temporary folder, a recorder of every status the receiver reports, and at most
// one receiver, which writes station.txt in that folder.
class ReceiverTest : public ::testing::Test {
 protected:
  // Starts a receiver from address into the log station.txt, on the short schedule.
  Receiver& StartReceiver(const std::string& address, std::vector<milliseconds> schedule = ShortSchedule()) {
    // The settings are the address, the log file, an empty folder so that the fixed log path is
    // used, the retry schedule and the status callback. A failed Start is reported, but the
    // receiver is still returned so later expectations run.
    receiver_ = std::make_unique<Receiver>(
        ReceiverSettings{AddressOf(address), LogPath(), "", std::move(schedule), statuses_.Callback()});
    const auto failure = receiver_->Start();
    EXPECT_FALSE(failure) << failure->Message();
    return *receiver_;
  }

  std::string LogPath() const { return dir_.File("station.txt"); }
  std::string Log() const { return ReadBytes(LogPath()); }

  // True once the receiver has counted count lines. Lines counts lines received whether or not the
  // log took them, as the size-limit test shows.
  bool WaitForLines(std::uint64_t count) const {
    return WaitUntil([&] { return receiver_->Status().Counters.Lines >= count; });
  }

  // Each status reported is a change from the one before.
  void ExpectOneReportPerChange() const {
    // Only State is compared, so two consecutive reports in the same state fail, whatever else
    // differs between them.
    const auto statuses = statuses_.Statuses();
    for (std::size_t i = 1; i < statuses.size(); ++i) {
      EXPECT_NE(statuses[i].State, statuses[i - 1].State) << "status " << i;
    }
  }

  // Members are destroyed in reverse order, so receiver_ goes first, while its log folder and the
  // recorder its callback feeds still exist.
  TempDir dir_;
  StatusRecorder statuses_;
  std::unique_ptr<Receiver> receiver_;
};

TEST_F(ReceiverTest, WritesKissFramesSentAByteAtATimeToTheLogExactly) {
  LoopbackServer server;
  Receiver& receiver = StartReceiver(Tcp("kiss+tcp", server.Port()));
  ASSERT_TRUE(server.Accept());
  // Stamp frames, data frames carrying Ax25Ui payloads or bare text, and a data frame whose
  // payload holds 0xC0, 0xDB and a NUL. The frame built by KissFrame adds no line and is not among
  // the four frames counted. Each data frame's lines take the time of the stamp frame before it.
  const std::string stream =
      StampFrame(PassTime) + DataFrame(Ax25Ui("DATA SYST 52380 40 17\r")) + StampFrame(PassTime + 1500, 1) +
      DataFrame("RX 437.525 MHz\r\nMEMS 52381 0.57\r\n", 1) + StampFrame(PassTime + 2000) +
      DataFrame(std::string("A\xC0"
                            "B\xDB"
                            "C\0D",
                            7)) +
      KissFrame(0x01, "\x32") + StampFrame(PassTime + 3000) + DataFrame(Ax25Ui("MEMS 52382 0.60", 1));
  // One byte per send splits every frame across many reads, so the log matches only if frames are
  // put back together across reads.
  ASSERT_TRUE(server.SendByteByByte(stream));
  ASSERT_TRUE(WaitForLines(5));
  receiver.Stop();
  // The Ax25Ui wrapping is gone, leaving the text, and a CR inside a payload ends its line. A last
  // line without an end still closes with its frame. Both lines of the third frame share the stamp
  // PassTime + 1500 (.618). The NUL is removed while 0xC0 and 0xDB reach the log unchanged.
  EXPECT_EQ(Log(),
            "2026-12-13 09:41:06.118 UTC DATA SYST 52380 40 17\r\n"
            "2026-12-13 09:41:07.618 UTC RX 437.525 MHz\r\n"
            "2026-12-13 09:41:07.618 UTC MEMS 52381 0.57\r\n"
            "2026-12-13 09:41:08.118 UTC A\xC0"
            "B\xDB"
            "CD\r\n"
            "2026-12-13 09:41:09.118 UTC MEMS 52382 0.60\r\n");
  const ReceiverCounters counters = receiver.Status().Counters;
  // The order is frames, lines, too long, cut by a disconnect, NUL bytes, not written, as the
  // DescribeCase texts show. Here that is four data frames, five lines and the one NUL dropped.
  EXPECT_EQ(counters, (ReceiverCounters{4, 5, 0, 0, 1, 0}));
  EXPECT_EQ(receiver.Status().State, ReceiverState::Stopped);
}

// A reader woken by the receiver (the window's follower) finds the line already there.
TEST_F(ReceiverTest, TellsEachLineWithTheCountSoFarOnceItIsInTheLog) {
  LoopbackServer server;
  std::mutex lock;
  std::vector<std::pair<std::uint64_t, int>> told;  // the count told, the lines the log then held
  // The line callback counts the CR LF pairs in the log each time it is told a count. If the
  // receiver told before writing, held would trail lines.
  receiver_ = std::make_unique<Receiver>(ReceiverSettings{
      AddressOf(Tcp("tcp", server.Port())), LogPath(), "", ShortSchedule(), statuses_.Callback(),
      [&](std::uint64_t lines) {
        const std::string log = ReadBytes(LogPath());
        int held = 0;
        for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
          ++held;
        // told is filled by the callback and read by the test body after Stop, so both take lock.
        const std::lock_guard hold(lock);
        told.emplace_back(lines, held);
      }});
  ASSERT_FALSE(receiver_->Start());
  ASSERT_TRUE(server.Accept());
  // LF, CR LF and a lone CR each end a line: "one", "two", "three", then "four" sent a byte at a
  // time.
  ASSERT_TRUE(server.Send("one\ntwo\r\nthree\r"));
  ASSERT_TRUE(server.SendByteByByte("four\n"));
  ASSERT_TRUE(WaitForLines(4));
  receiver_->Stop();
  const std::lock_guard hold(lock);
  // One call per line, in order, each with a count equal to the lines then in the file.
  EXPECT_EQ(told, (std::vector<std::pair<std::uint64_t, int>>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
}

TEST_F(ReceiverTest, StampsAFrameWithoutATimestampWithThisMachinesClock) {
  LoopbackServer server;
  StartReceiver(Tcp("kiss+tcp", server.Port()));
  ASSERT_TRUE(server.Accept());
  const UtcMillis before = Now();
  ASSERT_TRUE(server.Send(DataFrame("SYST 1\rMEMS 2")));
  ASSERT_TRUE(WaitForLines(2));
  // No stamp frame precedes the data, so both lines carry times taken here between before and the
  // check.
  EXPECT_EQ(LinesStampedBetween(Log(), before, Now()), (Lines{"SYST 1", "MEMS 2"}));
}

TEST_F(ReceiverTest, EndsTextLinesOverTcpWithCrLfWhateverEndTheyCameWith) {
  LoopbackServer server;
  StartReceiver(Tcp("tcp", server.Port()));
  ASSERT_TRUE(server.Accept());
  const UtcMillis before = Now();
  // "c\r\rd\r" ends "c" and then an empty line, since a CR right after a CR is an end of its own.
  ASSERT_TRUE(server.SendByteByByte("a SYST\r\nb\nc\r\rd\r"));
  // The LF opening this send follows the CR that ended "d", so it adds no empty line even though
  // it arrives in a separate send. "waits for its end" has no end and is not logged, hence exactly
  // five lines.
  ASSERT_TRUE(server.Send("\nwaits for its end"));
  ASSERT_TRUE(WaitForLines(5));
  EXPECT_EQ(LinesStampedBetween(Log(), before, Now()), (Lines{"a SYST", "b", "c", "", "d"}));
  // Plain tcp carries text, not frames, so no data frame is counted.
  EXPECT_EQ(receiver_->Status().Counters.DataFrames, 0u);
}

TEST_F(ReceiverTest, TakesUdpDatagramsOfSeveralLinesOnTheLoopbackOnly) {
  const std::uint16_t port = ClosedPort(SOCK_DGRAM);
  StartReceiver("udp://" + std::to_string(port));
  // Waits for Connected so the socket is bound before the first datagram; a datagram sent to an
  // unbound port is discarded.
  ASSERT_TRUE(statuses_.WaitForState(ReceiverState::Connected));
  const UtcMillis before = Now();
  const Descriptor sender(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  // Each datagram ends its last line, so "three" is logged without an end. The NUL in "fi\0ve" is
  // dropped, leaving "five" and one NUL counted.
  for (const std::string& datagram :
       {std::string("one\r\ntwo\nthree"), std::string("four\r"), std::string("fi\0ve", 5)}) {
    ASSERT_EQ(::sendto(sender.Get(), datagram.data(), datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(datagram.size()));
  }
  ASSERT_TRUE(WaitForLines(5));
  EXPECT_EQ(LinesStampedBetween(Log(), before, Now()), (Lines{"one", "two", "three", "four", "five"}));
  EXPECT_EQ(receiver_->Status().Counters.NulBytesDropped, 1u);

  // Bound to 127.0.0.1 alone: the same port on another address of this machine is free.
  const Descriptor other(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  // Binding this address with the same port succeeds only if the receiver did not take the
  // wildcard address.
  sockaddr_in elsewhere = to;
  elsewhere.sin_addr.s_addr = htonl(0x7F000002);
  EXPECT_EQ(::bind(other.Get(), reinterpret_cast<const sockaddr*>(&elsewhere), sizeof elsewhere), 0);
}

TEST_F(ReceiverTest, ReconnectsToAKilledAndRestartedServerWithoutJoiningItsHalfFrame) {
  LoopbackServer server;
  StartReceiver(Tcp("kiss+tcp", server.Port()));
  ASSERT_TRUE(server.Accept());
  const char fend = static_cast<char>(Fend);
  // After the whole stamped frame come a delimiter, a zero byte and "SYST hal", a frame begun but
  // never ended when the server is killed.
  ASSERT_TRUE(server.Send(StampFrame(PassTime) + DataFrame("whole") + fend + '\0' + "SYST hal"));
  ASSERT_TRUE(WaitForLines(1));
  server.Kill();
  // A refused attempt shows the receiver noticed the close and retried while the server was down.
  ASSERT_TRUE(statuses_.WaitFor([](const auto& statuses) {
    return std::any_of(statuses.begin(), statuses.end(), [](const ReceiverStatus& s) {
      return s.Failure && s.Failure->Code == std::error_code(ECONNREFUSED, std::generic_category());
    });
  }));
  server.Restart();
  ASSERT_TRUE(server.Listening());
  ASSERT_TRUE(server.Accept());
  // "f 1" and its closing delimiter are the tail of a frame whose start went to the old
  // connection. The log shows it is neither joined to "SYST hal" nor logged alone.
  ASSERT_TRUE(
      server.SendByteByByte(std::string("f 1") + fend + StampFrame(PassTime + 1000) + DataFrame("next")));
  ASSERT_TRUE(WaitForLines(2));
  receiver_->Stop();
  EXPECT_EQ(Log(), "2026-12-13 09:41:06.118 UTC whole\r\n2026-12-13 09:41:07.118 UTC next\r\n");
  // The unfinished "SYST hal" frame counts as one cut by the disconnect.
  EXPECT_EQ(receiver_->Status().Counters.CutByDisconnect, 1u);
  const auto statuses = statuses_.Statuses();
  const auto closed = std::find_if(statuses.begin(), statuses.end(), [](const ReceiverStatus& s) {
    return s.Failure && s.Failure->Code == ReceiverError::ClosedByPeer;
  });
  ASSERT_NE(closed, statuses.end());
  EXPECT_EQ(closed->State, ReceiverState::Reconnecting);
  EXPECT_EQ(closed->Failure->What, "127.0.0.1 port " + std::to_string(server.Port()));
  // One Connected report per connection.
  EXPECT_EQ(StatusRecorder::CountOf(statuses, ReceiverState::Connected), 2u);
  ExpectOneReportPerChange();
}

TEST_F(ReceiverTest, DropsAHalfLineAtAReconnectNeverJoiningItToTheNext) {
  LoopbackServer server;
  StartReceiver(Tcp("tcp", server.Port()));
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(server.Send("whole\nSYST hal"));
  ASSERT_TRUE(WaitForLines(1));
  server.Kill();
  ASSERT_TRUE(statuses_.WaitForState(ReceiverState::Reconnecting));
  server.Restart();
  ASSERT_TRUE(server.Accept());
  // Unlike the KISS case, in text mode the first bytes of a new connection start a fresh line. So
  // "f 1" is logged while the cut "SYST hal" is not.
  ASSERT_TRUE(server.Send("f 1\nnext\n"));
  ASSERT_TRUE(WaitForLines(3));
  // A lower bound of 0 accepts any stamp up to now; only the format and the lines themselves are
  // checked.
  EXPECT_EQ(LinesStampedBetween(Log(), 0, Now()), (Lines{"whole", "f 1", "next"}));
  EXPECT_EQ(receiver_->Status().Counters.CutByDisconnect, 1u);
}

TEST_F(ReceiverTest, RetriesARefusingServerOnTheScheduleAndStartsItAgainAfterAConnection) {
  LoopbackServer server;
  // Killed before the start, so every attempt until the restart is refused.
  server.Kill();
  StartReceiver(Tcp("kiss+tcp", server.Port()));
  ASSERT_TRUE(statuses_.WaitForState(ReceiverState::Reconnecting, 4));
  server.Restart();
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(server.Send(DataFrame("x")));
  ASSERT_TRUE(WaitForLines(1));
  server.Kill();
  ASSERT_TRUE(statuses_.WaitFor([](const auto& statuses) {
    return !statuses.empty() && statuses.back().Failure &&
           statuses.back().Failure->Code == ReceiverError::ClosedByPeer;
  }));
  // Collects the RetryIn of each Reconnecting report up to and including the one for the closed
  // connection. Every earlier report must be a refused connect that names the address.
  std::vector<milliseconds> waits;
  for (const ReceiverStatus& status : statuses_.Statuses()) {
    if (status.State != ReceiverState::Reconnecting) continue;
    waits.push_back(status.RetryIn);
    if (status.Failure->Code == ReceiverError::ClosedByPeer) break;
    EXPECT_EQ(status.Failure->Code, std::error_code(ECONNREFUSED, std::generic_category()));
    EXPECT_EQ(status.Failure->What, "connecting to 127.0.0.1 port " + std::to_string(server.Port()));
  }
  const auto s = ShortSchedule();
  ASSERT_GE(waits.size(), 5u);
  // The first four refused attempts wait s[0], s[1], s[2] and s[2] again, so the wait stays at
  // s[2] after the third. The wait after the closed connection is s[0], because a connection
  // starts the schedule over.
  EXPECT_EQ(std::vector<milliseconds>(waits.begin(), waits.begin() + 4),
            (std::vector{s[0], s[1], s[2], s[2]}));
  EXPECT_EQ(waits.back(), s[0]);
  ExpectOneReportPerChange();
}

// The last wait repeats for ever (see the test above, on a short schedule).
TEST(RetrySchedule, WaitsOneTwoFiveAndTenSecondsThenHalfAMinute) {
  using std::chrono::seconds;
  EXPECT_EQ(DefaultRetrySchedule(),
            (std::vector<milliseconds>{seconds(1), seconds(2), seconds(5), seconds(10), seconds(30)}));
}

TEST_F(ReceiverTest, RetriesAHostThatCannotBeResolvedAndNamesIt) {
  // A label longer than names may have: the resolver refuses it without asking any server.
  const std::string host = std::string(64, 'a') + ".invalid";
  // The failure comes from the lookup, before any connect to port 8001.
  StartReceiver("kiss+tcp://" + host + ":8001");
  ASSERT_TRUE(statuses_.WaitForState(ReceiverState::Reconnecting, 2));
  const auto statuses = statuses_.Statuses();
  // The first Reconnecting report carries the lookup failure. It is named "looking up" plus the
  // host and coded as EAI_NONAME in the lookup category rather than as an errno.
  const auto failed = std::find_if(statuses.begin(), statuses.end(), [](const ReceiverStatus& s) {
    return s.State == ReceiverState::Reconnecting;
  });
  ASSERT_TRUE(failed->Failure);
  EXPECT_EQ(failed->Failure->What, "looking up " + host);
  EXPECT_EQ(failed->Failure->Code, std::error_code(EAI_NONAME, LookupErrorCategory()));
}

TEST_F(ReceiverTest, StopsAtOnceWhileWaitingAnHourToReconnect) {
  LoopbackServer server;
  server.Kill();
  // A schedule of one hour-long wait keeps the receiver waiting when Stop comes. A Stop that
  // waited out the hour would hang the test.
  Receiver& receiver = StartReceiver(Tcp("kiss+tcp", server.Port()), {std::chrono::hours(1)});
  ASSERT_TRUE(statuses_.WaitForState(ReceiverState::Reconnecting));
  receiver.Stop();
  const auto statuses = statuses_.Statuses();
  EXPECT_EQ(statuses.back().State, ReceiverState::Stopped);
  // The report before Stopped is the Reconnecting one with the whole hour still ahead, and Stopped
  // is reported once.
  EXPECT_EQ(statuses[statuses.size() - 2].RetryIn, std::chrono::hours(1));
  EXPECT_EQ(StatusRecorder::CountOf(statuses, ReceiverState::Stopped), 1u);
}

TEST_F(ReceiverTest, StopsAtOnceWhileConnectedToAPeerThatSendsNothing) {
  LoopbackServer server;
  Receiver& receiver = StartReceiver(Tcp("tcp", server.Port()));
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(statuses_.WaitForState(ReceiverState::Connected));
  // A line without its end is pending when Stop comes. The empty log shows it is dropped, not
  // written out at the stop.
  ASSERT_TRUE(server.Send("half a line"));
  receiver.Stop();
  // A second Stop adds no second Stopped report.
  receiver.Stop();
  const auto statuses = statuses_.Statuses();
  EXPECT_EQ(statuses.back().State, ReceiverState::Stopped);
  EXPECT_EQ(StatusRecorder::CountOf(statuses, ReceiverState::Stopped), 1u);
  EXPECT_EQ(Log(), "");
}

TEST_F(ReceiverTest, DoesNotStartWhenItsLogCannotBeOpened) {
  // A FIFO where the log goes is not a regular file, so Start fails instead of waiting for a
  // reader.
  ASSERT_EQ(::mkfifo(LogPath().c_str(), 0600), 0);
  Receiver receiver({AddressOf("udp://7355"), LogPath(), "", ShortSchedule(), statuses_.Callback()});
  const auto failure = receiver.Start();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Code, IoError::NotARegularFile);
  EXPECT_EQ(failure->Path, LogPath());
  // A failed Start leaves the receiver Stopped with no log path, and Stop on it reports nothing.
  EXPECT_EQ(receiver.Status().State, ReceiverState::Stopped);
  EXPECT_TRUE(receiver.LogPath().empty());
  receiver.Stop();
  EXPECT_TRUE(statuses_.Statuses().empty());
}

TEST_F(ReceiverTest, WritesANewLogInTheFolderNamedAfterItsStart) {
  LoopbackServer server;
  const std::string folder = dir_.File("receiver");
  const UtcMillis before = Now();
  // An empty log path with a folder makes the receiver create a new log there, named from the time
  // of its start with sequence 1.
  Receiver receiver({AddressOf(Tcp("kiss+tcp", server.Port())), "", folder, ShortSchedule(), {}});
  ASSERT_FALSE(receiver.Start());
  const UtcMillis after = Now();
  const fs::path log = receiver.LogPath();
  EXPECT_EQ(log.parent_path(), folder);
  // Log names sort in time order, so this one lies between the names for the instants before and
  // after Start.
  EXPECT_GE(log.filename().string(), StationLogName(before, 1));
  EXPECT_LE(log.filename().string(), StationLogName(after, 1));
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(server.Send(StampFrame(PassTime) + DataFrame("x")));
  ASSERT_TRUE(WaitUntil([&] { return receiver.Status().Counters.Lines == 1; }));
  EXPECT_EQ(ReadBytes(log), "2026-12-13 09:41:06.118 UTC x\r\n");
}

// The file size limit binds root too: writes beyond it fail as on a full disk.
TEST_F(ReceiverTest, ReportsALogThatStopsTakingLinesAndWhenItTakesThemAgain) {
  LoopbackServer server;
  StartReceiver(Tcp("kiss+tcp", server.Port()));
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(statuses_.WaitForState(ReceiverState::Connected));
  // Sets the file size limit to 0 and ignores SIGXFSZ, so a write fails with EFBIG instead of the
  // signal ending the test process.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  ASSERT_TRUE(server.Send(StampFrame(PassTime) + DataFrame("lost\rlost too")));
  // The limit and handler are put back before any ASSERT, since a failing ASSERT returns at once
  // and would leave them in place. Both lost lines are still counted as received.
  const bool failed = WaitForLines(2);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(failed);
  ASSERT_TRUE(server.Send(StampFrame(PassTime) + DataFrame("kept")));
  ASSERT_TRUE(WaitForLines(3));
  receiver_->Stop();
  // Only the line sent after the limit was lifted is in the log, and the two lost ones count as
  // not written.
  EXPECT_EQ(Log(), "2026-12-13 09:41:06.118 UTC kept\r\n");
  EXPECT_EQ(receiver_->Status().Counters.LinesNotWritten, 2u);
  std::vector<std::optional<IoFailure>> logFailures;
  // Collapses runs of equal LogFailure values: none, then file_too_large on the log path, then
  // none again once a write succeeds.
  for (const ReceiverStatus& status : statuses_.Statuses()) {
    if (logFailures.empty() || status.LogFailure != logFailures.back())
      logFailures.push_back(status.LogFailure);
  }
  ASSERT_EQ(logFailures.size(), 3u);
  EXPECT_EQ(logFailures[1], (IoFailure{LogPath(), std::make_error_code(std::errc::file_too_large)}));
  EXPECT_FALSE(logFailures[2]);
}

// One row of the DescribeStatus table: a test name, an address text, a status and the one line
// expected.
struct DescribeCase {
  const char* Name;
  std::string Address;
  ReceiverStatus Status;
  std::string Text;
};

// gtest prints a parameter through PrintTo, so failures show only the row's name.
void PrintTo(const DescribeCase& row, std::ostream* out) {
  *out << row.Name;
}

class DescribesAStatus : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribesAStatus, InOneLineForTheOperator) {
  EXPECT_EQ(DescribeStatus(AddressOf(GetParam().Address), GetParam().Status), GetParam().Text);
}

// A status in the given state since PassTime, which the texts show to the second as 2026-12-13
// 09:41:06 UTC.
ReceiverStatus StatusOf(ReceiverState state, ReceiverCounters counters = {}) {
  ReceiverStatus status;
  status.State = state;
  status.Since = PassTime;
  status.Counters = counters;
  return status;
}

// A Reconnecting status that waits wait after failure.
ReceiverStatus RetryingAfter(milliseconds wait, SourceFailure failure) {
  ReceiverStatus status = StatusOf(ReceiverState::Reconnecting);
  status.RetryIn = wait;
  status.Failure = std::move(failure);
  return status;
}

// Adds a full-disk failure on /data/station.txt to any status.
ReceiverStatus WithLogFailure(ReceiverStatus status) {
  status.LogFailure = IoFailure{"/data/station.txt", std::make_error_code(std::errc::no_space_on_device)};
  return status;
}

// Taken from the platform's own messages, so the expected texts follow whatever wording the C
// library gives.
const std::string Refused = std::error_code(ECONNREFUSED, std::generic_category()).message();
const std::string Full = std::make_error_code(std::errc::no_space_on_device).message();

// A missing port becomes 8001 for kiss+tcp, serial gets ?baud=9600, and udp with only a port gets
// 127.0.0.1. Zero counts are left out except lines, and a count of one is singular. A 10 ms wait
// reads "1 s". A Reconnecting status shows no counts. A log failure follows a semicolon.
INSTANTIATE_TEST_SUITE_P(
    Statuses, DescribesAStatus,
    ::testing::Values(
        DescribeCase{"Connecting", "kiss+tcp://localhost", StatusOf(ReceiverState::Connecting),
                     "Connecting to kiss+tcp://localhost:8001"},
        DescribeCase{"ConnectedToKiss", "kiss+tcp://[::1]:8100",
                     StatusOf(ReceiverState::Connected, {12, 14, 0, 0, 0, 0}),
                     "Connected to kiss+tcp://[::1]:8100 since 2026-12-13 09:41:06 UTC: 12 frames, 14 lines"},
        DescribeCase{
            "ConnectedToOneFrame", "kiss+serial:/dev/ttyUSB0",
            StatusOf(ReceiverState::Connected, {1, 1, 0, 0, 0, 0}),
            "Connected to kiss+serial:/dev/ttyUSB0?baud=9600 since 2026-12-13 09:41:06 UTC: 1 frame, 1 line"},
        DescribeCase{"ConnectedToText", "udp://7355", StatusOf(ReceiverState::Connected, {0, 3, 0, 0, 0, 0}),
                     "Connected to udp://127.0.0.1:7355 since 2026-12-13 09:41:06 UTC: 3 lines"},
        DescribeCase{
            "WhatWasDropped", "tcp://h:1", StatusOf(ReceiverState::Connected, {0, 9, 1, 2, 3, 4}),
            "Connected to tcp://h:1 since 2026-12-13 09:41:06 UTC: 9 lines, 1 too long dropped, 2 cut by a "
            "disconnect, 3 NUL bytes dropped, 4 not written"},
        DescribeCase{
            "Reconnecting", "kiss+tcp://127.0.0.1:8001",
            RetryingAfter(std::chrono::seconds(5),
                          SourceFailure{"connecting to 127.0.0.1 port 8001",
                                        std::error_code(ECONNREFUSED, std::generic_category())}),
            "Reconnecting to kiss+tcp://127.0.0.1:8001 in 5 s after connecting to 127.0.0.1 port 8001: " +
                Refused},
        DescribeCase{"ReconnectingInPartOfASecond", "tcp://h:1",
                     RetryingAfter(milliseconds(10),
                                   SourceFailure{"h (192.0.2.1 port 1)", ReceiverError::ClosedByPeer}),
                     "Reconnecting to tcp://h:1 in 1 s after h (192.0.2.1 port 1): the other end closed the "
                     "connection"},
        DescribeCase{"Stopped", "udp://7355", StatusOf(ReceiverState::Stopped),
                     "Stopped receiving from udp://127.0.0.1:7355: 0 lines"},
        DescribeCase{
            "StoppedAfterFrames", "kiss+tcp://localhost",
            StatusOf(ReceiverState::Stopped, {3, 4, 0, 1, 0, 0}),
            "Stopped receiving from kiss+tcp://localhost:8001: 3 frames, 4 lines, 1 cut by a disconnect"},
        DescribeCase{
            "LogFailing", "udp://7355",
            WithLogFailure(StatusOf(ReceiverState::Connected, {0, 2, 0, 0, 0, 2})),
            "Connected to udp://127.0.0.1:7355 since 2026-12-13 09:41:06 UTC: 2 lines, 2 not written; the "
            "log cannot be written: /data/station.txt: " +
                Full}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace teska::receiver
