// SPDX-License-Identifier: GPL-3.0-or-later
// The serial TNC case, through a pseudo-terminal pair: the receiver opens the terminal's
// device as it would a USB adapter's, and the test writes what a TNC sends to the other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "core/receiver/receiver.h"
#include "core/receiver/serial_port.h"
#include "support/receiver_test_support.h"
#include "support/test_support.h"

namespace teska::receiver {
namespace {

using ::teska::testing::ReadBytes;
using ::teska::testing::TempDir;
using namespace testing;

// Checks the port is raw at 19200: no canonical input, echo or signals; no CR translation,
// XON/XOFF or stripping; eight bits without parity; and a non-blocking descriptor.
TEST(SerialPort, IsSetRawAtTheBaudGiven) {
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.Device().empty());
  const OpenedSource opened = OpenSerialPort(terminal.Device(), 19200);
  ASSERT_FALSE(opened.Failure) << opened.Failure->Message();
  termios settings{};
  ASSERT_EQ(::tcgetattr(opened.File.Get(), &settings), 0);
  EXPECT_EQ(::cfgetispeed(&settings), B19200);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(settings.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & PARENB, 0u);
  EXPECT_NE(::fcntl(opened.File.Get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(SerialPort, NamesADeviceThatIsNotThere) {
  const OpenedSource opened = OpenSerialPort("/dev/teska-no-such-tnc", 9600);
  ASSERT_TRUE(opened.Failure);
  EXPECT_EQ(opened.Failure->What, "opening /dev/teska-no-such-tnc");
  // The failure names the device it tried to open and keeps the errno, here ENOENT.
  EXPECT_EQ(opened.Failure->Code, std::errc::no_such_file_or_directory);
}

TEST(SerialPort, RefusesAFileThatIsNoTerminal) {
  TempDir dir;
  ::teska::testing::WriteBytes(dir.File("tnc"), "");
  // A regular file is refused with ENOTTY, the error terminal calls give on something that is not
  // a terminal.
  const OpenedSource opened = OpenSerialPort(dir.File("tnc"), 9600);
  ASSERT_TRUE(opened.Failure);
  EXPECT_EQ(opened.Failure->Code, std::errc::inappropriate_io_control_operation);
}

TEST(SerialReceiver, WritesWhatTheTncSendsAndNamesItsHangUp) {
  TempDir dir;
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.Device().empty());
  StatusRecorder statuses;
  const std::string address = "kiss+serial:" + terminal.Device() + "?baud=9600";
  Receiver receiver({ReadReceiverAddress(address).Address.value(), dir.File("station.txt"), "",
                     ShortSchedule(), statuses.Callback()});
  ASSERT_FALSE(receiver.Start());
  ASSERT_TRUE(statuses.WaitForState(ReceiverState::Connected));
  // Bytes a terminal in its usual mode would change: CR, DEL, ^C, ^S, ^D and the escapes.
  const std::string payload = std::string("DATA SYST 52380\r\x7F\x03\x13\x04", 20);
  ASSERT_TRUE(terminal.WriteByteByByte(StampFrame(PassTime) + DataFrame(Ax25Ui(payload))));
  ASSERT_TRUE(WaitUntil([&] { return receiver.Status().Counters.Lines == 2; }));
  EXPECT_EQ(
      ReadBytes(dir.File("station.txt")),
      "2026-12-13 09:41:06.118 UTC DATA SYST 52380\r\n2026-12-13 09:41:06.118 UTC \x7F\x03\x13\x04\r\n");
  // Closing the test's end hangs up the device. The receiver reports DeviceHungUp and goes on to
  // reconnect, and Stop still ends in Stopped.
  terminal.Close();
  ASSERT_TRUE(statuses.WaitFor([](const auto& all) {
    return std::any_of(all.begin(), all.end(), [](const ReceiverStatus& s) {
      return s.Failure && s.Failure->Code == ReceiverError::DeviceHungUp;
    });
  }));
  ASSERT_TRUE(statuses.WaitForState(ReceiverState::Reconnecting, 2));
  receiver.Stop();
  const auto all = statuses.Statuses();
  EXPECT_EQ(all.back().State, ReceiverState::Stopped);
}

}  // namespace
}  // namespace teska::receiver
