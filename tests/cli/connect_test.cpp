// SPDX-License-Identifier: GPL-3.0-or-later
// teska-decode --connect as the unattended station runs it: a real process against KISS and
// text servers on the loopback address, stopped by signals, its station log, its standard
// error and the archive it feeds, read back with teska-archive.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli_fixture.h"
#include "core/receiver/station_log.h"
#include "support/program_run.h"
#include "support/receiver_test_support.h"

namespace teska::testing {
namespace {

using receiver::testing::Ax25Ui;
using receiver::testing::ClosedPort;
using receiver::testing::DataFrame;
using receiver::testing::LoopbackServer;
using receiver::testing::PassTime;
using receiver::testing::PseudoTerminal;
using receiver::testing::StampFrame;
using receiver::testing::WaitUntil;

// teska-decode started as a process that runs until a signal: what it writes to standard
// error is gathered as it comes.
class RunningDecoder {
 public:
  explicit RunningDecoder(const std::vector<std::string>& arguments, const RunSetting& setting = {}) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    child_ = StartProgram(TESKA_DECODE_PROGRAM, arguments, null, null, err[1], setting);
    ::close(null);
    ::close(err[1]);
    // The reader thread drains the pipe until read returns 0 or fails; 0 comes only once every
    // write end is closed, which is why the parent closes its own copy of err[1] above. Each chunk
    // is appended under lock_, so Err can copy a consistent string while the program is still
    // writing.
    reader_ = std::thread([this, fd = err[0]] {
      char buffer[4096];
      ssize_t got = 0;
      while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        const std::lock_guard hold(lock_);
        err_.append(buffer, static_cast<std::size_t>(got));
      }
      ::close(fd);
    });
  }
  // If the test never collected the program, it is killed and reaped here, so no decoder outlives
  // its test. The reader is joined last, after the child's end has closed the pipe.
  ~RunningDecoder() {
    if (exitCode_ < 0 && child_ > 0) {
      ::kill(child_, SIGKILL);
      (void)Wait();
    }
    // Joinable only when Wait has not joined it already; also false when pipe2 failed and no
    // thread was started.
    if (reader_.joinable()) reader_.join();
  }

  // A copy taken under the lock, so callers may search it while the reader keeps appending.
  std::string Err() const {
    const std::lock_guard hold(lock_);
    return err_;
  }
  // Waits until standard error holds text; false when it did not come within the tests'
  // patience, or the program ended without it.
  bool WaitForErr(const std::string& text) const {
    bool found = false;
    WaitUntil([&] {
      found = Err().find(text) != std::string::npos;
      return found || Ended();
    });
    // Standard error is searched once more after the wait, so text gathered after the last check,
    // such as just before the program ended, still counts.
    return found || Err().find(text) != std::string::npos;
  }
  // Whether the program has ended, leaving it to Wait to collect.
  bool Ended() const {
    // WNOWAIT leaves the child waitable, so a later Wait still reaps it and reads its status. With
    // WNOHANG, an si_pid of 0 means the child has not ended yet.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
  }
  // Sends signal and waits for the end: the exit code, 128 + n after a signal n that killed it.
  int EndWith(int signal) {
    ::kill(child_, signal);
    // Under that convention, SIGTERM (15) gives 143, SIGINT (2) gives 130 and SIGKILL (9) gives
    // 137, the values the tests expect.
    return Wait();
  }
  // Blocks until the program ends and records its code, so the destructor will not kill it.
  // Joining the reader means Err afterwards holds everything the program wrote.
  int Wait() {
    int status = 0;
    ::waitpid(child_, &status, 0);
    exitCode_ = ExitCodeOf(status);
    if (reader_.joinable()) reader_.join();
    return exitCode_;
  }

 private:
  // Stays -1 when the pipe could not be made, and the destructor then sends no signal.
  pid_t child_ = -1;
  // -1 marks a child not yet collected by Wait.
  int exitCode_ = -1;
  // Mutable so the const Err and WaitForErr can lock it.
  mutable std::mutex lock_;
  std::string err_;
  std::thread reader_;
};

