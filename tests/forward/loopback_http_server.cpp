// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace teska::testing {
namespace {

// Throws with errno as it stands at the throw, so each caller must call this straight after the
// system call that failed, before anything else can change errno.
[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Casts each byte to unsigned char before std::tolower, since passing a negative char (a byte
// above 127) to tolower is undefined.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Loops because send may take only part of the bytes; EINTR is retried, and any other error or a
// zero write gives false. MSG_NOSIGNAL turns a peer that has closed into an EPIPE error instead of
// a SIGPIPE that would end the test process.
bool SendAll(int socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t wrote = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Splits the request line at its first two spaces, so "POST /api/telemetry/ HTTP/1.1" gives Method
// "POST" and Path "/api/telemetry/". Each later line is split at its first colon, with leading
// spaces cut from the value. Names are lower-cased, a repeated name keeps its last value, and
// lines without a colon are skipped.
RecordedRequest ParseHead(const std::string& head) {
  RecordedRequest request;
  std::size_t lineEnd = head.find("\r\n");
  const std::string first = head.substr(0, lineEnd);
  const std::size_t space = first.find(' ');
  request.Method = first.substr(0, space);
  request.Path = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
  // Stops when no CRLF is left or the last CRLF ends the text, so the head passed in must end with
  // the CRLF of its last header line.
  while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::size_t value = line.find_first_not_of(' ', colon + 1);
    request.Headers[Lower(line.substr(0, colon))] = value == std::string::npos ? "" : line.substr(value);
  }
  return request;
}

}  // namespace

// Content-Length comes from body.size(), and the blank line is added straight after extraHeaders,
// so each extra header must end with its own CRLF. Reply(503, "Busy") gives "HTTP/1.1 503
// Busy\r\nContent-Length: 0\r\nConnection: close\r\n\r\n".
ScriptedReply Reply(int status, const std::string& reason, const std::string& body,
                    const std::string& extraHeaders) {
  ScriptedReply reply;
  reply.Raw = "HTTP/1.1 " + std::to_string(status) + " " + reason +
              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
              extraHeaders + "\r\n" + body;
  return reply;
}

LoopbackHttpServer::LoopbackHttpServer(ScriptedReply reply) : reply_(std::move(reply)) {
  // The pipe exists before the thread starts, so the destructor always has a write end to signal
  // through.
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) Fail("pipe");
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname then reads the one it chose.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("bind");
  if (::listen(listener_, 8) != 0) Fail("listen");
  socklen_t length = sizeof address;
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) Fail("getsockname");
  port_ = ntohs(address.sin_port);
  // The thread starts last, so Serve sees the listener, the port and the pipe already set.
  thread_ = std::thread([this] { Serve(); });
}

// The stop byte is never read, so the pipe stays readable and every later WaitReadable returns
// false. This includes waits inside ReadRequest and HoldUntilClosed, which lets join return. File
// descriptors are closed only after join, so the thread never polls a closed descriptor.
LoopbackHttpServer::~LoopbackHttpServer() {
  const char stop = 's';
  (void)!::write(stopPipe_[1], &stop, 1);
  thread_.join();
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
  // The server thread appends under the same mutex, so a copy is returned rather than a reference.
  const std::lock_guard lock(mutex_);
  return requests_;
}

// Waits for the client's bytes or the server's end; false when the server is to stop.
bool LoopbackHttpServer::WaitReadable(int client) const {
  pollfd watched[2] = {{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
  // Waits with no timeout; a poll error other than EINTR counts as a stop.
  while (::poll(watched, 2, -1) < 0) {
    if (errno != EINTR) return false;
  }
  // A pending stop wins even when the client is readable too.
  return (watched[1].revents & POLLIN) == 0;
}

void LoopbackHttpServer::Serve() {
  for (;;) {
    if (!WaitReadable(listener_)) return;
    // Only one connection is handled at a time; the next is accepted after this one is answered
    // and closed, and a failed accept just waits again.
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Answer(client);
    ::close(client);
  }
}

// Collects bytes until the head and Content-Length bytes of body have arrived. A head ending at
// 100 with Content-Length 20 needs 124 bytes. A request is recorded only when complete; a stop, a
// close or a receive error returns false with nothing recorded.
bool LoopbackHttpServer::ReadRequest(int client) {
  std::string bytes;
  char buffer[4096];
  std::size_t headEnd = std::string::npos;
  std::size_t wanted = 0;
  for (;;) {
    // Checked before waiting, so a request that arrived whole in one recv is not held up waiting
    // for more.
    if (headEnd != std::string::npos && bytes.size() >= headEnd + 4 + wanted) break;
    if (!WaitReadable(client)) return false;
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
      // headEnd + 2 keeps the CRLF of the last header line, which ParseHead needs to see that
      // line.
      const RecordedRequest head = ParseHead(bytes.substr(0, headEnd + 2));
      const auto length = head.Headers.find("content-length");
      wanted = length == head.Headers.end() ? 0 : std::stoul(length->second);
    }
  }
  RecordedRequest request = ParseHead(bytes.substr(0, headEnd + 2));
  // Bytes past Content-Length are not kept.
  request.Body = bytes.substr(headEnd + 4, wanted);
  const std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
  return true;
}

void LoopbackHttpServer::Answer(int client) {
  using Kind = ScriptedReply::Kind;
  // This kind answers before any request is read, so nothing is recorded in Requests.
  if (reply_.What == Kind::RawOnFirstBytes) {
    if (WaitReadable(client)) SendAll(client, reply_.Raw);
    return;
  }
  if (!ReadRequest(client)) return;
  switch (reply_.What) {
    case Kind::Answer:
      SendAll(client, reply_.Raw);
      return;
    case Kind::DropConnection:
      return;
    case Kind::HoldUntilClosed: {
      // The client's close (after its time limit) makes the socket readable with no bytes.
      char byte = 0;
      // Drains whatever the client sends until recv returns 0 (the client closed) or fails, or the
      // stop byte arrives.
      while (WaitReadable(client) && ::recv(client, &byte, 1, 0) > 0) {
      }
      return;
    }
    case Kind::EndlessBody: {
      // Only the head is sent here; the claimed body follows as 64 KiB chunks of 'x' until the
      // count is reached or a send fails.
      if (!SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply_.EndlessBytes) +
                               "\r\nConnection: close\r\n\r\n"))
        return;
      const std::string chunk(64 * 1024, 'x');
      for (std::size_t written = 0; written < reply_.EndlessBytes && SendAll(client, chunk);)
        written += chunk.size();
      return;
    }
    // Handled before the request is read; listed so the switch names every Kind.
    case Kind::RawOnFirstBytes:
      return;
  }
}

}  // namespace teska::testing
