// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary folders and small file helpers shared by the core tests.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "core/io_failure.h"

namespace teska::testing {

// A fresh folder under the system's temp directory (or under base), removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::random_device seed;
    path_ = base / ("teska-test-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A folder in memory where the system has one: races of many synced replaces then test the
// renames without waiting on a disk that other work keeps busy.
inline std::filesystem::path MemoryBackedBase() {
  std::error_code ignored;
  const std::filesystem::path shm = "/dev/shm";
  if (std::filesystem::is_directory(shm, ignored) && ::access(shm.c_str(), W_OK) == 0) return shm;
  return std::filesystem::temp_directory_path();
}

// Leaves a Unix domain socket at path, the kind of file nothing may read or replace.
inline void MakeSocketAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
}

// The address space the process has now: under a sanitizer far more than it uses, so a
// memory limit (RLIMIT_AS) is set relative to it.
inline rlim_t CurrentAddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      rlim_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The whole file in one go: reading it byte by byte through stream iterators costs seconds per
// hundred megabytes under the sanitizers, and the race tests read that much.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

// The user a permission case runs as: root would bypass every permission bit.
inline constexpr uid_t Nobody = 65534;

// Makes the process run as nobody; false when it could not.
inline bool DropToNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(Nobody, Nobody, Nobody) == 0 &&
         ::setresuid(Nobody, Nobody, Nobody) == 0;
}

// A forked child that runs a body and sends back its trivially copyable result.
// The pipe is closed on exec, so that a child forked meanwhile does not hold it open.
struct Child {
  pid_t pid = -1;
  int resultPipe = -1;
};

// A pipe whose write end, once closed by the parent and every child, releases the children.
struct Gate {
  int read = -1;
  int write = -1;
};

// Forks a child that waits until the gate opens (at once without one), then runs
// body; it is killed after timeoutSeconds.
template <class Result>
Child StartChild(const std::function<Result()>& body, unsigned timeoutSeconds, Gate gate = {}) {
  static_assert(std::is_trivially_copyable_v<Result>);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ::alarm(timeoutSeconds);
    if (gate.write >= 0) ::close(gate.write);
    char ignored = 0;
    if (gate.read >= 0) (void)::read(gate.read, &ignored, 1);
    const Result result = body();
    const bool sent = ::write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  if (child < 0) ::close(fds[0]);
  return child < 0 ? Child{} : Child{child, fds[0]};
}

// Waits for a child of StartChild; nullopt when it did not finish normally.
template <class Result>
std::optional<Result> FinishChild(const Child& child) {
  if (child.pid <= 0) return std::nullopt;
  Result result{};
  const bool received =
      ::read(child.resultPipe, &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  ::close(child.resultPipe);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

// Runs body in a forked child, so that what it changes about the process (its
// user, its limits) and anything that would block it stay there. The child is
// killed after timeoutSeconds. nullopt when the child did not finish normally.
template <class Result>
std::optional<Result> RunInChild(const std::function<Result()>& body, unsigned timeoutSeconds = 20) {
  return FinishChild<Result>(StartChild(body, timeoutSeconds));
}

// Runs each body in its own child, all released at the same moment. Every child is
// forked from this thread: a fork while another thread holds a lock of the allocator
// (the sanitizers' own included) leaves the child waiting on it for ever.
template <class Result>
std::vector<std::optional<Result>> RunTogetherInChildren(const std::vector<std::function<Result()>>& bodies,
                                                         unsigned timeoutSeconds) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::vector<std::optional<Result>>(bodies.size());
  const Gate gate{fds[0], fds[1]};
  std::vector<Child> children;
  for (const auto& body : bodies) children.push_back(StartChild(body, timeoutSeconds, gate));
  ::close(gate.read);
  ::close(gate.write);
  std::vector<std::optional<Result>> results;
  for (const Child& child : children) results.push_back(FinishChild<Result>(child));
  return results;
}

// Whether the user nobody can enter path: every folder above it must let other users
// through, which a checkout or TMPDIR under /root, or in a mktemp -d folder, does not.
inline bool NobodyCanEnter(const std::filesystem::path& path) {
  return RunInChild<bool>([&] { return DropToNobody() && ::access(path.c_str(), X_OK) == 0; })
      .value_or(false);
}

// Why a case that runs as nobody cannot run in path.
inline std::string NobodyCannotEnter(const std::filesystem::path& path) {
  return "the user nobody cannot enter " + path.string() +
         " (a folder above it is closed to other users); set TMPDIR to a folder every user can enter";
}

// An error code that can cross from a child process: category and value.
struct PortableCode {
  int Category = 0;  // 0 no error, 1 errno, 2 IoError
  int Value = 0;

  static PortableCode Of(const std::optional<IoFailure>& failure) {
    if (!failure) return {};
    return {&failure->Code.category() == &IoErrorCategory() ? 2 : 1, failure->Code.value()};
  }
  std::error_code Code() const {
    if (Category == 0) return {};
    if (Category == 2) return make_error_code(static_cast<IoError>(Value));
    return {Value, std::generic_category()};
  }
};

}  // namespace teska::testing
