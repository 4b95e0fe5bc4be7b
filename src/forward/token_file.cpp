// SPDX-License-Identifier: GPL-3.0-or-later
#include "forward/token_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace teska::forward {
namespace {

// This is both the read buffer's size and the longest first line accepted.
constexpr std::size_t kMostRead = 4096;

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
  throw TokenFileError("The token file \"" + path + "\" " + why);
}

// The descriptor is closed on every way out of ReadTokenFile, including the throws from Fail. It
// cannot be copied, so it is closed once.
class FileCloser {
 public:
  explicit FileCloser(int descriptor) : descriptor_(descriptor) {}
  ~FileCloser() { ::close(descriptor_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int descriptor_;
};

std::string ReadAtMost(int descriptor, const std::string& path, std::size_t limit) {
  std::string text;
  std::array<char, kMostRead> buffer{};
  while (text.size() < limit) {
    // Each read asks for no more than the room left under limit, so text never grows past limit.
    const ssize_t got = ::read(descriptor, buffer.data(), std::min(buffer.size(), limit - text.size()));
    // A read cut short by a signal is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(path, std::string("cannot be read: ") + std::strerror(errno));
    if (got == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

std::string ReadTokenFile(const std::string& path) {
  // Not blocking on open: a FIFO or a device in the token's place is refused, not waited on.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) Fail(path, std::string("cannot be opened: ") + std::strerror(errno));
  const FileCloser closer(descriptor);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) Fail(path, std::string("cannot be read: ") + std::strerror(errno));
  // Anything but a regular file is refused before a byte is read.
  if (!S_ISREG(status.st_mode)) Fail(path, "is not a regular file.");

  // One byte past kMostRead tells a first line of exactly 4096 bytes, which is accepted, from a
  // longer one, which is refused.
  const std::string text = ReadAtMost(descriptor, path, kMostRead + 1);
  const std::size_t lineEnd = text.find('\n');
  if (lineEnd == std::string::npos && text.size() > kMostRead)
    Fail(path, "has a first line longer than 4 KiB.");
  // With no line end, npos takes the whole text as the line.
  std::string line = text.substr(0, lineEnd);
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) Fail(path, "holds no token on its first line.");
  // Blanks, tabs and a CR left by a CRLF line end are trimmed from both ends; first shows at least
  // one other character remains.
  line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
  for (const char c : line) {
    // The token goes into a request header, where a control character would end or split it.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) Fail(path, "holds a control character in its token.");
  }
  return line;
}

}  // namespace teska::forward