ProgramRun RunArchive(const std::vector<std::string>& arguments) {
  return RunProgram(TESKA_ARCHIVE_PROGRAM, arguments);
}

// A KISS-over-TCP address on the IPv4 loopback, the form the program also prints back in its
// messages.
std::string Kiss(std::uint16_t port) {
  return "kiss+tcp://127.0.0.1:" + std::to_string(port);
}

// Waits until the file holds count lines.
bool WaitForLines(const std::string& path, int count) {
  // The existence check lets the wait start before the program has created the log.
  return WaitUntil([&] { return std::filesystem::exists(path) && CountLines(ReadBytes(path)) >= count; });
}

// How often text stands in within.
std::size_t Occurrences(const std::string& within, const std::string& text) {
  std::size_t count = 0;
  // The search restarts one byte past each match, so overlapping matches count: "aa" occurs twice
  // in "aaa".
  for (std::size_t at = within.find(text); at != std::string::npos; at = within.find(text, at + 1)) ++count;
  return count;
}

// The names of the files in folder.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  // Sorted so a comparison does not depend on the order in which the directory lists its entries.
  std::sort(names.begin(), names.end());
  return names;
}

// The texts of a station log's lines, without their reception times; each line must end with CR LF.
std::vector<std::string> LineTexts(const std::string& log) {
  // Width of a formatted reception time plus its following space; this relies on every reception
  // time formatting to the same width as time 0.
  const std::size_t stamp = receiver::FormatReceptionTime(0).size() + 1;
  std::vector<std::string> texts;
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the log ends without CR LF";
      break;
    }
    // For "<time> one\r\n" this keeps "one": it drops the stamp at the front and the CR LF at the
    // end.
    texts.push_back(log.substr(start + stamp, end - start - stamp));
    start = end + 2;
  }
  return texts;
}

// A timestamp frame and the AX.25 UI frame it stamps, whose information is line.
std::string StampedFrame(int n, const std::string& line) {
  // Frame n is stamped PassTime + 1000 n ms, so consecutive frames are one second apart. The line
  // gets a CR as its end.
  return StampFrame(PassTime + 1000 * n) + DataFrame(Ax25Ui(line + "\r"));
}

TEST(Connect, WritesEveryKissFrameToTheStationLogTellsEachChangeAndEndsWith143OnSigterm) {
  TempDir dir;
  LoopbackServer server;
  const std::string log = dir.File("station.txt");
  // No signal has reached the program yet, so its whole standard error is gathered from the start.
  RunningDecoder decoder({"--connect", Kiss(server.Port()), "--log", log});
  ASSERT_TRUE(server.Accept());
  // Escaped bytes, a frame with a port, an unstamped bare payload; sent a byte at a time.
  ASSERT_TRUE(server.SendByteByByte(StampedFrame(0, "DATA " + SystFrameLine(1)) +
                                    StampFrame(PassTime + 1500) + DataFrame("esc \xC0 \xDB end", 1) +
                                    StampedFrame(2, "DATA " + MemsFrameLine(1))));
  // The three lines must be in the file before the signal, so the comparison below checks what was
  // received, not what was still in flight.
  ASSERT_TRUE(WaitForLines(log, 3));
  EXPECT_EQ(decoder.EndWith(SIGTERM), 143) << decoder.Err();
  // The stamps are PassTime, PassTime + 1500 and PassTime + 2000 ms, so the lines are 1.5 s and
  // then 0.5 s apart. The bytes 0xC0 and 0xDB appear raw, as they were in the payload.
  EXPECT_EQ(ReadBytes(log), "2026-12-13 09:41:06.118 UTC DATA " + SystFrameLine(1) +
                                "\r\n"
                                "2026-12-13 09:41:07.618 UTC esc \xC0 \xDB end\r\n"
                                "2026-12-13 09:41:08.118 UTC DATA " +
                                MemsFrameLine(1) + "\r\n");
  const std::string err = decoder.Err();
  const std::string source = Kiss(server.Port());
  // Position 0 means the log's name is the very first thing the program writes.
  EXPECT_EQ(err.find("teska-decode: receiving into " + log + "\n"), 0u) << err;
  EXPECT_EQ(Occurrences(err, "teska-decode: Connecting to " + source + "\n"), 1u) << err;
  EXPECT_EQ(Occurrences(err, "teska-decode: Connected to " + source + " since "), 1u) << err;
  EXPECT_NE(err.find("teska-decode: Stopped receiving from " + source + ": 3 frames, 3 lines\n"),
            std::string::npos)
      << err;
  // "Connecting" is told before "Connected"; both searches are case-sensitive.
  EXPECT_LT(err.find("Connecting"), err.find("Connected"));
}

