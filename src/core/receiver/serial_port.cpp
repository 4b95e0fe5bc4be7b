// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/serial_port.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace teska::receiver {
namespace {

struct Speed {
  unsigned Baud;
  speed_t Value;
};

// Listed lowest first, and OfferedBaudRates passes that order on through Bauds; SerialSpeed
// refuses any rate missing here, so adding a speed means adding a row and raising the size from
// 12.
constexpr std::array<Speed, 12> Speeds{{{1200, B1200},
                                        {2400, B2400},
                                        {4800, B4800},
                                        {9600, B9600},
                                        {19200, B19200},
                                        {38400, B38400},
                                        {57600, B57600},
                                        {115200, B115200},
                                        {230400, B230400},
                                        {460800, B460800},
                                        {500000, B500000},
                                        {921600, B921600}}};

// Computed at compile time from Speeds, in the same order, so the rates can be handed out as a
// span of plain unsigned values that stays valid for the whole program.
constexpr std::array<unsigned, Speeds.size()> Bauds = [] {
  std::array<unsigned, Speeds.size()> bauds{};
  for (std::size_t i = 0; i < Speeds.size(); ++i) bauds[i] = Speeds[i].Baud;
  return bauds;
}();

// Raw: every byte as the TNC sent it, 8 data bits, no parity, one stop bit, no flow
// control, and a read returns whatever has arrived.
bool SetRaw(int fd, speed_t speed) {
  // Starts from the port's current settings, so cfmakeraw and the lines below change only the
  // fields they name.
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return false;
  ::cfmakeraw(&settings);
  // CLOCAL ignores the modem control lines, so a TNC that never raises carrier detect still
  // delivers; CREAD enables the receiver.
  settings.c_cflag |= CLOCAL | CREAD;
  // Clearing CSTOPB leaves one stop bit, and clearing CRTSCTS turns hardware flow control off.
  settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // VMIN 1 with VTIME 0: a read that waits returns as soon as one byte is there, with no timer
  // between bytes.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  // Input and output are set to the same rate.
  if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0) return false;
  return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

std::span<const unsigned> OfferedBaudRates() {
  return Bauds;
}

// A linear search over twelve rows: 9600 finds B9600, while 9601 gives nullopt.
std::optional<speed_t> SerialSpeed(unsigned baud) {
  const auto found =
      std::find_if(Speeds.begin(), Speeds.end(), [baud](const Speed& s) { return s.Baud == baud; });
  if (found == Speeds.end()) return std::nullopt;
  return found->Value;
}

OpenedSource OpenSerialPort(const std::string& device, unsigned baud) {
  OpenedSource opened;
  opened.Peer = device;
  const auto speed = SerialSpeed(baud);
  // A rate not in Speeds is refused as EINVAL before the device is touched, worded like a failed
  // termios call.
  if (!speed) {
    opened.Failure =
        SourceFailureFromErrno("setting " + device + " to " + std::to_string(baud) + " baud", EINVAL);
    return opened;
  }
  // O_NONBLOCK: a port waiting for a carrier would otherwise hold the open for ever.
  Descriptor fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) {
    const int error = errno;
    opened.Failure = SourceFailureFromErrno("opening " + device, error);
    return opened;
  }
  // A path that opens but is no terminal, such as a regular file, is refused with ENOTTY.
  if (!::isatty(fd.Get())) {
    opened.Failure = SourceFailureFromErrno("opening " + device, ENOTTY);
    return opened;
  }
  if (!SetRaw(fd.Get(), *speed)) {
    const int error = errno;
    opened.Failure =
        SourceFailureFromErrno("setting " + device + " to " + std::to_string(baud) + " baud", error);
    return opened;
  }
  // Only a fully configured descriptor reaches File; on every failure File stays empty while Peer
  // already names the device.
  opened.File = std::move(fd);
  return opened;
}

}  // namespace teska::receiver
