// SPDX-License-Identifier: GPL-3.0-or-later
// A TLS server on 127.0.0.1 whose certificate (made when it starts, for 127.0.0.1) is signed by
// nobody a client trusts: a client that checks certificates never gets through its handshake.
// It answers 200 "OK" to any request that does.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace teska::testing {

class SelfSignedTlsServer {
 public:
  SelfSignedTlsServer();
  ~SelfSignedTlsServer();
  SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
  SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

  std::string Url() const;
  // How many connections reached it, and how many of them finished the handshake.
  int Connections() const { return connections_; }
  int Handshakes() const { return handshakes_; }

 private:
  struct Tls;
  void Serve();
  void Answer(int client);

  std::unique_ptr<Tls> tls_;
  int listener_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  std::atomic<int> connections_{0};
  std::atomic<int> handshakes_{0};
  std::thread thread_;
};

}  // namespace teska::testing