TEST(Connect, EndsTextLinesWithCrLfStampedWithThisMachinesClockAndEndsWith130OnSigint) {
  TempDir dir;
  LoopbackServer server;
  const std::string log = dir.File("station.txt");
  // A plain text stream: lines carry no stamps of their own and are stamped on arrival.
  RunningDecoder decoder({"--connect", "tcp://127.0.0.1:" + std::to_string(server.Port()), "--log", log});
  ASSERT_TRUE(server.Accept());
  // Taken after the connection but before any byte is sent, so every line's reception time must be
  // at or after it. The string comparison below orders times because the format has a fixed width.
  const std::string before =
      receiver::FormatReceptionTime(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
  // The three line ends are LF, CR LF and a lone CR. The length 4 keeps the NUL inside the string;
  // the program drops it, leaving "nul".
  ASSERT_TRUE(server.Send("DATA " + SystFrameLine(1) + "\nnoise\r\n" + std::string("nu\0l", 4) + "\r"));
  ASSERT_TRUE(WaitForLines(log, 3));
  EXPECT_EQ(decoder.EndWith(SIGINT), 130) << decoder.Err();
  std::istringstream lines(ReadBytes(log));
  std::vector<std::string> texts;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_EQ(line.back(), '\r');
    EXPECT_GE(line.substr(0, before.size()), before);
    // getline already removed the LF, so the text is what lies between the stamp and its space and
    // the final CR.
    texts.push_back(line.substr(before.size() + 1, line.size() - before.size() - 2));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"DATA " + SystFrameLine(1), "noise", "nul"}));
  // Only the NUL byte from the third line is reported dropped.
  EXPECT_NE(decoder.Err().find(": 3 lines, 1 NUL byte dropped\n"), std::string::npos) << decoder.Err();
}

TEST(Connect, TakesEveryLineOfUdpDatagramsOnTheLoopback) {
  TempDir dir;
  const std::uint16_t port = ClosedPort(SOCK_DGRAM);
  const std::string log = dir.File("station.txt");
  RunningDecoder decoder({"--connect", "udp://" + std::to_string(port), "--log", log});
  // UDP has no connection to accept: datagrams sent before the program binds its socket would be
  // lost, so the test waits for the report. The address given only as a port is reported on
  // 127.0.0.1.
  ASSERT_TRUE(decoder.WaitForErr("Connected to udp://127.0.0.1:" + std::to_string(port) + " since "));
  const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  // "noise" has no line end in its datagram and still becomes a line, so the end of a datagram
  // ends its last line.
  for (const std::string& datagram :
       {"DATA " + SystFrameLine(1) + "\r\nnoise", "DATA " + MemsFrameLine(1) + "\n"}) {
    ASSERT_EQ(::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to),
              static_cast<ssize_t>(datagram.size()));
  }
  ::close(sender);
  ASSERT_TRUE(WaitForLines(log, 3));
  EXPECT_EQ(decoder.EndWith(SIGTERM), 143);
  const std::string written = ReadBytes(log);
  EXPECT_EQ(CountLines(written), 3);
  // Only the texts are checked: the datagrams carry no stamps, so the times come from the
  // receiving machine's clock.
  EXPECT_NE(written.find(" UTC DATA " + SystFrameLine(1) + "\r\n"), std::string::npos);
  EXPECT_NE(written.find(" UTC noise\r\n"), std::string::npos);
  EXPECT_NE(written.find(" UTC DATA " + MemsFrameLine(1) + "\r\n"), std::string::npos);
}

