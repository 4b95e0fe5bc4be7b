// SPDX-License-Identifier: GPL-3.0-or-later
// A small HTTP/1.1 server on 127.0.0.1 for the forwarding tests: it listens on a port the system
// picks, answers each connection by a scripted reply in its own thread and keeps every request
// it read. One connection at a time, one request per connection.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace teska::testing {

struct RecordedRequest {
  std::string Method;
  std::string Path;
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
};

// How the server answers a connection.
struct ScriptedReply {
  enum class Kind {
    Answer,           // sends Raw, then closes
    HoldUntilClosed,  // reads the request, answers nothing until the client gives up
    DropConnection,   // reads the request, then closes without a word
    EndlessBody,      // a 200 claiming EndlessBytes, written until the client stops reading
    RawOnFirstBytes,  // sends Raw as soon as anything arrives, without reading a request
  };
  Kind What = Kind::Answer;
  std::string Raw;
  std::size_t EndlessBytes = 0;
};

// A complete answer with this status, reason and body (Content-Length set, connection closed).
ScriptedReply Reply(int status, const std::string& reason, const std::string& body = {},
                    const std::string& extraHeaders = {});

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(ScriptedReply reply);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path = "/api/telemetry/") const;
  std::vector<RecordedRequest> Requests() const;

 private:
  void Serve();
  void Answer(int client);
  bool ReadRequest(int client);
  bool WaitReadable(int client) const;

  ScriptedReply reply_;
  int listener_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace teska::testing
