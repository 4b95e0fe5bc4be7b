// SPDX-License-Identifier: GPL-3.0-or-later
// A PostgreSQL server of a test program's own: made in a temporary folder, run as an
// unprivileged user (nobody, when the tests run as root), listening on a Unix socket in
// that folder and on a free port of 127.0.0.1, and stopped and removed at the end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace teska::testing {

class PostgresServer {
 public:
  struct Settings {
    // Every commit on the disk, as a station's server keeps it (benchmarks); tests run
    // without the syncs, which prove nothing here and cost time.
    bool Durable = false;
  };

  // The user every test database belongs to, logging in over the socket without a password.
  static constexpr const char* Admin = "teska_admin";
  // A user that logs in over TCP with a password.
  static constexpr const char* Station = "station";
  static constexpr const char* StationPassword = "right horse battery";

  // Starts one; nullptr with why set when it cannot (its programs are missing, no folder
  // the server's user can enter, a failed start: the server's own log is in why).
  static std::unique_ptr<PostgresServer> Start(const Settings& settings, std::string& why);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // A fast shutdown, as an operator's: open sessions are ended, their work rolled back.
  void Stop();
  // Starts again on the same folder and port; false when it does not come up.
  bool Restart();

  // A new empty database, owned by Admin and open to Station; its URI over the socket.
  std::string NewDatabase();
  std::string SocketUri(const std::string& database) const;
  // The database over TCP as Station, whose password must come from elsewhere.
  std::string TcpUri(const std::string& database) const;
  int Port() const { return port_; }
  // This machine's host name where it leads to a loopback address, on which the server
  // listens too: a name that is neither "localhost" nor an address, so that a rule that
  // goes by names takes it for another machine, while the connection stays on this one.
  // nullopt where the name leads elsewhere (the server then does not listen there).
  static std::optional<std::string> LoopbackHostName();
  const std::filesystem::path& Folder() const { return folder_; }

  // Runs sql as Admin in database; the first column of the first row, as text ("" when none).
  std::string Query(const std::string& database, const std::string& sql) const;

 private:
  PostgresServer() = default;
  bool Launch(std::string& why);

  std::filesystem::path bin_;
  std::filesystem::path folder_;
  std::filesystem::path data_;
  std::filesystem::path socket_;
  Settings settings_;
  int port_ = 0;
  pid_t pid_ = -1;
  int databases_ = 0;
};

// The database name in a URI made by the server above.
std::string DatabaseOf(const std::string& uri);

}  // namespace teska::testing