// One write per line: a kill loses no line written, and the next run appends after them.
TEST(Connect, AKillLosesNoLineAndTheNextRunAppendsToTheSameLog) {
  TempDir dir;
  LoopbackServer server;
  const std::string log = dir.File("station.txt");
  {
    RunningDecoder decoder({"--connect", Kiss(server.Port()), "--log", log});
    ASSERT_TRUE(server.Accept());
    std::string frames;
    // Frame i is stamped PassTime + 1000 i ms, so the 200 lines follow one second apart from
    // PassTime + 1 s.
    for (int i = 1; i <= 200; ++i) frames += StampedFrame(i, "DATA " + SystFrameLine(i));
    ASSERT_TRUE(server.Send(frames));
    ASSERT_TRUE(WaitForLines(log, 200));
    // SIGKILL cannot be caught, so any line counted before it must already have been written to
    // the file.
    EXPECT_EQ(decoder.EndWith(SIGKILL), 128 + SIGKILL);
  }
  // The killed program's connection is gone; restarting the server lets the second run connect
  // afresh.
  server.Kill();
  server.Restart();
  // Same log path: the second run must add to the file, not replace it.
  RunningDecoder again({"--connect", Kiss(server.Port()), "--log", log});
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(server.Send(StampedFrame(201, "after")));
  ASSERT_TRUE(WaitForLines(log, 201));
  EXPECT_EQ(again.EndWith(SIGTERM), 143);
  const std::string written = ReadBytes(log);
  EXPECT_EQ(CountLines(written), 201);
  // 35 is the length of the expected last line, so this checks the file ends with exactly that
  // line, stamped PassTime + 201 s.
  EXPECT_EQ(written.substr(written.size() - 35), "2026-12-13 09:44:27.118 UTC after\r\n");
  // Offset 0 shows the first run's first line is still at the start, so the log was neither
  // truncated nor rewritten.
  EXPECT_EQ(written.find("2026-12-13 09:41:07.118 UTC DATA " + SystFrameLine(1) + "\r\n"), 0u);
}

TEST(Connect, WritesANewLogForEachRunInThePerUserDataFolder) {
  TempDir dir;
  LoopbackServer server;
  RunSetting setting;
  // With no --log, the program puts the log under this data folder.
  setting.Environment = {"XDG_DATA_HOME=" + dir.File("data")};
  const std::filesystem::path folder = dir.File("data/teska/teska-decoder");
  for (int run = 1; run <= 2; ++run) {
    RunningDecoder decoder({"--connect", Kiss(server.Port())}, setting);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.Send(StampedFrame(run, "run " + std::to_string(run))));
    // The lines are summed over every file in the folder, so run 2 waits for two lines in total,
    // one in each run's file. The error_code overload keeps a folder that does not exist yet from
    // throwing.
    ASSERT_TRUE(WaitUntil([&] {
      std::error_code error;
      std::size_t lines = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        lines += static_cast<std::size_t>(CountLines(ReadBytes(entry.path())));
      return lines == static_cast<std::size_t>(run);
    }));
    EXPECT_EQ(decoder.EndWith(SIGTERM), 143);
    EXPECT_NE(decoder.Err().find("teska-decode: receiving into " + folder.string() + "/"), std::string::npos)
        << decoder.Err();
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  // Two files for two runs: the second run did not reuse the first one's log.
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    // Named by the connection's start in UTC: 2026-12-13_09-41-06Z.txt, or -2 before .txt.
    EXPECT_EQ(name.substr(10, 1), "_") << name;
    EXPECT_EQ(name.substr(19, 1), "Z") << name;
  }
}

