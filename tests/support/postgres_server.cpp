// SPDX-License-Identifier: GPL-3.0-or-later
#include "postgres_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "server_query.h"

namespace teska::testing {
namespace {

namespace fs = std::filesystem;

// The unprivileged user the server runs as when the tests run as root (who may not run it).
constexpr uid_t ServerUser = 65534;

// The folder holding initdb and postgres: TESKA_POSTGRES_BIN when it is set, otherwise a fixed
// install folder. Start checks that both programs are executable there before it makes anything.
fs::path ServerPrograms() {
  if (const char* bin = std::getenv("TESKA_POSTGRES_BIN")) return bin;
  return "/usr/lib/postgresql/15/bin";
}

bool RunsAsRoot() {
  return ::geteuid() == 0;
}

// Drops supplementary groups, then the group, then the user, in that order, because once the user
// id is no longer root the first two calls would be refused. Without root it changes nothing and
// succeeds; it is only called in forked children, so the test process keeps its own rights.
bool BecomeServerUser() {
  if (!RunsAsRoot()) return true;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(ServerUser, ServerUser, ServerUser) == 0 &&
         ::setresuid(ServerUser, ServerUser, ServerUser) == 0;
}

// Whether the server's user can reach path: every folder above it must let it through.
bool ServerUserCanEnter(const fs::path& path) {
  if (!RunsAsRoot()) return true;
  // The check runs in a forked child so that the change of user never touches the test process;
  // the child's exit status carries the answer. A search check (X_OK) on a folder fails when any
  // folder above it is closed to that user.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(BecomeServerUser() && ::access(path.c_str(), X_OK) == 0 ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that exited non-zero or died from a signal counts as no access.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A new folder under the first of the candidates the server's user can enter.
std::optional<fs::path> MakeFolder() {
  // Candidates in order: the library's temporary folder (which follows TMPDIR), then /tmp, then
  // /var/tmp. A candidate that appears twice is only checked twice.
  std::vector<fs::path> bases;
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (!error) bases.push_back(temp);
  bases.emplace_back("/tmp");
  bases.emplace_back("/var/tmp");
  for (const fs::path& base : bases) {
    if (!ServerUserCanEnter(base)) continue;
    std::string pattern = (base / "teska-postgres-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern then names the new folder. It makes the
    // folder with mode 0700, which is why the chmod after it opens it to the server's user; a base
    // where it fails is skipped.
    if (::mkdtemp(pattern.data()) == nullptr) continue;
    ::chmod(pattern.c_str(), 0755);
    return fs::path(pattern);
  }
  return std::nullopt;
}

// Makes path and any missing parents, then hands it to the server's user when running as root.
// create_directories throws on failure, while a failing chown or chmod goes unnoticed here.
void GiveToServerUser(const fs::path& path, mode_t mode) {
  fs::create_directories(path);
  if (RunsAsRoot()) (void)::chown(path.c_str(), ServerUser, ServerUser);
  ::chmod(path.c_str(), mode);
}

// The environment of a server program: the server's messages, sorting and encoding are
// the same under any locale of the tests, and nothing of the caller's libpq settings.
std::vector<std::string> ServerEnvironment(const fs::path& home) {
  // execve receives only this list, so none of the caller's other variables reach the server. HOME
  // points into the server's own folder, and PATH is passed on only when the caller has one.
  std::vector<std::string> environment{"LC_ALL=C", "LANG=C", "TZ=UTC", "HOME=" + home.string()};
  if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
  return environment;
}

// The argv or envp array execve wants, ending in a null pointer. The pointers point into texts, so
// texts must outlive them and must not grow in the meantime.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs a server program as the server's user in folder (the test's own working folder may
// be one it cannot enter), its output into log; it ends with the test program.
pid_t StartAsServerUser(std::vector<std::string> arguments, const fs::path& folder, const fs::path& log) {
  // With O_CLOEXEC the original descriptor closes at exec, and only the dup2 copies on stdout and
  // stderr survive into the program. The parent closes its own copy right after the fork.
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  std::vector<std::string> environment = ServerEnvironment(folder);
  // Both arrays are built before the fork, so the child does nothing but redirect, change user and
  // folder, and exec.
  const std::vector<char*> argv = Pointers(arguments);
  const std::vector<char*> envp = Pointers(environment);
  const pid_t child = ::fork();
  if (child != 0) {
    ::close(out);
    return child;
  }
  ::dup2(out, STDOUT_FILENO);
  ::dup2(out, STDERR_FILENO);
  const int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, STDIN_FILENO);
  // The exit codes 126 (user or folder change failed) and 127 (exec failed) reach WaitFor, so
  // Start's message reads, for example, "initdb failed (126)".
  if (!BecomeServerUser() || ::chdir(folder.c_str()) != 0) ::_exit(126);
  // Set after the change of user, which clears it: a test program that dies takes the server along.
  ::prctl(PR_SET_PDEATHSIG, SIGINT);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// Retries when a signal interrupts the wait. It returns the exit code, or 128 plus the signal
// number: a child killed by SIGKILL (9) gives 137.
int WaitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Binding to port 0 on loopback lets the kernel choose a free port, which is read back before the
// socket closes. The port is only known to be free at that moment, and 0 is returned when bind or
// getsockname fails.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// The IPv4 addresses a host name leads to, as text.
std::vector<std::string> AddressesOf(const std::string& name) {
  // IPv4 only, because the results are compared with dotted loopback text and added to
  // listen_addresses. The list is empty when the lookup fails.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<std::string> addresses;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) != nullptr) addresses.emplace_back(text);
  }
  ::freeaddrinfo(found);
  return addresses;
}

// The whole file as text; a file that cannot be opened gives an empty string, so the reason in the
// message is then empty.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Each failing step returns null with why filled in. The half-made server is then destroyed, and
// its destructor stops any running process and removes the folder.
std::unique_ptr<PostgresServer> PostgresServer::Start(const Settings& settings, std::string& why) {
  std::unique_ptr<PostgresServer> server(new PostgresServer);
  server->settings_ = settings;
  server->bin_ = ServerPrograms();
  for (const char* program : {"initdb", "postgres"}) {
    if (::access((server->bin_ / program).c_str(), X_OK) != 0) {
      why = "PostgreSQL's server programs are not installed (no " + (server->bin_ / program).string() +
            "); scripts/install-deps.sh installs postgresql-15, or set TESKA_POSTGRES_BIN";
      return nullptr;
    }
  }
  const std::optional<fs::path> folder = MakeFolder();
  if (!folder) {
    why = "no temporary folder that the server's user (nobody) can enter; set TMPDIR to one";
    return nullptr;
  }
  server->folder_ = *folder;
  server->data_ = server->folder_ / "data";
  server->socket_ = server->folder_ / "run";
  GiveToServerUser(server->data_, 0700);
  GiveToServerUser(server->socket_, 0755);
  const fs::path log = server->folder_ / "initdb.log";
  // Local socket connections are trusted for Admin, while TCP connections need a scram-sha-256
  // password, which is the login TcpUri gives Station.
  const int initdb = WaitFor(StartAsServerUser(
      {(server->bin_ / "initdb").string(), "-D", server->data_.string(), "-U", Admin, "--auth-local=trust",
       "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync", "--no-instructions"},
      server->folder_, log));
  if (initdb != 0) {
    why = "initdb failed (" + std::to_string(initdb) + "): " + ReadText(log);
    return nullptr;
  }
  server->port_ = FreePort();
  if (!server->Launch(why)) return nullptr;
  const std::string roles = server->Query(
      "postgres", std::string("CREATE ROLE ") + Station + " LOGIN PASSWORD '" + StationPassword + "'");
  // A reply beginning with "error" counts as failure of the role's creation.
  if (roles.rfind("error", 0) == 0) {
    why = "cannot make the test roles: " + roles;
    return nullptr;
  }
  // Libpq settings of whoever runs the tests must not steer the tests' own connections.
  for (const char* variable :
       {"PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGDATABASE", "PGPASSFILE", "PGSERVICE", "PGSERVICEFILE",
        "PGSSLMODE", "PGOPTIONS", "PGPASSWORD", "PGCONNECT_TIMEOUT", "PGAPPNAME"}) {
    ::unsetenv(variable);
  }
  return server;
}

// Returns the host's own name only when every IPv4 address it resolves to starts with 127. It
// gives none for an empty name, for "localhost", or for a name that does not resolve.
std::optional<std::string> PostgresServer::LoopbackHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0' || std::string(name) == "localhost")
    return std::nullopt;
  const std::vector<std::string> addresses = AddressesOf(name);
  if (addresses.empty()) return std::nullopt;
  for (const std::string& address : addresses) {
    if (address.rfind("127.", 0) != 0) return std::nullopt;
  }
  return std::string(name);
}

bool PostgresServer::Launch(std::string& why) {
  const fs::path log = folder_ / "server.log";
  std::string listen = "listen_addresses=127.0.0.1";
  if (const auto name = LoopbackHostName()) {
    for (const std::string& address : AddressesOf(*name)) {
      if (address != "127.0.0.1") listen += "," + address;
    }
  }
  std::vector<std::string> arguments{
      (bin_ / "postgres").string(), "-D", data_.string(), "-k", socket_.string(),     "-p",
      std::to_string(port_),        "-c", listen,         "-c", "max_connections=60", "-c",
      "logging_collector=off"};
  if (!settings_.Durable) {
    for (const char* setting : {"fsync=off", "synchronous_commit=off", "full_page_writes=off"}) {
      arguments.push_back("-c");
      arguments.push_back(setting);
    }
  }
  pid_ = StartAsServerUser(arguments, folder_, log);
  const std::string ping = "host=" + socket_.string() + " port=" + std::to_string(port_) + " user=" + Admin +
                           " dbname=postgres connect_timeout=2";
  // 600 attempts 50 ms apart give the 30 s of the message. A server process that has already ended
  // is reaped and pid_ reset, so the later Stop does nothing.
  for (int attempt = 0; attempt < 600; ++attempt) {
    if (PQping(ping.c_str()) == PQPING_OK) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why = "the server did not start: " + ReadText(log);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why = "the server did not answer within 30 s: " + ReadText(log);
  Stop();
  return false;
}

// Stops the server before removing its folder, which holds the server's data, socket and logs.
PostgresServer::~PostgresServer() {
  Stop();
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

// SIGINT asks postgres for a fast shutdown, and WaitFor blocks until the process has ended. A pid
// of zero or less means the server was never started or has already stopped.
void PostgresServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGINT);
  WaitFor(pid_);
  pid_ = -1;
}

// Starts the server again on the same data folder and port; the reason for a failure is discarded.
bool PostgresServer::Restart() {
  std::string why;
  return Launch(why);
}

// Names come from a counter, giving archive1, archive2 and so on. The grants let Station use the
// public schema and any tables and sequences Admin later makes there; the replies to both queries
// go unchecked.
std::string PostgresServer::NewDatabase() {
  const std::string name = "archive" + std::to_string(++databases_);
  Query("postgres", "CREATE DATABASE " + name);
  Query(name, std::string("GRANT ALL ON SCHEMA public TO ") + Station +
                  "; ALTER DEFAULT PRIVILEGES FOR ROLE " + Admin +
                  " IN SCHEMA public GRANT ALL ON TABLES TO " + Station +
                  "; ALTER DEFAULT PRIVILEGES FOR ROLE " + Admin +
                  " IN SCHEMA public GRANT ALL ON SEQUENCES TO " + Station);
  return SocketUri(name);
}

std::string PostgresServer::SocketUri(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + socket_.string() + "&port=" + std::to_string(port_) +
         "&user=" + Admin;
}

std::string PostgresServer::TcpUri(const std::string& database) const {
  return std::string("postgresql://") + Station + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresServer::Query(const std::string& database, const std::string& sql) const {
  return QueryFirstValue("host=" + socket_.string() + " port=" + std::to_string(port_) + " user=" + Admin +
                             " dbname=" + database,
                         sql);
}

std::string DatabaseOf(const std::string& uri) {
  const std::size_t start = uri.find("://") + 3;
  const std::size_t slash = uri.find('/', start);
  const std::size_t end = uri.find('?', slash);
  return uri.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1);
}

}  // namespace teska::testing