TEST(Connect, ReconnectsToAServerKilledAndRestartedAndNamesWhatFailed) {
  TempDir dir;
  LoopbackServer server;
  const std::string log = dir.File("station.txt");
  RunningDecoder decoder({"--connect", Kiss(server.Port()), "--log", log});
  ASSERT_TRUE(server.Accept());
  // A whole frame, then half of one when the server dies.
  ASSERT_TRUE(server.Send(StampedFrame(0, "whole") + "\xC0" + std::string(1, '\0') + "SYST hal"));
  ASSERT_TRUE(WaitForLines(log, 1));
  server.Kill();
  const std::string source = Kiss(server.Port());
  const std::string refused = std::error_code(ECONNREFUSED, std::generic_category()).message();
  // The first wait is 1 s and names the closed connection; the next attempt finds nothing
  // listening, so the second wait is 2 s and names the refusal.
  ASSERT_TRUE(decoder.WaitForErr("Reconnecting to " + source + " in 1 s after 127.0.0.1 port " +
                                 std::to_string(server.Port()) + ": the other end closed the connection\n"))
      << decoder.Err();
  ASSERT_TRUE(decoder.WaitForErr("Reconnecting to " + source + " in 2 s after connecting to 127.0.0.1 port " +
                                 std::to_string(server.Port()) + ": " + refused + "\n"))
      << decoder.Err();
  server.Restart();
  ASSERT_TRUE(server.Listening());
  ASSERT_TRUE(server.Accept());
  // The bytes "f 1" before the frame end yield no logged line; only "next" follows "whole".
  ASSERT_TRUE(server.Send(std::string("f 1\xC0") + StampedFrame(1, "next")));
  ASSERT_TRUE(WaitForLines(log, 2));
  EXPECT_EQ(decoder.EndWith(SIGTERM), 143);
  EXPECT_EQ(ReadBytes(log), "2026-12-13 09:41:06.118 UTC whole\r\n2026-12-13 09:41:07.118 UTC next\r\n");
  // The cut frame is counted apart; it is not among the two frames and lines.
  EXPECT_NE(decoder.Err().find("2 frames, 2 lines, 1 cut by a disconnect\n"), std::string::npos)
      << decoder.Err();
}

TEST(Connect, RetriesAnAddressThatRefusesOnTheScheduleAndNamesIt) {
  const std::uint16_t port = ClosedPort(SOCK_STREAM);
  TempDir dir;
  RunningDecoder decoder(
      {"--connect", "tcp://127.0.0.1:" + std::to_string(port), "--log", dir.File("s.txt")});
  const std::string refused = std::error_code(ECONNREFUSED, std::generic_category()).message();
  const std::string after = " after connecting to 127.0.0.1 port " + std::to_string(port) + ": " + refused;
  // The wait grows 1 s, 2 s, 5 s; the 5 s report means three attempts have failed by now.
  ASSERT_TRUE(decoder.WaitForErr("in 5 s" + after + "\n")) << decoder.Err();
  EXPECT_EQ(decoder.EndWith(SIGTERM), 143);
  const std::string err = decoder.Err();
  const std::string source = "tcp://127.0.0.1:" + std::to_string(port);
  // Each attempt and each wait told once, in the order they came.
  std::size_t at = 0;
  for (const char* wait : {"1 s", "2 s", "5 s"}) {
    const std::string attempt = "teska-decode: Connecting to " + source + "\n";
    const std::string retry = "teska-decode: Reconnecting to " + source + " in " + wait + after + "\n";
    EXPECT_EQ(Occurrences(err, retry), 1u) << err;
    // The search resumes from the last match, so each attempt must follow the previous wait and
    // precede its own.
    at = err.find(attempt, at);
    ASSERT_NE(at, std::string::npos) << err;
    at = err.find(retry, at);
    ASSERT_NE(at, std::string::npos) << err;
  }
  // "Reconnecting" holds "econnecting" in lower case, so only the three attempts match this
  // case-sensitive count.
  EXPECT_EQ(Occurrences(err, "Connecting to " + source), 3u) << err;
}

TEST(Connect, ReceivesFromASerialTncThroughTheTerminalDeviceItNames) {
  TempDir dir;
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.Device().empty());
  const std::string log = dir.File("station.txt");
  const std::string source = "kiss+serial:" + terminal.Device() + "?baud=19200";
  RunningDecoder decoder({"--connect", source, "--log", log});
  // Written only once the port is raw: a terminal in its usual mode would change the bytes.
  ASSERT_TRUE(decoder.WaitForErr("Connected to " + source + " since ")) << decoder.Err();
  // The control bytes reach the log unchanged only if the program set the terminal to raw mode;
  // the second frame is stamped PassTime + 1500 ms.
  ASSERT_TRUE(terminal.WriteByteByByte(StampedFrame(0, "DATA " + SystFrameLine(1)) +
                                       StampFrame(PassTime + 1500) + DataFrame("ctl \x03\x04\x11\x7F\x1A")));
  ASSERT_TRUE(WaitForLines(log, 2));
  // Closing the terminal's other side makes the device hang up, and the program schedules its
  // first retry.
  terminal.Close();
  ASSERT_TRUE(decoder.WaitForErr("Reconnecting to " + source + " in 1 s after " + terminal.Device() +
                                 ": the device hung up\n"))
      << decoder.Err();
  EXPECT_EQ(decoder.EndWith(SIGTERM), 143) << decoder.Err();
  EXPECT_EQ(ReadBytes(log), "2026-12-13 09:41:06.118 UTC DATA " + SystFrameLine(1) +
                                "\r\n"
                                "2026-12-13 09:41:07.618 UTC ctl \x03\x04\x11\x7F\x1A\r\n");
}

TEST(Connect, TakesDatagramsOnTheIpv6LoopbackWhenItIsNamed) {
  // Binding port 0 on ::1 lets the system pick a free port; getsockname reads it back into local,
  // which later also serves as the destination.
  Descriptor probe(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 local{};
  local.sin6_family = AF_INET6;
  local.sin6_addr = in6addr_loopback;
  socklen_t length = sizeof local;
  if (!probe.Valid() || ::bind(probe.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    GTEST_SKIP() << "this machine has no IPv6 loopback address";
  }
  const std::uint16_t port = ntohs(local.sin6_port);
  // Closing the probe frees the port, so the program can bind the one just learned.
  probe = Descriptor();  // the port is free again for the program
  TempDir dir;
  const std::string log = dir.File("station.txt");
  const std::string source = "udp://[::1]:" + std::to_string(port);
  RunningDecoder decoder({"--connect", source, "--log", log});
  ASSERT_TRUE(decoder.WaitForErr("Connected to " + source + " since ")) << decoder.Err();
  const Descriptor sender(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  // A lone CR, a CR LF and the datagram's end each end a line, giving three lines.
  const std::string datagram = "one\rtwo\r\nthree";
  ASSERT_EQ(::sendto(sender.Get(), datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr*>(&local), sizeof local),
            static_cast<ssize_t>(datagram.size()));
  ASSERT_TRUE(WaitForLines(log, 3));
  EXPECT_EQ(decoder.EndWith(SIGTERM), 143);
  EXPECT_EQ(LineTexts(ReadBytes(log)), (std::vector<std::string>{"one", "two", "three"}));
}

// Garbage from a peer is a log's noise: lines that are not frames, nothing that stops the
// frames after it, and a log every reader takes. No report or export is written by the run.
TEST(Connect, BinaryGarbageBecomesLinesThatAreNotFramesAndTheRunWritesTheLogAlone) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("log"));
  std::filesystem::create_directories(dir.File("started-in"));
  LoopbackServer server;
  const std::string log = dir.File("log/station.txt");
  RunSetting setting;
  // A separate working folder: any file the program wrote relative to it would show up in the
  // check below.
  setting.WorkingFolder = dir.File("started-in");
  RunningDecoder decoder({"--connect", "tcp://127.0.0.1:" + std::to_string(server.Port()), "--log", log},
                         setting);
  ASSERT_TRUE(server.Accept());
  std::string garbage;
  // A linear congruential step seeded with a fixed state, so every run sends the same 4096 bytes;
  // each byte is the state's top 8 bits.
  std::uint32_t state = 12345;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1103515245u + 12345u;
    garbage += static_cast<char>(state >> 24);
  }
  ASSERT_TRUE(server.Send(garbage + "\r\nDATA " + SystFrameLine(1) + "\r\n" + garbage + "\nDATA " +
                          MemsFrameLine(1) + "\n"));
  // The MEMS line comes after the second block of garbage, so its arrival shows the garbage
  // stopped nothing behind it.
  ASSERT_TRUE(WaitUntil(
      [&] { return ReadBytes(log).find("DATA " + MemsFrameLine(1) + "\r\n") != std::string::npos; }));
  EXPECT_EQ(decoder.EndWith(SIGTERM), 143) << decoder.Err();
  const std::string written = ReadBytes(log);
  EXPECT_EQ(written.find('\0'), std::string::npos);
  // The garbage is sent twice, so twice its NUL count must be reported dropped. The assertion
  // below keeps the test from passing without any NUL.
  const std::size_t nuls = static_cast<std::size_t>(std::count(garbage.begin(), garbage.end(), '\0'));
  ASSERT_GT(nuls, 0u);
  EXPECT_NE(decoder.Err().find(std::to_string(2 * nuls) + " NUL bytes dropped\n"), std::string::npos)
      << decoder.Err();
  EXPECT_EQ(FilesIn(dir.File("log")), std::vector<std::string>{"station.txt"});
  EXPECT_TRUE(FilesIn(dir.File("started-in")).empty());

  // The log written from garbage is decoded as a file: the run succeeds and still finds the one
  // SYST and one MEMS frame.
  const ProgramRun decoded = RunProgram(TESKA_DECODE_PROGRAM, {"--json", log});
  ASSERT_EQ(decoded.ExitCode, 0) << decoded.Err;
  const nlohmann::json object = nlohmann::json::parse(decoded.Out);
  EXPECT_EQ(object["syst_frames"], 1);
  EXPECT_EQ(object["mems_frames"], 1);
}

// The frames of the archive's export of one kind, without its header.
std::vector<std::string> ExportedRows(const std::string& archive, const std::string& kind) {
  // A failed export leaves Out empty, which yields no rows.
  const ProgramRun run = RunArchive({"export", archive, "--kind", kind});
  std::vector<std::string> rows;
  std::istringstream lines(run.Out);
  std::string line;
  // The first line is the header and is skipped.
  std::getline(lines, line);
  while (std::getline(lines, line)) rows.push_back(line);
  return rows;
}

TEST(Connect, AddsWhatArrivedToTheArchiveWhileRunningAndTheRestAtTheEnd) {
  TempDir dir;
  LoopbackServer server;
  const std::string log = dir.File("station.txt");
  const std::string archive = dir.File("mission.teska");
  RunningDecoder decoder(
      {"--connect", Kiss(server.Port()), "--log", log, "--archive", archive, "--station", "vorlan-2"});
  ASSERT_TRUE(server.Accept());
  // Once the connection was told, nothing else wakes the program: the lines must.
  ASSERT_TRUE(decoder.WaitForErr("Connected to " + Kiss(server.Port())));
  std::string frames;
  for (int i = 1; i <= 3; ++i) frames += StampedFrame(i, "DATA " + SystFrameLine(i));
  ASSERT_TRUE(server.Send(frames));
  // Within the import interval, while the program runs on.
  ASSERT_TRUE(WaitUntil([&] { return ExportedRows(archive, "syst").size() == 3; })) << decoder.Err();
  ASSERT_TRUE(
      server.Send(StampedFrame(4, "DATA " + MemsFrameLine(1)) + StampedFrame(5, "DATA " + MemsFrameLine(2))));
  ASSERT_TRUE(WaitForLines(log, 5));
  EXPECT_EQ(decoder.EndWith(SIGTERM), 143) << decoder.Err();
  // The two MEMS frames arrived after that import; here they are in the archive after the SIGTERM.
  EXPECT_EQ(ExportedRows(archive, "mems").size(), 2u);
  const ProgramRun logs = RunArchive({"logs", archive, "--json"});
  const nlohmann::json listed = nlohmann::json::parse(logs.Out);
  EXPECT_EQ(listed["station"], "vorlan-2");
  EXPECT_EQ(listed["log"], log);
  EXPECT_EQ(listed["syst_frames"], 3);
  EXPECT_EQ(listed["mems_frames"], 2);
  // The first reception is frame 1's stamp, PassTime + 1000 ms.
  EXPECT_EQ(listed["first_reception"], "2026-12-13T09:41:07.118Z");
  EXPECT_NE(decoder.Err().find("teska-decode: " + log + ": 5 frames added to mission.teska, 5 new\n"),
            std::string::npos)
      << decoder.Err();
}

TEST(Connect, RefusesToWriteTheStationLogIntoTheArchive) {
  TempDir dir;
  const std::string archive = dir.File("mission.teska");
  // An archive is created first, so the later check tests a real archive left as it was.
  ASSERT_EQ(RunArchive({"add", archive, "-"}).ExitCode, 0);
  RunningDecoder decoder({"--connect", "udp://" + std::to_string(ClosedPort(SOCK_DGRAM)), "--log", archive,
                          "--archive", archive});
  // Using the archive as the log path is refused before any receiving, so the program ends on its
  // own and Wait returns.
  EXPECT_EQ(decoder.Wait(), 1);
  EXPECT_NE(decoder.Err().find("is a file of the archive"), std::string::npos) << decoder.Err();
  const ProgramRun check = RunArchive({"check", archive});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
}

// A file size limit reached is a full disk: the lines past it are counted and told, the
// program goes on receiving, and the log holds whole lines only.
TEST(Connect, AFileSizeLimitIsToldAndCountedAndEndsNothing) {
  TempDir dir;
  LoopbackServer server;
  const std::string log = dir.File("station.txt");
  const std::string first = "2026-12-13 09:41:06.118 UTC one\r\n";
  RunSetting setting;
  // Exactly one stamped line fits under the limit, so any later write goes past it.
  setting.FileSizeLimit = first.size();
  // The run leaves the file size signal alone; the 143 exit below shows the program was still
  // running when SIGTERM came.
  setting.IgnoreFileSizeSignal = false;
  RunningDecoder decoder({"--connect", Kiss(server.Port()), "--log", log}, setting);
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(server.Send(StampFrame(PassTime) + DataFrame("one")));
  ASSERT_TRUE(WaitForLines(log, 1));
  ASSERT_TRUE(
      server.Send(StampFrame(PassTime) + DataFrame("two") + StampFrame(PassTime) + DataFrame("three")));
  const std::string tooLarge = std::make_error_code(std::errc::file_too_large).message();
  // The failed write is told as the lines come in, not only at the end.
  ASSERT_TRUE(decoder.WaitForErr("; the log cannot be written: " + log + ": " + tooLarge + "\n"))
      << decoder.Err();
  EXPECT_EQ(decoder.EndWith(SIGTERM), 143) << decoder.Err();
  // The file holds only the first line: no part of "two" or "three" was left in it.
  EXPECT_EQ(ReadBytes(log), first);
  // "two" and "three" are counted as received and as lines, yet not written.
  EXPECT_NE(decoder.Err().find(": 3 frames, 3 lines, 2 not written"), std::string::npos) << decoder.Err();
}

TEST(Connect, EndsWithOneWhenTheStationLogCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("folder"));
  // A directory as the log path cannot be opened as a file, so the program ends on its own with 1.
  RunningDecoder decoder(
      {"--connect", "udp://" + std::to_string(ClosedPort(SOCK_DGRAM)), "--log", dir.File("folder")});
  EXPECT_EQ(decoder.Wait(), 1);
  EXPECT_NE(decoder.Err().find("teska-decode: cannot write the station log: " + dir.File("folder") + ": "),
            std::string::npos)
      << decoder.Err();
}

TEST(DecodeWithStation, FilesAnArchivedLogUnderTheStationNamed) {
  TempDir dir;
  // A log with two SYST frames, so the archive lists 2 under the station given with --station.
  WriteBytes(dir.File("a.txt"), ReceiverLog(2, 1));
  const std::string archive = dir.File("mission.teska");
  const ProgramRun run =
      RunProgram(TESKA_DECODE_PROGRAM, {"--archive", archive, "--station", "vorlan-2", dir.File("a.txt")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const nlohmann::json listed = nlohmann::json::parse(RunArchive({"logs", archive, "--json"}).Out);
  EXPECT_EQ(listed["station"], "vorlan-2");
  EXPECT_EQ(listed["syst_frames"], 2);
}

}  // namespace
}  // namespace teska::testing
